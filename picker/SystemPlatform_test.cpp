/*
 * Runs SystemPlatform on real files, links and pipes in a temporary folder, then a ContentView on
 * top of it. Fixture helpers prepare and inspect files with QFile directly, so a fault in the
 * platform's own reading or writing cannot hide itself. The second fixture inherits that folder
 * and platform and points the hand-off paths into it. Its tests prepare files, load, choose, and
 * then compare the files and the captured standard output.
 */
#include "picker/SystemPlatform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "picker/ContentView.hpp"
#include "support/handoff/names_file.hpp"
#include "tests/support/print_qstring.hpp"

namespace picker {
namespace {

class SystemPlatformTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return folder.filePath(name); }

  // Replaces earlier content, since WriteOnly truncates. A failed ASSERT here leaves only this
  // helper; the calling test is marked failed but runs on.
  void writeBytes(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray readBytes(const QString& name) const {
    QFile file(path(name));
    // The marker keeps a missing file distinct from an empty one, which matters for the empty done
    // flag.
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
  }

  QTemporaryDir folder;
  SystemPlatform platform;
};

TEST_F(SystemPlatformTest, ExistsForFilesFoldersAndLiveLinksOnly) {
  writeBytes(u"file"_qs, "x");
  ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder"_qs));
  // The relative target is looked up beside the link, where nothing has that name. The existence
  // check follows links, so the dangling one counts as absent.
  ASSERT_EQ(::symlink("nowhere", path(u"dangling"_qs).toLocal8Bit().constData()), 0);

  EXPECT_TRUE(platform.exists(path(u"file"_qs)));
  EXPECT_TRUE(platform.exists(path(u"folder"_qs)));
  EXPECT_FALSE(platform.exists(path(u"dangling"_qs)));
  EXPECT_FALSE(platform.exists(path(u"missing"_qs)));
}

TEST_F(SystemPlatformTest, ReadTextAcceptsOnlyValidUtf8) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool wantOk;
    QString wantText;
  };
  // The byte-order mark literal is split because A is a hexadecimal digit and would otherwise join
  // the \xBF escape. In the last case E2 82 begins a three-byte character, so the missing third
  // byte must give an error, not a shortened text.
  const Case cases[] = {
      {"ASCII with CR LF", "A\r\nB\r\n", true, u"A\r\nB\r\n"_qs},
      {"multi-byte characters", "Caf\xC3\xA9 \xF0\x9F\x96\xA8", true, u"Caf\u00E9 \U0001F5A8"_qs},
      {"byte-order mark is not part of the text", "\xEF\xBB\xBF" "A", true, u"A"_qs},
      {"empty", "", true, u""_qs},
      {"Latin-1 byte", "Caf\xE9", false, {}},
      {"stray continuation byte", "A\x80", false, {}},
      {"overlong encoding", "\xC0\xAF", false, {}},
      {"encoded surrogate", "\xED\xA0\x80", false, {}},
      {"sequence cut off at the end", "A\xE2\x82", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(u"names"_qs, c.bytes);
    const errors::Result<QString> text = platform.readText(path(u"names"_qs));
    ASSERT_EQ(text.has_value(), c.wantOk);
    if (c.wantOk) {
      EXPECT_EQ(*text, c.wantText);
    }
  }
}

