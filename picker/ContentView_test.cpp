/*
 * Runs ContentView against an in-memory Platform, so loading, choosing, OK and Cancel are checked
 * without touching the disk or ending the process. Fixture tests put a names file in the fake,
 * load it, tick rows, and then compare the view's state with the fake's files, printed lines and
 * quit count. Table-driven tests build a new fake and view for each case, so nothing carries over
 * from one case to the next. Failures have to be set up in the fake before the call that should
 * meet them.
 */
#include "picker/ContentView.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <map>
#include <optional>
#include <set>

#include "tests/support/print_qstring.hpp"

namespace picker {
namespace {

// These paths are just keys in the fake's map. They differ from the default paths, so a view that
// ignored the paths given to it would find no files. Several expected messages spell them out and
// must change with them.
const HandOffPaths kPaths{
    .printerListFilePath = u"/hand-off/names.txt"_qs,
    .selectedPrintersFilePath = u"/hand-off/selected.txt"_qs,
    .doneFlagPath = u"/hand-off/done.flag"_qs,
};

// An in-memory file system in which any operation can be made to fail.
class FakePlatform final : public Platform {
 public:
  // A key that is present means the file exists, even when its text is empty; the done flag is
  // such an empty file.
  std::map<QString, QString> files;
  // A path listed here can still exist, which lets a test tell a missing file from one that is
  // there but fails to read.
  std::set<QString> unreadable;
  std::set<QString> unremovable;
  std::map<QString, int> writesToFail;  // path -> number of next writes that fail
  QStringList printed;
  int quits = 0;

  bool exists(const QString& path) override { return files.contains(path); }

  errors::Status remove(const QString& path) override {
    if (unremovable.contains(path)) return errors::fail("Operation not permitted");
    // Erasing an absent key does nothing, so removing a missing file reports success.
    files.erase(path);
    return {};
  }

  errors::Result<QString> readText(const QString& path) override {
    // Missing files are refused here as well, so at() below finds its key and cannot throw.
    if (unreadable.contains(path) || !files.contains(path)) return errors::fail("not valid UTF-8");
    return files.at(path);
  }

  errors::Status writeAtomically(const QString& path, const QString& text) override {
    // Indexing creates a zero count for a path not listed, so its writes succeed. With a count of
    // 1, the first write lowers it to 0 and fails, and the second is stored. A failing write
    // returns before the map is touched, so earlier content survives, as an atomic write requires.
    if (writesToFail[path] > 0) {
      --writesToFail[path];
      return errors::fail("No space left on device");
    }
    files[path] = text;
    return {};
  }

  void printLine(const QString& line) override { printed.append(line); }
  // Counting instead of exiting returns control to the view, so tests can go on calling it after
  // it has quit.
  void quit() override { ++quits; }
};

class ContentViewTest : public ::testing::Test {
 protected:
  void load(const QString& names) {
    platform.files[kPaths.printerListFilePath] = names;
    view.loadPrinters();
  }

