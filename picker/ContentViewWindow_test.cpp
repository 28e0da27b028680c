// The real window on Qt's offscreen platform, driven by simulated keys and
// mouse clicks and read and driven as a screen reader does (through Qt's
// accessibility interfaces, which the platform's bridge serves to the
// reader), over real files in a temporary folder.
#include "picker/ContentViewWindow.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "picker/SystemPlatform.hpp"
#include "tests/support/print_qstring.hpp"

namespace picker {
namespace {

// Owns the QApplication from before the first test until after the last. The fixture holds a
// QWidget as a member, and Qt refuses to build a widget without an application object, so creating
// it inside a test body would be too late.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // The platform is picked while QApplication is being constructed, so the variable must be set
    // first. Setting it also replaces a value inherited from the shell, which keeps the tests off
    // a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  // QApplication keeps references to argc and argv for its whole life. These members are declared
  // before application_ so that they are destroyed after it.
  int argc_ = 1;
  // argv wants writable characters, hence an array rather than a literal: 22 letters and the
  // terminating zero make 23.
  char name_[23] = "ContentViewWindow_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

// Registration happens as a side effect of initialising this constant, before the tests are run.
// googletest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// An upper limit, not a delay: the waits return as soon as their condition holds. It also times
// the fallback that ends a stuck event loop with status 99.
constexpr int kWaitMs = 5000;

// Each test gets a new fixture and so its own folder, view and window. The member order matters:
// the paths are built from the folder, the view from the platform and paths, and the window from
// the view, and destruction runs the other way round.
class ContentViewWindowTest : public ::testing::Test {
 protected:
  // Replaces the whole names file; the QFile destructor closes it, so the bytes are on disk on
  // return. Call it before the window is shown, as showing is what loads the list. A failing
  // ASSERT leaves just this helper, not the calling test.
  void writeNames(const QByteArray& bytes) const {
    QFile file(paths.printerListFilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Showing runs showEvent() and so loadPrinters(). Key shortcuts work only in the active window,
  // hence the wait for activation; the last call delivers events still queued, such as the alert's
  // queued signal.
  void showWindow() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
  }

  // The alert comes up just after the event that raised it.
  QMessageBox* waitForAlert() const {
    // The alert is application modal, so it is found without asking a particular window. That lets
    // a test with a second window use this helper too. The cast gives null for any other modal
    // widget.
    const auto activeAlert = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    if (!QTest::qWaitFor([&] { return activeAlert() != nullptr; }, kWaitMs)) return nullptr;
    return activeAlert();
  }

  // visualRect() is in viewport coordinates, and the viewport is the widget that receives an item
  // view's mouse events, so the click goes there and not to the list itself. The row has to be
  // scrolled into view.
  void clickRow(int row) const {
    const QListView* list = window.printerList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Presses a key and lets a button it may have pressed (buttons click
  // 100 ms after their shortcut) finish clicking.
  void pressAndSettle(Qt::Key key) {
    QTest::keyClick(&window, key);
    // A fixed wait, because the callers check that nothing happened and so have no condition to
    // wait for. It is twice the click delay.
    QTest::qWait(200);
  }

  // Asks the model rather than the pixels; drawing is checked separately.
  bool rowChecked(int row) const {
    return window.printerList()->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }

  QTemporaryDir folder;
  // The view takes its own copy of these paths when it is constructed, so changing them in a test
  // body does not redirect the fixture's view.
  HandOffPaths paths{
      .printerListFilePath = folder.filePath(u"names.txt"_qs),
      .selectedPrintersFilePath = folder.filePath(u"selected.txt"_qs),
      .doneFlagPath = folder.filePath(u"done.flag"_qs),
  };
  SystemPlatform platform;
  ContentView view{platform, paths};
  ContentViewWindow window{view};
};

TEST_F(ContentViewWindowTest, ShowsItsTextsAndSizes) {
  writeNames("Front Desk [Level 2]\n");
  showWindow();

  EXPECT_EQ(window.windowTitle(), u"Vantrosa Print Setup"_qs);
  EXPECT_EQ(window.heading()->text(), u"Select Printers to Install"_qs);
  EXPECT_TRUE(window.heading()->font().bold());
  EXPECT_GT(window.heading()->font().pointSizeF(), window.font().pointSizeF());
  EXPECT_EQ(window.selectAll()->text(), u"Select All"_qs);
  EXPECT_EQ(window.cancelButton()->text(), u"Cancel"_qs);
  EXPECT_EQ(window.okButton()->text(), u"OK"_qs);
  EXPECT_TRUE(window.okButton()->isDefault());
  EXPECT_EQ(window.size(), QSize(550, 400));
  EXPECT_EQ(window.printerList()->model()->index(0, 0).data().toString(), u"Front Desk [Level 2]"_qs);

  // Far below the minimum, so Qt raises the request to the minimum size of 450 by 300.
  window.resize(100, 100);
  EXPECT_EQ(window.size(), QSize(450, 300));
}

// No names file is written, so the load made by showing the window fails and raises the alert.
TEST_F(ContentViewWindowTest, MissingNamesFileShowsTheEmptyStateUnderTheAlert) {
  showWindow();

  EXPECT_TRUE(window.emptyText()->isVisible());
  EXPECT_EQ(window.emptyText()->text(), u"No printers found or file not loaded."_qs);
  EXPECT_FALSE(window.printerList()->isVisible());
  EXPECT_FALSE(window.selectAll()->isEnabled());
  EXPECT_FALSE(window.okButton()->isEnabled());
  EXPECT_TRUE(window.cancelButton()->isEnabled());

  QMessageBox* alert = waitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->windowTitle(), u"Printer Selection"_qs);
  EXPECT_EQ(alert->text(), u"Could not find printer list file."_qs);
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons()[0]->text(), u"OK"_qs);

  // While the alert is up the window's Escape does not reach Cancel, and the
  // Return key belongs to the alert's button.
  pressAndSettle(Qt::Key_Escape);
  EXPECT_FALSE(QFile::exists(paths.doneFlagPath));
  // Sent to the alert, not the window. The box deletes itself when closed, so the pointer must not
  // be used after this.
  QTest::keyClick(alert, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  // The box's finished signal reaches dismissAlert(), which is what clears this state.
  EXPECT_FALSE(view.showAlert());
  // The offscreen platform has no window manager to hand the focus back.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  pressAndSettle(Qt::Key_Return);
  EXPECT_FALSE(view.showAlert());
  EXPECT_FALSE(QFile::exists(paths.doneFlagPath));

  // With the alert gone the same key now reaches Cancel, which shows that the earlier Escape was
  // held back by the alert and not by a broken shortcut.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(paths.doneFlagPath); }, kWaitMs));
}

TEST_F(ContentViewWindowTest, TickingTheOnlyRowEnablesOkAndTurnsSelectAllOn) {
  writeNames("Front Desk [Level 2]\n");
  showWindow();
  EXPECT_TRUE(window.printerList()->isVisible());
  EXPECT_FALSE(window.emptyText()->isVisible());
  EXPECT_TRUE(window.selectAll()->isEnabled());
  EXPECT_FALSE(window.okButton()->isEnabled());

  clickRow(0);
  EXPECT_TRUE(rowChecked(0));
  EXPECT_TRUE(window.okButton()->isEnabled());
  // One chosen line against one listed line: the counts match, so Select All turns on without
  // having been clicked.
  EXPECT_TRUE(window.selectAll()->isChecked());

  clickRow(0);
  EXPECT_FALSE(rowChecked(0));
  EXPECT_FALSE(window.okButton()->isEnabled());
  EXPECT_FALSE(window.selectAll()->isChecked());
}

TEST_F(ContentViewWindowTest, SpaceSwitchesTheCurrentRow) {
  writeNames("A\nB\n");
  showWindow();
  QListView* list = window.printerList();
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));

