/*
 * Adapts a `ContentView` to Qt's item model: labels, check states and backgrounds are read from it
 * on request, and a check made in the list is passed back to it. Its two signals drive the
 * updates, a reset for new lines and `dataChanged` for a new selection. The row count is the one
 * thing kept here, and it changes only inside a reset, so views never see it move unannounced.
 */
#include "picker/PrinterRowsModel.hpp"

#include <QBrush>

namespace picker {

QString rowLabel(const QString& line) {
  if (line.size() <= kLongestShownLabel) return line;
  qsizetype cut = kLongestShownLabel;
  // With a high surrogate at index 999 the cut moves from 1000 to 999, dropping the whole pair;
  // the label is then 999 units plus the ellipsis.
  if (line[cut - 1].isHighSurrogate()) --cut;  // never split a character in two
  return line.first(cut) + u'\u2026';
}

PrinterRowsModel::PrinterRowsModel(ContentView& contentView, QObject* parent)
    : QAbstractListModel(parent), contentView_(contentView), rowCount_(static_cast<int>(contentView.printerCount())) {
  connect(&contentView_, &ContentView::printersChanged, this, &PrinterRowsModel::printersChanged);
  connect(&contentView_, &ContentView::selectionChanged, this, &PrinterRowsModel::selectionChanged);
}

// A list has no nested rows, so a valid parent has none.
int PrinterRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

QVariant PrinterRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return rowLabel(contentView_.printer(index.row()));
    case Qt::CheckStateRole:
      return contentView_.isRowSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
      if (contentView_.isRowSelected(index.row())) return QBrush(highlightColor());
      return {};
    default:
      return {};
  }
}

bool PrinterRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole) return false;
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return false;
  // No `dataChanged` is emitted here; it follows from the content view's `selectionChanged`
  // signal, which also covers other rows with the same line.
  contentView_.setRowSelected(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags PrinterRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Leaving out `ItemIsSelectable` keeps the view's own selection out of play.
  return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

void PrinterRowsModel::printersChanged() {
  beginResetModel();
  rowCount_ = static_cast<int>(contentView_.printerCount());
  endResetModel();
}

void PrinterRowsModel::selectionChanged() {
  // With no rows, the range below would run between invalid indexes.
  if (rowCount_ == 0) return;
  // One row's line may be listed on other rows too, so every row is redrawn;
  // the view repaints only the rows on screen.
  emit dataChanged(index(0), index(rowCount_ - 1), {Qt::CheckStateRole, Qt::BackgroundRole});
}

}  // namespace picker
