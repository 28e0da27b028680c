// Runs in a private, empty /tmp: it reads and writes the real hand-off paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include "picker/ContentView.hpp"
#include "picker/ContentViewWindow.hpp"
#include "picker/SystemPlatform.hpp"
#include "picker/testing/PrintQString.hpp"

namespace picker {
namespace {

const QString kNamesFile = u"/tmp/installer-printer-names.txt"_qs;
const QString kSelectionFile = u"/tmp/installer-selected-printer-names.txt"_qs;
const QString kDoneFlag = u"/tmp/vantrosa-print-selection-done.flag"_qs;

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

class FixedPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& path : {kNamesFile, kSelectionFile, kDoneFlag}) QFile::remove(path);
  }

  SystemPlatform platform;
  ContentView view{platform};
};

TEST_F(FixedPathsTest, OkHandsTheChoiceToTheInstallRun) {
  writeFile(kNamesFile, "Front Desk [Level 2]\nBack Office [Level 1]\n");
  view.loadPrinters();
  view.setRowSelected(0, true);
  view.setRowSelected(1, true);

  ::testing::internal::CaptureStdout();
  view.handleOK();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Done flag created at: /tmp/vantrosa-print-selection-done.flag\n");

  EXPECT_EQ(readFile(kSelectionFile), QByteArray("Back Office [Level 1]\nFront Desk [Level 2]"));
  EXPECT_EQ(readFile(kDoneFlag), QByteArray());
  EXPECT_TRUE(QFile::exists(kNamesFile));
}

TEST_F(FixedPathsTest, CancelRemovesTheSelectionAndLeavesTheFlag) {
  writeFile(kSelectionFile, "Front Desk [Level 2]");

  ::testing::internal::CaptureStdout();
  view.handleCancel();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Selected printers file removed on cancel: /tmp/installer-selected-printer-names.txt\n"
            "Done flag created at: /tmp/vantrosa-print-selection-done.flag\n");

  EXPECT_FALSE(QFile::exists(kSelectionFile));
  EXPECT_EQ(readFile(kDoneFlag), QByteArray());
}

// The installer waits for the done flag; a window closed by its title-bar
// control must not leave it waiting, nor leave a stale selection behind.
TEST_F(FixedPathsTest, ClosingTheWindowCancelsAndEndsWithStatusZero) {
  writeFile(kNamesFile, "Front Desk [Level 2]\n");
  writeFile(kSelectionFile, "Front Desk [Level 2]");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "ContentView_fixed_paths_test";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ContentViewWindow window(view);
  window.show();
  view.setRowSelected(0, true);

  ::testing::internal::CaptureStdout();
  QTimer::singleShot(0, &window, [&] { window.close(); });
  // Only reached when closing does not end the event loop.
  QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Selected printers file removed on cancel: /tmp/installer-selected-printer-names.txt\n"
            "Done flag created at: /tmp/vantrosa-print-selection-done.flag\n");

  EXPECT_FALSE(QFile::exists(kSelectionFile));
  EXPECT_EQ(readFile(kDoneFlag), QByteArray());
  EXPECT_TRUE(QFile::exists(kNamesFile));
}

}  // namespace
}  // namespace picker
