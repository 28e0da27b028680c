/*
 * Feeds text through an in-memory Platform into a ContentView and checks what the rows model then
 * offers a list view. load() sets the text and has the view read it; the model follows, and the
 * tests read it with data() and change it with setData(). Label cutting and the highlight colour
 * are free functions, tested without the fixture.
 */
#include "picker/PrinterRowsModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>

#include "tests/support/print_qstring.hpp"

namespace picker {
namespace {

TEST(RowLabel, ShowsTheLineVerbatimUnlessItIsTooLongForAnyWindow) {
  struct Case {
    const char* name;
    QString line;
    QString want;
  };
  const QString longest(kLongestShownLabel, u'x');
  const QString astral = u"\U0001F5A8"_qs;
  // Lengths count UTF-16 units, and the astral character takes two. With the limit at 1000, 998 +
  // 2 fits whole; 999 + 2 + 1 would be cut between the halves of the pair, so only 999 units stay
  // before the ellipsis.
  const Case cases[] = {
      {"ordinary line, white space kept", u" Front Desk [Level 2]\t"_qs, u" Front Desk [Level 2]\t"_qs},
      {"longest shown line", longest, longest},
      {"one character longer", longest + u'y', longest + u'\u2026'},
      {"astral character just fitting", longest.first(kLongestShownLabel - 2) + astral,
       longest.first(kLongestShownLabel - 2) + astral},
      {"surrogate pair across the cut", longest.first(kLongestShownLabel - 1) + astral + u'z',
       longest.first(kLongestShownLabel - 1) + u'\u2026'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowLabel(c.line), c.want);
  }
}

class FilesFromMemory final : public Platform {
 public:
  QString names;
  bool exists(const QString&) override { return true; }
  errors::Status remove(const QString&) override { return {}; }
  errors::Result<QString> readText(const QString&) override { return names; }
  errors::Status writeAtomically(const QString&, const QString&) override { return {}; }
  void printLine(const QString&) override {}
  void quit() override {}
};

class PrinterRowsModelTest : public ::testing::Test {
 protected:
  void load(const QString& names) {
    platform.names = names;
    view.loadPrinters();
  }

  QVariant data(int row, int role) const { return rows.index(row, 0).data(role); }

  // Declaration order matters: each object refers to the one above it, so it must be built later
  // and destroyed earlier. The tester watches from the empty model on and aborts the run when a
  // load breaks the model rules.
  FilesFromMemory platform;
  ContentView view{platform};
  PrinterRowsModel rows{view};
  QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PrinterRowsModelTest, OneCheckableRowPerListedLine) {
  // Duplicates keep their own rows, in file order, and the last line feed adds no empty row.
  load(u"B\n A \nB\n"_qs);
  ASSERT_EQ(rows.rowCount(), 3);
  EXPECT_EQ(data(1, Qt::DisplayRole).toString(), u" A "_qs);
  EXPECT_EQ(data(1, Qt::AccessibleTextRole).toString(), u" A "_qs);
  EXPECT_EQ(rows.flags(rows.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);

  load(u"C\n"_qs);
  EXPECT_EQ(rows.rowCount(), 1);
  load(u""_qs);
  EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(PrinterRowsModelTest, CheckStateAndBackgroundFollowTheSelection) {
  load(u"A\nB\nA\n"_qs);
  QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);

  // Selection goes by the line's text, so checking the last A also checks the first, announced by
  // one dataChanged.
  ASSERT_TRUE(rows.setData(rows.index(2, 0), Qt::Checked, Qt::CheckStateRole));

  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(data(0, Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(data(1, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(data(0, Qt::BackgroundRole).value<QBrush>().color(), highlightColor());
  EXPECT_FALSE(data(1, Qt::BackgroundRole).isValid());

  // Unchecking through the other duplicate clears the line for both.
  ASSERT_TRUE(rows.setData(rows.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_TRUE(view.selection().isEmpty());
  EXPECT_FALSE(rows.setData(rows.index(0, 0), u"renamed"_qs, Qt::EditRole));
}

TEST(HighlightColor, IsTheStandardBlueAtOneFifthOpacity) {
  const QColor color = highlightColor();
  EXPECT_GT(color.blue(), color.red());
  EXPECT_GT(color.blue(), color.green());
  EXPECT_NEAR(color.alphaF(), 0.2, 0.005);
}

}  // namespace
}  // namespace picker
