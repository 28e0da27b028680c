// Runs in a private, empty /tmp: it reads and writes the real hand-off paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "support/handoff/paths.hpp"
#include "picker/ContentView.hpp"
#include "picker/ContentViewWindow.hpp"
#include "picker/SystemPlatform.hpp"
#include "tests/support/print_qstring.hpp"

namespace picker {
namespace {

const QString kNamesFile = QString::fromUtf8(handoff::printerNamesPath);
const QString kSelectionFile = QString::fromUtf8(handoff::selectedPrinterNamesPath);
const QString kDoneFlag = QString::fromUtf8(handoff::doneFlagPath);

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

// Another local user may have put anything at the fixed paths beforehand.
// The names file is read only when it is a regular file of a few MiB at
// most, whoever owns it; anything else is an unreadable names file.
TEST_F(FixedPathsTest, NamesFileThatIsNotARegularFileIsNotRead) {
  writeFile(u"/tmp/planted-target"_qs, "Secret [line]\n");
  struct Case {
    const char* name;
    std::function<void()> plant;
    QString alert;  // empty: the printers are listed
  };
  const Case cases[] = {
      {"another user's file", [] {
         writeFile(kNamesFile, "Front Desk [Level 2]\n");
         ASSERT_EQ(::chown(handoff::printerNamesPath, 65534, 65534), 0);
       }, {}},
      {"a symbolic link", [] { ASSERT_TRUE(QFile::link(u"/tmp/planted-target"_qs, kNamesFile)); },
       u"Error loading printers from file"_qs},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo(handoff::printerNamesPath, 0666), 0); },
       u"Error loading printers from file"_qs},
      {"a folder", [] { ASSERT_TRUE(QDir().mkdir(kNamesFile)); }, u"Error loading printers from file"_qs},
      {"a huge sparse file", [] {
         writeFile(kNamesFile, "Front Desk [Level 2]\n");
         ASSERT_TRUE(QFile::resize(kNamesFile, qint64{1} << 40));
       }, u"Error loading printers from file"_qs},
      {"a dangling symbolic link", [] { ASSERT_TRUE(QFile::link(u"/tmp/nowhere"_qs, kNamesFile)); },
       u"Could not find printer list file."_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(kNamesFile.toStdString());
    c.plant();
    ContentView fresh{platform};
    fresh.loadPrinters();
    EXPECT_EQ(fresh.alertMessage(), c.alert);
    EXPECT_EQ(fresh.printers(), c.alert.isEmpty() ? QStringList{u"Front Desk [Level 2]"_qs} : QStringList{});
  }
}

// The selection file and the done flag are new files of the picker's own,
// whatever stood at their paths: nothing is written through a link or into a
// pipe, and no earlier file keeps another user's ownership.
TEST_F(FixedPathsTest, OkReplacesWhatWasPlantedAtTheSelectionFileAndTheDoneFlag) {
  writeFile(kNamesFile, "Front Desk [Level 2]\n");
  writeFile(u"/tmp/planted-target"_qs, "precious");
  struct Case {
    const char* name;
    std::function<void(const QString&)> plant;
  };
  const Case cases[] = {
      {"a symbolic link", [](const QString& path) { ASSERT_TRUE(QFile::link(u"/tmp/planted-target"_qs, path)); }},
      {"a named pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0666), 0); }},
      {"another user's writable file", [](const QString& path) {
         writeFile(path, "theirs");
         ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
         ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0666), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& path : {kSelectionFile, kDoneFlag}) {
      std::filesystem::remove_all(path.toStdString());
      c.plant(path);
    }
    ContentView fresh{platform};
    fresh.loadPrinters();
    fresh.setRowSelected(0, true);
    ::testing::internal::CaptureStdout();
    fresh.handleOK();
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(readFile(kSelectionFile), QByteArray("Front Desk [Level 2]"));
    EXPECT_EQ(readFile(kDoneFlag), QByteArray());
    for (const QString& path : {kSelectionFile, kDoneFlag}) {
      struct stat info {};
      ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_uid, ::geteuid());
    }
    EXPECT_EQ(readFile(u"/tmp/planted-target"_qs), QByteArray("precious"));
  }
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