  // Down moves the current row from 0 to 1. Row 0 staying unticked shows that moving through the
  // list chooses nothing.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(rowChecked(0));
  EXPECT_TRUE(rowChecked(1));

  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(rowChecked(1));
}

TEST_F(ContentViewWindowTest, SelectAllTicksAndHighlightsEveryRow) {
  writeNames("A\nB\nC\n");
  showWindow();

  QTest::mouseClick(window.selectAll(), Qt::LeftButton);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(rowChecked(row));
    EXPECT_EQ(window.printerList()->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
              highlightColor());
  }
  EXPECT_TRUE(window.okButton()->isEnabled());

  QTest::mouseClick(window.selectAll(), Qt::LeftButton);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(rowChecked(row));
    // An unchosen row gives no background at all, which leaves the list's ordinary colour in
    // place.
    EXPECT_FALSE(window.printerList()->model()->index(row, 0).data(Qt::BackgroundRole).isValid());
  }
  EXPECT_FALSE(window.okButton()->isEnabled());
}

TEST_F(ContentViewWindowTest, TickedRowsAreDrawnOnTheHighlightColour) {
  writeNames("Ticked\nNot ticked\n");
  showWindow();
  clickRow(0);

  const QListView* list = window.printerList();
  const QImage image = list->viewport()->grab().toImage();
  const auto rowBackground = [&](int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // Two pixels in from the right edge, where these short labels do not reach, so the sample is
    // background and not text.
    return image.pixelColor(rect.right() - 2, rect.center().y());
  };
  const QColor ticked = rowBackground(0);
  const QColor plain = rowBackground(1);
  EXPECT_NE(ticked, plain);
  // Compares channels instead of an exact colour, so another bluish shade would still pass.
  EXPECT_GT(ticked.blue(), ticked.red());
}

