#pragma once

#include <QStyledItemDelegate>

namespace picker {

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