TEST_F(SystemPlatformTest, ReadTextTakesOnlyARegularFileWithinTheNamesFileLimit) {
  // The limit is inclusive: a file of exactly this size is read, one byte more is refused.
  const auto limit = static_cast<qint64>(handoff::maxNamesFileSize);
  writeBytes(u"target"_qs, "A\n");
  ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder"_qs));
  ASSERT_EQ(::symlink("target", path(u"link"_qs).toLocal8Bit().constData()), 0);
  // Opening a pipe for reading normally waits for a writer, so a readText that did so would hang
  // here instead of failing.
  ASSERT_EQ(::mkfifo(path(u"pipe"_qs).toLocal8Bit().constData(), 0666), 0);
  writeBytes(u"largest"_qs, QByteArray(limit, 'x'));
  writeBytes(u"too large"_qs, "A\n");
  // Grows the file to its size without writing the content.
  ASSERT_TRUE(QFile::resize(path(u"too large"_qs), limit + 1));
  writeBytes(u"theirs"_qs, "A\n");
  // Giving a file to another user normally needs root, so without it the test stops here. The file
  // must still be read: a foreign owner is no reason to refuse it.
  ASSERT_EQ(::chown(path(u"theirs"_qs).toLocal8Bit().constData(), 65534, 65534), 0);

  struct Case {
    QString name;
    std::string error;  // empty when the text is read; PATH stands for the path
  };
  const Case cases[] = {
      {u"largest"_qs, ""},
      {u"theirs"_qs, ""},
      {u"missing"_qs, "open PATH: no such file or directory"},
      {u"folder"_qs, "open PATH: is a directory"},
      {u"link"_qs, "open PATH: is a symbolic link"},
      {u"pipe"_qs, "open PATH: not a regular file"},
      {u"too large"_qs, "PATH is larger than " + std::to_string(limit) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const errors::Result<QString> text = platform.readText(path(c.name));
    if (c.error.empty()) {
      // The message after << is evaluated only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(text.has_value()) << text.error().message();
      continue;
    }
    ASSERT_FALSE(text.has_value());
    std::string error = c.error;
    // Only the first PATH is replaced, so an expected message must contain it exactly once.
    error.replace(error.find("PATH"), 4, path(c.name).toStdString());
    EXPECT_EQ(text.error().message(), error);
  }
}

TEST_F(SystemPlatformTest, WriteAtomicallyReplacesTheFileAndLeavesNoTemporaryFile) {
  // The earlier content is longer than the 7 new bytes, so overwriting in place without truncating
  // would leave a visible tail.
  writeBytes(u"selected"_qs, "earlier, longer content");
  ASSERT_TRUE(platform.writeAtomically(path(u"selected"_qs), u"Caf\u00E9\nB"_qs));
  EXPECT_EQ(readBytes(u"selected"_qs), QByteArray("Caf\xC3\xA9\nB"));

  // A null string must still create a file, an empty one.
  ASSERT_TRUE(platform.writeAtomically(path(u"flag"_qs), QString()));
  EXPECT_EQ(readBytes(u"flag"_qs), QByteArray());

  // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
  // entryList sorts by name, hence flag before selected.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"flag"_qs, u"selected"_qs}));
}

TEST_F(SystemPlatformTest, WriteAtomicallyReplacesALinkInsteadOfWritingThroughIt) {
  writeBytes(u"target"_qs, "keep");
  ASSERT_EQ(::symlink("target", path(u"link"_qs).toLocal8Bit().constData()), 0);

  ASSERT_TRUE(platform.writeAtomically(path(u"link"_qs), u"new"_qs));

  EXPECT_EQ(readBytes(u"target"_qs), QByteArray("keep"));
  EXPECT_FALSE(QFileInfo(path(u"link"_qs)).isSymLink());
  EXPECT_EQ(readBytes(u"link"_qs), QByteArray("new"));
}

TEST_F(SystemPlatformTest, WriteAtomicallyFailsWithADescription) {
  writeBytes(u"file"_qs, "x");
  ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder"_qs));
  // Three causes: the parent folder is missing, the parent is a file, and the target itself is a
  // folder.
  for (const QString& name : {u"missing-folder/selected"_qs, u"file/selected"_qs, u"folder"_qs}) {
    SCOPED_TRACE(name.toStdString());
    const errors::Status written = platform.writeAtomically(path(name), u"A"_qs);
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().message().empty());
  }
  EXPECT_EQ(readBytes(u"file"_qs), QByteArray("x"));
}

TEST_F(SystemPlatformTest, RemoveDeletesAFileAndReportsFailures) {
  writeBytes(u"selected"_qs, "A");
  ASSERT_TRUE(platform.remove(path(u"selected"_qs)));
  EXPECT_FALSE(QFile::exists(path(u"selected"_qs)));

  // Removing an absent file is an error, not a silent success, so a caller that accepts absence
  // has to handle it.
  const errors::Status missing = platform.remove(path(u"selected"_qs));
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().message().empty());
}

TEST_F(SystemPlatformTest, PrintLineWritesUtf8AndOneLineFeed) {
  ::testing::internal::CaptureStdout();
  platform.printLine(u"Done flag created at: /tmp/caf\u00E9"_qs);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Done flag created at: /tmp/caf\xC3\xA9\n");
}

// The model over real files: what the install run and the installer will see.
class ContentViewOnFilesTest : public SystemPlatformTest {
 protected:
  // These initializers can use path() because the base fixture, with its folder and platform, is
  // built first. The view comes last since it takes both platform and paths.
  HandOffPaths paths{
      .printerListFilePath = path(u"names.txt"_qs),
      .selectedPrintersFilePath = path(u"selected.txt"_qs),
      .doneFlagPath = path(u"done.flag"_qs),
  };
  ContentView view{platform, paths};
};