TEST_F(ContentViewWindowTest, ReturnActsOnlyWhileOkIsEnabled) {
  writeNames("Front Desk [Level 2]\nBack Office [Level 1]\n");
  showWindow();

  // Nothing is chosen yet, so OK is disabled and neither Return nor Enter may raise an alert or
  // write a file.
  pressAndSettle(Qt::Key_Return);
  pressAndSettle(Qt::Key_Enter);
  EXPECT_FALSE(view.showAlert());
  EXPECT_FALSE(QFile::exists(paths.selectedPrintersFilePath));
  EXPECT_FALSE(QFile::exists(paths.doneFlagPath));

  clickRow(1);
  QTest::keyClick(&window, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(paths.doneFlagPath); }, kWaitMs));
  QFile selection(paths.selectedPrintersFilePath);
  ASSERT_TRUE(selection.open(QIODevice::ReadOnly));
  // One chosen line is written without a newline after it.
  EXPECT_EQ(selection.readAll(), QByteArray("Back Office [Level 1]"));
}

TEST_F(ContentViewWindowTest, KeypadEnterActsLikeReturn) {
  writeNames("Front Desk [Level 2]\n");
  showWindow();
  clickRow(0);
  QTest::keyClick(&window, Qt::Key_Enter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(paths.doneFlagPath); }, kWaitMs));
  EXPECT_TRUE(QFile::exists(paths.selectedPrintersFilePath));
}

TEST_F(ContentViewWindowTest, FailedWriteShowsTheAlertAndKeepsTheWindow) {
  // The folder in this path does not exist, so the selection cannot be written. A second view and
  // window are needed to pick up the changed path; the names file stays the shared one.
  paths.selectedPrintersFilePath = folder.filePath(u"missing-folder/selected.txt"_qs);
  ContentView failingView(platform, paths);
  ContentViewWindow failingWindow(failingView);
  writeNames("Front Desk [Level 2]\n");
  failingWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&failingWindow));
  const QRect row = failingWindow.printerList()->visualRect(failingWindow.printerList()->model()->index(0, 0));
  // clickRow() works on the fixture's window, so the click on this second window is spelled out.
  QTest::mouseClick(failingWindow.printerList()->viewport(), Qt::LeftButton, {}, row.center());

  QTest::mouseClick(failingWindow.okButton(), Qt::LeftButton);

  QMessageBox* alert = waitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), u"Error writing selected printers to selected file."_qs);
  // The flag tells the waiting side that the user has answered; after a failed write it must stay
  // absent, and the choice below must survive so that OK can be tried again.
  EXPECT_FALSE(QFile::exists(paths.doneFlagPath));
  alert->buttons()[0]->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  EXPECT_TRUE(failingWindow.isVisible());
  EXPECT_TRUE(failingWindow.okButton()->isEnabled());
  EXPECT_TRUE(failingWindow.selectAll()->isChecked());
}

TEST_F(ContentViewWindowTest, DuplicateRowsTickTogetherAndKeepSelectAllOff) {
  writeNames("A\nB\nA\n");
  showWindow();

  // Rows 0 and 2 list the same line and share one entry in the selection, so ticking either ticks
  // both.
  clickRow(2);
  EXPECT_TRUE(rowChecked(0));
  EXPECT_TRUE(rowChecked(2));

  QTest::mouseClick(window.selectAll(), Qt::LeftButton);
  EXPECT_TRUE(rowChecked(1));
  // Three rows are listed but the selection holds two lines, A and B. The counts differ, so
  // refresh() takes back the tick that the click itself had set.
  EXPECT_FALSE(window.selectAll()->isChecked());
}

