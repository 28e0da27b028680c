#pragma once

#include <QAccessible>
#include <QListView>
#include <map>

namespace picker {

// The list of printer rows. To a screen reader (through Qt's accessibility,
// which serves AT-SPI on Linux) the list is a list named by its accessible
// name, and each row a check box named by its line, checked while the line
// is chosen. A row's toggle action switches it exactly as a
// click does, and the reader is told when a row it knows is checked or
// unchecked, however that came about.
//
// Qt's own interface for item views offers every row as a list item whose
// toggle action changes the view's selection, which this list does not use
// (a row is chosen by its check state), and tells the reader nothing when a
// check state changes; so the list brings its own interfaces, through Qt's
// accessibility factory.
class PrinterListView final : public QListView {
  Q_OBJECT

 public:
  explicit PrinterListView(QWidget* parent = nullptr);
  ~PrinterListView() override;

  void setModel(QAbstractItemModel* model) override;

  // The accessible interface of one row, made when the reader first asks for
  // it and kept until the rows change; null past the last row.
  QAccessibleInterface* accessibleRow(int row);

 private:
  struct KnownRow {
    QAccessible::Id id;
    bool checked;
  };

  void forgetAccessibleRows();
  void announceCheckChanges(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

  std::map<int, KnownRow> knownRows_;
  QList<QMetaObject::Connection> modelConnections_;
};

}  // namespace picker
