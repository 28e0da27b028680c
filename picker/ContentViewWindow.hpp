#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "picker/ContentView.hpp"
#include "picker/PrinterListView.hpp"
#include "picker/PrinterRowsModel.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace picker {

// The picker's one window. It holds no state of its own: it draws the state of
// a ContentView, hands the user's choices to its bindings and calls its
// operations from the buttons.
class ContentViewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ContentViewWindow(ContentView& contentView, QWidget* parent = nullptr);

  QLabel* heading() const { return heading_; }
  QLabel* emptyText() const { return emptyText_; }
  PrinterListView* printerList() const { return printerList_; }
  QCheckBox* selectAll() const { return selectAll_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* okButton() const { return okButton_; }
  // The alert while it is up, otherwise null.
  QMessageBox* alert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window (its title-bar control) is Cancel, so that whoever
  // waits for the done flag is told that the picker has finished.
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();
  void presentAlert();

  ContentView& contentView_;
  PrinterRowsModel rows_;
  QLabel* heading_;
  QStackedWidget* middle_;
  QWidget* emptyPage_;
  QLabel* emptyText_;
  PrinterListView* printerList_;
  QCheckBox* selectAll_;
  QPushButton* cancelButton_;
  QPushButton* okButton_;
  QPointer<QMessageBox> alert_;
};

}  // namespace picker