TEST_F(ContentViewOnFilesTest, OkWritesTheChosenLinesAsRead) {
  // The input mixes CR LF ends, an empty line, outer spaces and unsorted names. The empty line
  // gives no printer, leaving three. The output is sorted (space before a before b), keeps the
  // spaces, joins with a single LF and has no final one.
  writeBytes(u"names.txt"_qs, "b Lab [Level 1]\r\n\r\n A Desk [Level 2] \r\na Hall\r\n");
  writeBytes(u"selected.txt"_qs, "stale");
  writeBytes(u"done.flag"_qs, "stale");
  view.loadPrinters();
  ASSERT_EQ(view.printers().size(), 3);
  view.setAllSelected(true);

  ::testing::internal::CaptureStdout();
  view.handleOK();
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(readBytes(u"selected.txt"_qs), QByteArray(" A Desk [Level 2] \na Hall\nb Lab [Level 1]"));
  EXPECT_EQ(readBytes(u"done.flag"_qs), QByteArray());
  EXPECT_EQ(printed, "Done flag created at: " + paths.doneFlagPath.toStdString() + "\n");
  EXPECT_EQ(readBytes(u"names.txt"_qs), QByteArray("b Lab [Level 1]\r\n\r\n A Desk [Level 2] \r\na Hall\r\n"));
}

TEST_F(ContentViewOnFilesTest, CancelRemovesAStaleSelectionEvenWithoutANamesFile) {
  writeBytes(u"selected.txt"_qs, "stale");
  view.loadPrinters();
  EXPECT_EQ(view.alertMessage(), u"Could not find printer list file."_qs);

  ::testing::internal::CaptureStdout();
  view.handleCancel();
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_FALSE(QFile::exists(paths.selectedPrintersFilePath));
  EXPECT_TRUE(QFile::exists(paths.doneFlagPath));
  // The removal is reported before the done flag.
  EXPECT_EQ(printed, "Selected printers file removed on cancel: " + paths.selectedPrintersFilePath.toStdString() +
                         "\nDone flag created at: " + paths.doneFlagPath.toStdString() + "\n");
}

TEST_F(ContentViewOnFilesTest, CancelReportsASelectionPathItCannotRemove) {
  // A folder with content cannot be removed as a file even by root, whereas a failure arranged
  // through permissions would not stop root.
  ASSERT_TRUE(QDir(folder.path()).mkpath(u"selected.txt/inside"_qs));

  ::testing::internal::CaptureStdout();
  view.handleCancel();
  const std::string printed = ::testing::internal::GetCapturedStdout();

  const std::string prefix =
      "Error removing selected printers file on cancel at '" + paths.selectedPrintersFilePath.toStdString() + "': ";
  // rfind from position 0 returns 0 only if the output starts with the prefix. The system's error
  // text after it is left open.
  EXPECT_EQ(printed.rfind(prefix, 0), 0U) << printed;
  EXPECT_NE(printed.find("\nDone flag created at: "), std::string::npos) << printed;
  EXPECT_TRUE(QFile::exists(paths.doneFlagPath));
}

TEST_F(ContentViewOnFilesTest, LargeNamesFilesLoad) {
  struct Case {
    const char* name;
    QByteArray bytes;
    qsizetype wantLines;
  };
  QByteArray manyLines;
  for (int i = 0; i < 10'000; ++i) manyLines += "Printer " + QByteArray::number(i) + " [Level " + QByteArray::number(i % 7) + "]\n";
  const Case cases[] = {
      {"10,000 lines", manyLines, 10'000},
      {"one line of 1 MB", QByteArray(1 << 20, 'x') + "\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(u"names.txt"_qs, c.bytes);
    view.loadPrinters();
    EXPECT_EQ(view.printers().size(), c.wantLines);
    EXPECT_FALSE(view.showAlert());
  }
}

TEST_F(ContentViewOnFilesTest, NamesFileThatIsNotUtf8ClearsTheList) {
  // A valid load comes first, so the empty list afterwards proves that the failed load cleared it.
  writeBytes(u"names.txt"_qs, "A\n");
  view.loadPrinters();
  writeBytes(u"names.txt"_qs, "Caf\xE9\n");
  view.loadPrinters();
  EXPECT_TRUE(view.printers().isEmpty());
  EXPECT_EQ(view.alertMessage(), u"Error loading printers from file"_qs);
}

}  // namespace
}  // namespace picker
