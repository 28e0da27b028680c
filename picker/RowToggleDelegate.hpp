#pragma once

#include <QStyledItemDelegate>

namespace picker {

// Switches a check-box row through the model's check state, as Space does: a
// click and a screen reader's toggle action both come here, so all three
// change the selection in the same way.
void toggleRow(QAbstractItemModel& model, const QModelIndex& index);

// Lets a click anywhere on a check-box row, label included, switch the row,
// as a click on a check box's label does. Keys keep the standard handling
// (Space switches the current row).
class RowToggleDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace picker
