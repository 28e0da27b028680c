/*
 * Turns a left click inside a row into a flip of the model's check state; the flip is a free
 * function so that code without a delegate can use it too.
 */
#include "picker/RowToggleDelegate.hpp"

#include <QMouseEvent>

namespace picker {

void toggleRow(QAbstractItemModel& model, const QModelIndex& index) {
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  model.setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool RowToggleDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
      if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
      // Press and double-click are consumed without effect, so each release flips once: a
      // double-click releases twice and leaves the row as it was.
      if (event->type() == QEvent::MouseButtonRelease) toggleRow(*model, index);
      return true;
    }
    default:
      return QStyledItemDelegate::editorEvent(event, model, option, index);
  }
}

}  // namespace picker