TEST_F(ContentViewWindowTest, EscapeEndsTheProgramWithStatusZero) {
  writeNames("Front Desk [Level 2]\n");
  // An empty file stands in for an earlier run's selection, so that its absence at the end proves
  // Cancel removed it.
  QFile stale(paths.selectedPrintersFilePath);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  showWindow();
  clickRow(0);

  // Posted with a zero timer so that the key arrives once exec() is running; a quit requested
  // before that would not end the loop. The window is the timers' context, so a pending fallback
  // dies with it and cannot end a later test's loop.
  QTimer::singleShot(0, &window, [this] { QTest::keyClick(&window, Qt::Key_Escape); });
  // Only reached when Escape does not end the event loop.
  QTimer::singleShot(kWaitMs, &window, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);

  EXPECT_TRUE(QFile::exists(paths.doneFlagPath));
  EXPECT_FALSE(QFile::exists(paths.selectedPrintersFilePath));
}

TEST_F(ContentViewWindowTest, ClosingTheWindowIsCancel) {
  writeNames("Front Desk [Level 2]\n");
  QFile stale(paths.selectedPrintersFilePath);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  showWindow();
  clickRow(0);

  // Qt by default also quits when the last window closes, so the status alone would not show that
  // Cancel ran. The two file checks after it do.
  QTimer::singleShot(0, &window, [this] { window.close(); });
  // Only reached when closing does not end the event loop.
  QTimer::singleShot(kWaitMs, &window, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);

  EXPECT_TRUE(QFile::exists(paths.doneFlagPath));
  EXPECT_FALSE(QFile::exists(paths.selectedPrintersFilePath));
}

// Keys typed faster than the window reacts are all delivered, also after the
// first one has ended the picker; the later ones must change nothing.
TEST_F(ContentViewWindowTest, KeysQueuedAfterTheWayOutChangeNothing) {
  struct Case {
    const char* name;
    Qt::Key first;
    Qt::Key then;
    bool wantSelectionFile;
  };
  const Case cases[] = {
      {"Return after Escape", Qt::Key_Escape, Qt::Key_Return, false},
      {"Escape after Return", Qt::Key_Return, Qt::Key_Escape, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir caseFolder;
    const HandOffPaths casePaths{
        .printerListFilePath = caseFolder.filePath(u"names.txt"_qs),
        .selectedPrintersFilePath = caseFolder.filePath(u"selected.txt"_qs),
        .doneFlagPath = caseFolder.filePath(u"done.flag"_qs),
    };
    QFile names(casePaths.printerListFilePath);
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("Front Desk [Level 2]\n");
    names.close();
    ContentView caseView(platform, casePaths);
    // A new view for each case, as a finished one ignores further operations. The window's
    // destruction also drops the previous case's fallback timer.
    ContentViewWindow caseWindow(caseView);
    caseWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caseWindow));
    caseView.setRowSelected(0, true);

    // Both keys are waiting before the event loop runs either of them.
    QTimer::singleShot(0, &caseWindow, [&] { QTest::keyClick(&caseWindow, c.first); });
    QTimer::singleShot(0, &caseWindow, [&] { QTest::keyClick(&caseWindow, c.then); });
    QTimer::singleShot(kWaitMs, &caseWindow, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    // Let a button clicked by the second key finish its click.
    QTest::qWait(300);

    EXPECT_TRUE(QFile::exists(casePaths.doneFlagPath));
    // The first key decides. Escape first leaves no selection file although a line is chosen;
    // Return first leaves the file, which a Cancel acted on afterwards would have removed.
    EXPECT_EQ(QFile::exists(casePaths.selectedPrintersFilePath), c.wantSelectionFile);
  }
}

