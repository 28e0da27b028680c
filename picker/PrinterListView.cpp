/*
 * Serves the printer list and its rows to assistive technology through interfaces of its own. The
 * first view built installs a factory, through which Qt obtains the list's interface; that asks
 * the view for row interfaces, which the view creates on demand and keeps in `knownRows_` with the
 * check state last known to the reader. A toggle action goes through `toggleRow` to the model, and
 * the model's `dataChanged` comes back to be compared with that stored state and announced. Row
 * interfaces hold bare row numbers, so a change to the set or order of rows discards them.
 */
#include "picker/PrinterListView.hpp"

#include <QAccessibleWidget>
#include <QPointer>

#include "picker/RowToggleDelegate.hpp"

namespace picker {
namespace {

// A missing value converts to 0, which is `Qt::Unchecked`, so an invalid index counts as
// unchecked; so does a partially checked one.
bool isChecked(const QModelIndex& index) { return index.data(Qt::CheckStateRole).toInt() == Qt::Checked; }

// One row as a check box: named by the model's accessible text for the row,
// checked by its check state, switched by its toggle action.
class PrinterRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PrinterRowAccessible(PrinterListView* view, int row) : view_(view), row_(row) {}

  int row() const { return row_; }
  const PrinterListView* view() const { return view_; }

  bool isValid() const override { return view_ != nullptr && index().isValid(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !isValid()) return {};
    return index().data(Qt::AccessibleTextRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    // `visualRect` answers in viewport coordinates, while accessibility clients expect screen
    // coordinates, hence the mapping.
    const QRect inViewport = view_->visualRect(index());
    return {view_->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()};
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.checkable = true;
    state.checked = isChecked(index());
    state.focusable = true;
    state.focused = view_->hasFocus() && view_->currentIndex() == index();
    state.disabled = !view_->isEnabled();
    // A row scrolled out of view still has a rectangle, but one outside the viewport, so it is
    // reported as invisible while remaining a child of the list.
    state.invisible = !view_->viewport()->rect().intersects(view_->visualRect(index()));
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: the action interface is the second base class, so its address differs from
    // `this`, and the caller turns the returned `void*` straight back into that base.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {toggleAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // A screen reader can call this at any time, even after the row has gone or while the view is
    // disabled; such calls do nothing.
    if (name != toggleAction() || !isValid() || !view_->isEnabled()) return;
    toggleRow(*view_->model(), index());
  }

 private:
  // Looks the index up afresh on each call, because a plain `QModelIndex` must not be kept across
  // model changes. Without a view or a model the result is invalid, which `isValid` reports.
  QModelIndex index() const {
    const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    return model != nullptr ? model->index(row_, 0, view_->rootIndex()) : QModelIndex();
  }

  // Becomes null when the view is destroyed, so an interface still held elsewhere turns invalid
  // instead of dangling.
  QPointer<PrinterListView> view_;
  int row_;
};

// The list: Qt's interface for a widget, with the rows as its children
// instead of the viewport and the scroll bars.
class PrinterListAccessible final : public QAccessibleWidget {
 public:
  explicit PrinterListAccessible(PrinterListView* view) : QAccessibleWidget(view, QAccessible::List) {}

  int childCount() const override {
    const QAbstractItemModel* model = list()->model();
    return model != nullptr ? model->rowCount(list()->rootIndex()) : 0;
  }

  QAccessibleInterface* child(int index) const override { return list()->accessibleRow(index); }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // The interface passed in may be of another kind or belong to another list; both give -1,
    // since a row number means something only within its own view.
    const auto* row = dynamic_cast<const PrinterRowAccessible*>(child);
    return row != nullptr && row->view() == list() ? row->row() : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // The point arrives in screen coordinates. Below the last row `indexAt` finds nothing, and the
    // answer is null.
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    if (!list()->hasFocus() || !list()->currentIndex().isValid()) return nullptr;
    return child(list()->currentIndex().row());
  }

