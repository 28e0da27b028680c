#pragma once

#include <QAbstractListModel>
#include <QColor>

#include "picker/ContentView.hpp"

namespace picker {

// Background of a chosen row: the standard blue at opacity 0.2.
inline QColor highlightColor() {
  QColor color(0, 122, 255);
  color.setAlphaF(0.2F);
  return color;
}

// The label drawn for a line: the line verbatim, except that a line longer
// than any window can show is cut after `kLongestShownLabel` characters and
// ends in an ellipsis, since laying out a megabyte of text on every repaint
// would freeze the window. The line itself is never changed.
inline constexpr qsizetype kLongestShownLabel = 1000;
QString rowLabel(const QString& line);

// The rows of the printer list for a QListView: one check-box row per line of
// `printers`, its label (shown, and read out by a screen reader) the line
// verbatim, its check state the row binding.
// The list view only asks for the rows it draws, so long lists stay fast.
class PrinterRowsModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit PrinterRowsModel(ContentView& contentView, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void printersChanged();
  void selectionChanged();

  ContentView& contentView_;
  int rowCount_ = 0;
};

}  // namespace picker