TEST_F(ContentViewWindowTest, LongListsAndLongLinesStayUsable) {
  struct Case {
    const char* name;
    QByteArray names;
    int wantRows;
  };
  QByteArray manyLines;
  // The number makes each line different. Repeated lines would keep Select All off and fail the
  // check below.
  for (int i = 0; i < 10'000; ++i) manyLines += "Printer " + QByteArray::number(i) + " [Level 2]\n";
  const Case cases[] = {
      {"10,000 lines", manyLines, 10'000},
      {"a line of 1 MB", QByteArray(1 << 20, 'x') + "\nshort\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeNames(c.names);
    // Loaded explicitly because the window is already visible in the second case, and show() on a
    // visible window brings no new show event.
    view.loadPrinters();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.printerList()->model()->rowCount(), c.wantRows);

    QTest::mouseClick(window.selectAll(), Qt::LeftButton);
    EXPECT_TRUE(window.selectAll()->isChecked());
    window.printerList()->scrollToBottom();
    EXPECT_FALSE(window.grab().isNull());
    EXPECT_TRUE(window.heading()->isVisible());
    EXPECT_TRUE(window.okButton()->isVisible());
    // Clears the choice, so the next case does not start with these lines chosen.
    QTest::mouseClick(window.selectAll(), Qt::LeftButton);
  }
}

// What a screen reader is given: the list by its name, each row a check box
// named by its line and checked while its line is chosen, and the window's
// controls by their texts.
TEST_F(ContentViewWindowTest, ScreenReaderReadsNamedCheckBoxRows) {
  // Five characters past the longest shown label, so the row's expected name is what rowLabel()
  // makes of the line.
  const QString longLine = QString(kLongestShownLabel + 5, u'x');
  // The leading space and trailing tab are deliberate: the first row's name is expected to keep
  // both.
  writeNames(" Front Desk [Level 2]\t\nLab [Basement]\n" + longLine.toUtf8() + "\n");
  showWindow();
  view.setRowSelected(1, true);

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.printerList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), u"Select Printers to Install"_qs);
  ASSERT_EQ(list->childCount(), 3);
  // Valid children are 0 to 2; one past the end must give null.
  EXPECT_EQ(list->child(3), nullptr);

  struct Case {
    int row;
    QString name;
    bool checked;
  };
  const Case cases[] = {
      {0, u" Front Desk [Level 2]\t"_qs, false},
      {1, u"Lab [Basement]"_qs, true},
      {2, rowLabel(longLine), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    QAccessibleInterface* row = list->child(c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    EXPECT_EQ(row->text(QAccessible::Name), c.name);
    EXPECT_TRUE(row->state().checkable);
    EXPECT_EQ(row->state().checked, c.checked);
    EXPECT_EQ(row->parent(), list);
    EXPECT_EQ(list->indexOfChild(row), c.row);
    EXPECT_EQ(list->child(c.row), row) << "a row keeps its interface while the rows stay";
    // Both rect() and childAt() use screen coordinates, so the centre of a row must lead back to
    // that same row.
    EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  }

  struct Control {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  const Control controls[] = {
      {window.selectAll(), QAccessible::CheckBox, u"Select All"_qs},
      {window.cancelButton(), QAccessible::Button, u"Cancel"_qs},
      {window.okButton(), QAccessible::Button, u"OK"_qs},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name.toStdString());
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    EXPECT_EQ(control->text(QAccessible::Name), c.name);
  }
}

// A row's toggle action and a click on the row leave the same selection,
// duplicates included, one step after the other.
TEST_F(ContentViewWindowTest, ToggleActionSwitchesARowAsAClickDoes) {
  writeNames("A\nB\nA\nC\n");
  showWindow();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.printerList());
  ASSERT_NE(list, nullptr);

  struct Step {
    int row;
    QStringList wantSelection;
  };
  // With rows A, B, A, C: row 0 chooses A, row 3 adds C, row 2 drops A because it lists the same
  // line as row 0, row 3 drops C and leaves nothing, and row 1 chooses B.
  const Step steps[] = {
      {0, {u"A"_qs}}, {3, {u"A"_qs, u"C"_qs}}, {2, {u"C"_qs}}, {3, {}}, {1, {u"B"_qs}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.row);
    list->child(step.row)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    const QStringList byAction = view.selection();
    EXPECT_EQ(byAction, step.wantSelection);
    EXPECT_EQ(list->child(step.row)->state().checked, step.wantSelection.contains(view.printer(step.row)));

    // Undone and done again by clicks: the same selection.
    clickRow(step.row);
    clickRow(step.row);
    EXPECT_EQ(view.selection(), byAction);
  }
  // The last step left B chosen, so OK must be on.
  EXPECT_TRUE(window.okButton()->isEnabled());
}

}  // namespace
}  // namespace picker