 private:
  PrinterListView* list() const { return static_cast<PrinterListView*>(widget()); }
};

QAccessibleInterface* printerListInterface(const QString& className, QObject* object) {
  // Qt offers the factory other classes' objects too. Null leaves those to Qt's other factories,
  // and the name check is what makes the downcast below valid.
  if (className != QLatin1String(PrinterListView::staticMetaObject.className())) return nullptr;
  return new PrinterListAccessible(static_cast<PrinterListView*>(object));
}

}  // namespace

PrinterListView::PrinterListView(QWidget* parent) : QListView(parent) {
  // The initialiser of a static local runs once, so later views do not install the factory again.
  [[maybe_unused]] static const bool factoryInstalled = [] {
    QAccessible::installFactory(&printerListInterface);
    return true;
  }();
}

// Qt's registry owns the row interfaces, not this view, so they have to be removed explicitly or
// they would outlive it.
PrinterListView::~PrinterListView() { forgetAccessibleRows(); }

void PrinterListView::setModel(QAbstractItemModel* model) {
  // Disconnects by stored handle, so the connections `QListView` makes for itself are untouched.
  // Without this, a former model that lives on would keep triggering this view.
  for (const QMetaObject::Connection& connection : modelConnections_) disconnect(connection);
  modelConnections_.clear();
  forgetAccessibleRows();
  QListView::setModel(model);
  if (model == nullptr) return;
  const auto forget = [this] { forgetAccessibleRows(); };
  modelConnections_ = {
      connect(model, &QAbstractItemModel::modelReset, this, forget),
      connect(model, &QAbstractItemModel::rowsInserted, this, forget),
      connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
      connect(model, &QAbstractItemModel::rowsMoved, this, forget),
      connect(model, &QAbstractItemModel::layoutChanged, this, forget),
      connect(model, &QAbstractItemModel::dataChanged, this, &PrinterListView::announceCheckChanges),
  };
}

QAccessibleInterface* PrinterListView::accessibleRow(int row) {
  if (model() == nullptr || row < 0 || row >= model()->rowCount(rootIndex())) return nullptr;
  if (const auto known = knownRows_.find(row); known != knownRows_.end()) {
    // Fetched by id, because the map stores no pointer; Qt's registry is the one place that holds
    // the interface.
    return QAccessible::accessibleInterface(known->second.id);
  }
  auto* created = new PrinterRowAccessible(this, row);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(created);
  // The state at this moment becomes the baseline: `announceCheckChanges` later reports
  // differences from it.
  knownRows_.emplace(row, KnownRow{id, isChecked(model()->index(row, 0, rootIndex()))});
  return created;
}

void PrinterListView::forgetAccessibleRows() {
  // This deletes the interface objects as well, so a pointer obtained earlier from `accessibleRow`
  // must not be used afterwards.
  for (const auto& [row, known] : knownRows_) QAccessible::deleteAccessibleInterface(known.id);
  knownRows_.clear();
}

// Only rows that the reader has been shown can have changed for it; the
// others it learns about, with their state, when it first asks for them.
void PrinterListView::announceCheckChanges(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles) {
  // By Qt's convention an empty role list means that any role may have changed, so it must not be
  // skipped.
  if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)) return;
  // Visits known rows alone, not the whole range: with rows 2, 5 and 9 known and a change to rows
  // 3 to 8, just row 5 is examined.
  for (auto known = knownRows_.lower_bound(topLeft.row());
       known != knownRows_.end() && known->first <= bottomRight.row(); ++known) {
    const bool checked = isChecked(model()->index(known->first, 0, rootIndex()));
    // The model reports all its rows whenever the selection changes, so without this comparison
    // the reader would hear about rows that stayed as they were.
    if (checked == known->second.checked) continue;
    known->second.checked = checked;
    QAccessible::State changed;
    // In this event a set flag means "this state changed", not its new value; it is therefore true
    // for unchecking too, and the new value comes from the row's `state`.
    changed.checked = true;
    QAccessibleStateChangeEvent event(QAccessible::accessibleInterface(known->second.id), changed);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace picker
