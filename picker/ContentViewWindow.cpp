#include "picker/ContentViewWindow.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "picker/RowToggleDelegate.hpp"

namespace picker {
namespace {

constexpr int kListMinimumHeight = 150;
constexpr QSize kIdealSize(550, 400);
constexpr QSize kMinimumSize(450, 300);

QFont headlineFont(QFont font) {
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  return font;
}

}  // namespace

ContentViewWindow::ContentViewWindow(ContentView& contentView, QWidget* parent)
    : QWidget(parent), contentView_(contentView), rows_(contentView) {
  setWindowTitle(QStringLiteral("Vantrosa Print Setup"));
  setMinimumSize(kMinimumSize);
  resize(kIdealSize);

  const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);

  heading_ = new QLabel(QStringLiteral("Select Printers to Install"));
  heading_->setFont(headlineFont(heading_->font()));
  heading_->setAlignment(Qt::AlignCenter);
  heading_->setContentsMargins(0, margin, 0, 0);

  emptyText_ = new QLabel(QStringLiteral("No printers found or file not loaded."));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setContentsMargins(margin, margin, margin, margin);
  emptyPage_ = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyPage_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyLayout->addWidget(emptyText_);
  emptyLayout->addStretch(1);

  printerList_ = new PrinterListView;
  // A screen reader announces the list by the heading's words, as the
  // heading is what tells a sighted user what the list is for.
  printerList_->setAccessibleName(heading_->text());
  printerList_->setModel(&rows_);
  printerList_->setItemDelegate(new RowToggleDelegate(printerList_));
  printerList_->setSelectionMode(QAbstractItemView::NoSelection);
  printerList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row is as wide as the list, as the list follows the window's width;
  // a label too long for it ends in an ellipsis.
  printerList_->setUniformItemSizes(true);
  printerList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  printerList_->setTextElideMode(Qt::ElideRight);
  printerList_->setMinimumHeight(kListMinimumHeight);

  middle_ = new QStackedWidget;
  middle_->addWidget(emptyPage_);
  middle_->addWidget(printerList_);

  selectAll_ = new QCheckBox(QStringLiteral("Select All"));
  connect(selectAll_, &QCheckBox::clicked, &contentView_, &ContentView::setAllSelected);

  cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
  cancelButton_->setAutoDefault(false);
  cancelButton_->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(cancelButton_, &QPushButton::clicked, &contentView_, &ContentView::handleCancel);

  okButton_ = new QPushButton(QStringLiteral("OK"));
  okButton_->setDefault(true);
  okButton_->setShortcut(QKeySequence(Qt::Key_Return));
  // The keypad's Enter is the default action too; a disabled button ignores
  // the click, so the shortcut goes quiet with it.
  connect(new QShortcut(QKeySequence(Qt::Key_Enter), okButton_), &QShortcut::activated, okButton_,
          [this] { okButton_->animateClick(); });
  connect(okButton_, &QPushButton::clicked, &contentView_, &ContentView::handleOK);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(margin, margin, margin, margin);
  buttonRow->addWidget(selectAll_);
  buttonRow->addStretch(1);
  buttonRow->addWidget(cancelButton_);
  buttonRow->addWidget(okButton_);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(heading_);
  stack->addWidget(middle_, 1);
  stack->addLayout(buttonRow);

  connect(&contentView_, &ContentView::printersChanged, this, &ContentViewWindow::refresh);
  connect(&contentView_, &ContentView::selectionChanged, this, &ContentViewWindow::refresh);
  // Queued, so that an alert raised while the window is being shown comes up
  // over the finished window.
  connect(&contentView_, &ContentView::alertChanged, this, &ContentViewWindow::presentAlert, Qt::QueuedConnection);
  refresh();
}

void ContentViewWindow::refresh() {
  const bool hasPrinters = contentView_.printerCount() > 0;
  middle_->setCurrentWidget(hasPrinters ? static_cast<QWidget*>(printerList_) : emptyPage_);
  selectAll_->setEnabled(hasPrinters);
  selectAll_->setChecked(contentView_.allSelected());
  okButton_->setEnabled(contentView_.hasSelection());
}

void ContentViewWindow::presentAlert() {
  if (!contentView_.showAlert()) return;
  if (alert_) {
    alert_->setText(contentView_.alertMessage());
    return;
  }
  alert_ = new QMessageBox(this);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  alert_->setWindowModality(Qt::ApplicationModal);
  alert_->setWindowTitle(QStringLiteral("Printer Selection"));
  alert_->setText(contentView_.alertMessage());
  QPushButton* ok = alert_->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  alert_->setDefaultButton(ok);
  alert_->setEscapeButton(ok);
  connect(alert_, &QMessageBox::finished, &contentView_, &ContentView::dismissAlert);
  alert_->show();
}

void ContentViewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show is the window coming back from being minimised or
  // hidden by the system; only a real showing of the content loads the list.
  if (event->spontaneous()) return;
  raise();
  activateWindow();
  contentView_.loadPrinters();
}

void ContentViewWindow::closeEvent(QCloseEvent* event) {
  // After OK or Cancel this does nothing: the hand-off is already made.
  contentView_.handleCancel();
  event->accept();
}

}  // namespace picker