  // Must stay declared before the view: members are built in declaration order, and the view is
  // constructed from this object and works through it.
  FakePlatform platform;
  ContentView view{platform, kPaths};
};

TEST(ContentViewDefaults, UsesTheFixedHandOffPaths) {
  FakePlatform platform;
  const ContentView view(platform);
  EXPECT_EQ(view.printerListFilePath(), u"/tmp/installer-printer-names.txt"_qs);
  EXPECT_EQ(view.selectedPrintersFilePath(), u"/tmp/installer-selected-printer-names.txt"_qs);
  EXPECT_EQ(view.doneFlagPath(), u"/tmp/vantrosa-print-selection-done.flag"_qs);
  EXPECT_TRUE(view.printers().isEmpty());
  EXPECT_TRUE(view.selection().isEmpty());
  EXPECT_FALSE(view.showAlert());
  EXPECT_TRUE(view.alertMessage().isEmpty());
  // An empty list does not count as fully selected, although no row is left unticked.
  EXPECT_FALSE(view.allSelected());
}

TEST_F(ContentViewTest, LoadPrintersFillsTheListOrRaisesTheAlert) {
  struct Case {
    const char* name;
    std::optional<QString> names;  // no value: the file is missing
    bool unreadable;
    QStringList wantPrinters;
    QString wantAlert;  // empty: no alert
  };
  // Lines holding nothing but whitespace are dropped, so a file made of them gives the same alert
  // as an empty one. Other lines keep their spaces and their duplicates: " a " stays as it is and
  // "B [x]" is listed twice, while the "\r" before "\n" is treated as part of the line ending.
  const Case cases[] = {
      {"missing file", std::nullopt, false, {}, u"Could not find printer list file."_qs},
      {"unreadable or not UTF-8", u"A\n"_qs, true, {}, u"Error loading printers from file"_qs},
      {"empty file", u""_qs, false, {}, u"Could not find any printers for selection."_qs},
      {"blank lines only", u"\n  \r\n\t\n"_qs, false, {}, u"Could not find any printers for selection."_qs},
      {"lines in file order, untrimmed", u"B [x]\r\n a \nB [x]\n"_qs, false, {u"B [x]"_qs, u" a "_qs, u"B [x]"_qs},
       u""_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // No value leaves the key out, so the file is missing; an empty string creates an empty file.
    // The two lead to different alerts.
    if (c.names) fake.files[kPaths.printerListFilePath] = *c.names;
    if (c.unreadable) fake.unreadable.insert(kPaths.printerListFilePath);
    ContentView subject(fake, kPaths);
    QSignalSpy alertChanges(&subject, &ContentView::alertChanged);

    subject.loadPrinters();

    EXPECT_EQ(subject.printers(), c.wantPrinters);
    EXPECT_EQ(subject.showAlert(), !c.wantAlert.isEmpty());
    EXPECT_EQ(subject.alertMessage(), c.wantAlert);
    EXPECT_EQ(alertChanges.count(), c.wantAlert.isEmpty() ? 0 : 1);
    EXPECT_TRUE(fake.printed.isEmpty());
    EXPECT_EQ(fake.quits, 0);
  }
}

TEST_F(ContentViewTest, MissingFileKeepsTheListButUnreadableFileEmptiesIt) {
  load(u"A\nB\n"_qs);
  platform.files.erase(kPaths.printerListFilePath);
  view.loadPrinters();
  EXPECT_EQ(view.printers(), (QStringList{u"A"_qs, u"B"_qs}));

  // The file is put back first so that the existence check passes and the read is the step that
  // fails.
  platform.files[kPaths.printerListFilePath] = u"A\n"_qs;
  platform.unreadable.insert(kPaths.printerListFilePath);
  view.loadPrinters();
  EXPECT_TRUE(view.printers().isEmpty());
  EXPECT_EQ(view.alertMessage(), u"Error loading printers from file"_qs);
}

// The selection holds line texts, not row numbers: B stays chosen although the reloaded list
// contains just C.
TEST_F(ContentViewTest, ReloadingKeepsTheSelection) {
  load(u"A\nB\n"_qs);
  view.setRowSelected(1, true);
  load(u"C\n"_qs);
  EXPECT_EQ(view.selection(), QStringList{u"B"_qs});
}

TEST_F(ContentViewTest, DismissingTheAlertOnlyLowersIt) {
  load(u"A\n"_qs);
  view.setRowSelected(0, true);
  platform.writesToFail[kPaths.selectedPrintersFilePath] = 1;
  view.handleOK();
  ASSERT_TRUE(view.showAlert());
  // Created after the alert was raised, so it counts the dismissal alone.
  QSignalSpy alertChanges(&view, &ContentView::alertChanged);

  view.dismissAlert();

  EXPECT_FALSE(view.showAlert());
  EXPECT_EQ(alertChanges.count(), 1);
  EXPECT_EQ(view.printers(), QStringList{u"A"_qs});
  EXPECT_EQ(view.selection(), QStringList{u"A"_qs});
}

TEST_F(ContentViewTest, RowBindingChoosesAndDropsLines) {
  load(u"A\nB\n"_qs);
  QSignalSpy selectionChanges(&view, &ContentView::selectionChanged);

  view.setRowSelected(0, true);
  EXPECT_TRUE(view.isRowSelected(0));
  EXPECT_FALSE(view.isRowSelected(1));
  EXPECT_FALSE(view.allSelected());

  view.setRowSelected(1, true);
  EXPECT_TRUE(view.allSelected());

  view.setRowSelected(0, false);
  EXPECT_FALSE(view.isRowSelected(0));
  EXPECT_FALSE(view.allSelected());
  EXPECT_EQ(view.selection(), QStringList{u"B"_qs});
  // Three calls, each of which changed the selection, give three signals.
  EXPECT_EQ(selectionChanges.count(), 3);
}

TEST_F(ContentViewTest, DuplicateRowsShareOneEntryAndNeverCountAsAllSelected) {
  load(u"A\nB\nA\n"_qs);

  view.setRowSelected(2, true);
  EXPECT_TRUE(view.isRowSelected(0));
  EXPECT_TRUE(view.isRowSelected(2));

  // Ticking everything leaves two entries, A and B, for three rows, and allSelected() stays false
  // although each row reads as ticked.
  view.setAllSelected(true);
  EXPECT_EQ(view.selection(), (QStringList{u"A"_qs, u"B"_qs}));
  EXPECT_FALSE(view.allSelected());

  view.setRowSelected(0, false);
  EXPECT_FALSE(view.isRowSelected(2));
}

// The first line uses the single character U+00E9, the second "e" followed by the combining accent
// U+0301. They match as one entry, and the spelling kept is that of the row that was ticked.
TEST_F(ContentViewTest, CanonicallyEquivalentLinesAreOneLine) {
  load(u"Caf\u00E9\nCafe\u0301\n"_qs);
  view.setRowSelected(1, true);
  EXPECT_TRUE(view.isRowSelected(0));
  EXPECT_EQ(view.selection(), QStringList{u"Cafe\u0301"_qs});
}

TEST_F(ContentViewTest, SelectAllBindingChoosesEverythingOrNothing) {
  EXPECT_FALSE(view.allSelected());
  load(u"A\nB\nC\n"_qs);
  // Ticked beforehand to show that selecting all neither repeats B nor puts it ahead of A.
  view.setRowSelected(1, true);

  view.setAllSelected(true);
  EXPECT_TRUE(view.allSelected());
  EXPECT_EQ(view.selection(), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));

  view.setAllSelected(false);
  EXPECT_FALSE(view.allSelected());
  EXPECT_TRUE(view.selection().isEmpty());
}

TEST_F(ContentViewTest, OkWithoutSelectionOnlyRaisesTheAlert) {
  load(u"A\n"_qs);
  view.handleOK();
  EXPECT_TRUE(view.showAlert());
  EXPECT_EQ(view.alertMessage(), u"No printers selected. Please select at least one printer."_qs);
  EXPECT_FALSE(platform.files.contains(kPaths.selectedPrintersFilePath));
  EXPECT_FALSE(platform.files.contains(kPaths.doneFlagPath));
  EXPECT_TRUE(platform.printed.isEmpty());
  EXPECT_EQ(platform.quits, 0);
}

TEST_F(ContentViewTest, OkWritesTheSortedSelectionThenTheFlagThenQuits) {
  load(u"b [Level 3]\nA [Level 1]\na [Level 2] \nnot chosen\n"_qs);
  // Old content in both files shows that OK replaces them and does not depend on their being
  // absent.
  platform.files[kPaths.selectedPrintersFilePath] = u"stale"_qs;
  platform.files[kPaths.doneFlagPath] = u"stale"_qs;
  view.setRowSelected(0, true);
  view.setRowSelected(1, true);
  view.setRowSelected(2, true);

  view.handleOK();

  // The rows were loaded as b, A, a and are written as A, a, b. Lines are joined by "\n" with none
  // after the last, and the space ending "a [Level 2] " is kept.
  EXPECT_EQ(platform.files[kPaths.selectedPrintersFilePath], u"A [Level 1]\na [Level 2] \nb [Level 3]"_qs);
  EXPECT_EQ(platform.files[kPaths.doneFlagPath], u""_qs);
  EXPECT_EQ(platform.printed, QStringList{u"Done flag created at: /hand-off/done.flag"_qs});
  EXPECT_EQ(platform.quits, 1);
  EXPECT_FALSE(view.showAlert());
}

TEST_F(ContentViewTest, FailedWriteKeepsEverythingAndTheNextOkSucceeds) {
  load(u"A\n"_qs);
  view.setRowSelected(0, true);
  platform.files[kPaths.selectedPrintersFilePath] = u"earlier"_qs;
  platform.writesToFail[kPaths.selectedPrintersFilePath] = 1;

  view.handleOK();

  EXPECT_TRUE(view.showAlert());
  EXPECT_EQ(view.alertMessage(), u"Error writing selected printers to selected file."_qs);
  EXPECT_EQ(platform.files[kPaths.selectedPrintersFilePath], u"earlier"_qs);
  // The flag tells the installer that picking is over, so it must not appear when the selection
  // could not be saved.
  EXPECT_FALSE(platform.files.contains(kPaths.doneFlagPath));
  EXPECT_TRUE(platform.printed.isEmpty());
  EXPECT_EQ(platform.quits, 0);
  EXPECT_EQ(view.selection(), QStringList{u"A"_qs});

  // The single failure is used up by now, so the same selection goes through without being ticked
  // again.
  view.dismissAlert();
  view.handleOK();

  EXPECT_EQ(platform.files[kPaths.selectedPrintersFilePath], u"A"_qs);
  EXPECT_TRUE(platform.files.contains(kPaths.doneFlagPath));
  EXPECT_EQ(platform.quits, 1);
}

// Unlike a failed selection write, a failed flag does not keep the picker open: the selection is
// already saved, and the error is printed with the reason the platform gave.
TEST_F(ContentViewTest, OkQuitsEvenWhenTheFlagCannotBeWritten) {
  load(u"A\n"_qs);
  view.setRowSelected(0, true);
  platform.writesToFail[kPaths.doneFlagPath] = 1;

  view.handleOK();

  EXPECT_EQ(platform.files[kPaths.selectedPrintersFilePath], u"A"_qs);
  EXPECT_EQ(platform.printed,
            QStringList{u"CRITICAL ERROR: Could not write done flag at '/hand-off/done.flag': No space left on device"_qs});
  EXPECT_EQ(platform.quits, 1);
}

TEST(ContentViewCancel, RemovesTheSelectionWritesTheFlagAndQuits) {
  struct Case {
    const char* name;
    bool selectionFilePresent;
    bool removalFails;
    bool flagWriteFails;
    QStringList wantPrinted;
    bool wantSelectionFileLeft;
    bool wantFlag;
  };
  const QString removed = u"Selected printers file removed on cancel: /hand-off/selected.txt"_qs;
  const QString notRemoved =
      u"Error removing selected printers file on cancel at '/hand-off/selected.txt': Operation not permitted"_qs;
  const QString flagWritten = u"Done flag created at: /hand-off/done.flag"_qs;
  const QString flagFailed =
      u"CRITICAL ERROR: Could not write done flag at '/hand-off/done.flag': No space left on device"_qs;
  // After the name come three inputs (selection file present, removal fails, flag write fails),
  // then the expected output and files. Without a selection file nothing is printed about removal.
  // In the last case both steps fail and both are reported, so a failed removal does not stop the
  // attempt to write the flag.
  const Case cases[] = {
      {"no selection file", false, false, false, {flagWritten}, false, true},
      {"stale selection file", true, false, false, {removed, flagWritten}, false, true},
      {"selection file cannot be removed", true, true, false, {notRemoved, flagWritten}, true, true},
      {"flag cannot be written", false, false, true, {flagFailed}, false, false},
      {"nothing works", true, true, true, {notRemoved, flagFailed}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.selectionFilePresent) platform.files[kPaths.selectedPrintersFilePath] = u"A"_qs;
    if (c.removalFails) platform.unremovable.insert(kPaths.selectedPrintersFilePath);
    if (c.flagWriteFails) platform.writesToFail[kPaths.doneFlagPath] = 1;
    ContentView view(platform, kPaths);

    view.handleCancel();

    EXPECT_EQ(platform.printed, c.wantPrinted);
    EXPECT_EQ(platform.files.contains(kPaths.selectedPrintersFilePath), c.wantSelectionFileLeft);
    EXPECT_EQ(platform.files.contains(kPaths.doneFlagPath), c.wantFlag);
    EXPECT_EQ(platform.quits, 1);
    // Failures during Cancel go to the printed lines, not to an alert, because the picker quits
    // regardless.
    EXPECT_FALSE(view.showAlert());
  }
}

TEST_F(ContentViewTest, CancelIgnoresTheChoice) {
  load(u"A\n"_qs);
  view.setRowSelected(0, true);
  view.handleCancel();
  EXPECT_FALSE(platform.files.contains(kPaths.selectedPrintersFilePath));
}

// Keys and clicks queued before the program ends are still delivered: once
// OK or Cancel has finished the picker, none of them may change the hand-off.
TEST(ContentViewFinished, NothingRunsAfterOkOrCancel) {
  struct Case {
    const char* name;
    // Plain function pointers work because the lambdas below capture nothing; one with captures
    // would not convert.
    void (*finish)(ContentView&);
    void (*then)(ContentView&);
  };
  const auto ok = [](ContentView& view) { view.handleOK(); };
  const auto cancel = [](ContentView& view) { view.handleCancel(); };
  const Case cases[] = {
      {"OK after Cancel", cancel, ok},
      {"Cancel after OK", ok, cancel},
      {"OK after OK", ok, ok},
      {"Cancel after Cancel", cancel, cancel},
      {"reload after OK", ok, [](ContentView& view) { view.loadPrinters(); }},
      {"row unticked after OK", ok, [](ContentView& view) { view.setRowSelected(0, false); }},
      {"select all after Cancel", cancel, [](ContentView& view) { view.setAllSelected(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.files[kPaths.printerListFilePath] = u"A\nB\n"_qs;
    ContentView view(platform, kPaths);
    view.loadPrinters();
    view.setRowSelected(0, true);
    ASSERT_FALSE(view.finished());

    c.finish(view);
    ASSERT_TRUE(view.finished());
    const QStringList printed = platform.printed;
    const QStringList printers = view.printers();
    const QStringList selection = view.selection();
    // A second flag, a rewritten selection or a reload would show here.
    platform.files[kPaths.printerListFilePath] = u"C\n"_qs;
    // A second flag write would store the same empty text, so with the old flag in place the maps
    // would compare equal. Erasing it makes such a write bring the key back.
    platform.files.erase(kPaths.doneFlagPath);
    const auto filesBefore = platform.files;

    c.then(view);

    EXPECT_EQ(platform.files, filesBefore);
    EXPECT_EQ(platform.printed, printed);
    // The one quit comes from the finishing call; the later action must not add another.
    EXPECT_EQ(platform.quits, 1);
    EXPECT_EQ(view.printers(), printers);
    EXPECT_EQ(view.selection(), selection);
    EXPECT_FALSE(view.showAlert());
  }
}

TEST_F(ContentViewTest, FailedOrRefusedOkDoesNotFinish) {
  load(u"A\n"_qs);
  view.handleOK();
  EXPECT_FALSE(view.finished());

  view.setRowSelected(0, true);
  platform.writesToFail[kPaths.selectedPrintersFilePath] = 1;
  view.handleOK();
  EXPECT_FALSE(view.finished());

  view.handleCancel();
  EXPECT_TRUE(view.finished());
  // One quit in total shows that neither the refused OK nor the failed one had quit.
  EXPECT_EQ(platform.quits, 1);
}

}  // namespace
}  // namespace picker
