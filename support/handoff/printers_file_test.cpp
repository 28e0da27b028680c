/*
 * Checks the printers file from both ends: the JSON text built for it, the saving of that text
 * under a path, and its reading back, whole or in pieces. The saving tests compare the file with
 * printersJSON, whose exact form is pinned by tests of its own, and the piecewise reader is held
 * to the results of decodePrinters. Table tests trace the case at hand, so a failure names it. The
 * size tests derive their inputs from maxPrinterRecordSize and maxPrintersFileSize and so move
 * with those limits.
 */
#include "support/handoff/printers_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include <fmt/format.h>

#include "support/handoff/handoff_test_support.hpp"
#include "support/handoff/printer_json.hpp"

namespace handoff {
namespace {

using testing::HandOffFiles;
using testing::NoFileMayGrow;
using testing::Planted;
using testing::plantedAt;
using testing::readFile;
using testing::withPath;
using testing::writeFile;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(JsonString, EscapesExactlyAsThePrintersFileRequires) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // In the raw strings a backslash stands for itself, so they show the output byte for byte. The
  // characters <, > and & and the separators U+2028 and U+2029 must be escaped although JSON
  // allows them bare, while 0x7F and the separators' neighbours U+2027 and U+202A must pass
  // unchanged, which pins the edges of the escaped ranges.
  const Case cases[] = {
      {"", R"("")"},
      {"Front Desk", R"("Front Desk")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x1b\x1f", R"("\u0001\u001b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<b> & </b>", R"("\u003cb\u003e \u0026 \u003c/b\u003e")"},
      {"line\u2028para\u2029end", R"("line\u2028para\u2029end")"},
      {"Caf\u00e9 \u65e5\u672c \U0001F600 \uFFFD \u2027\u202A", "\"Caf\u00e9 \u65e5\u672c \U0001F600 \uFFFD \u2027\u202A\""},
      // Each byte outside valid UTF-8 becomes one replacement escape.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xff", R"("\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},             // overlong "/"
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},   // overlong, three bytes
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},   // surrogate half
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"x\xe2\x82", R"("x\ufffd\ufffd")"},          // cut short at the end
      {"\xe2\x82" "b", R"("\ufffd\ufffdb")"},          // cut short before ASCII
      {"\xc3" "\xa9\xa9", R"("é\ufffd")"},            // one valid, one stray
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(jsonString(c.text), c.expected);
  }
}

// An empty list is written as null, not as []. The reading side has to accept both, which
// DecodesTheSavedRecords checks.
TEST(PrintersJSON, IsNullForAnEmptyList) { EXPECT_EQ(printersJSON({}), "null"); }

// The second record shows that empty fields are still written with their keys, and that only the
// records before the last are followed by a comma. The text ends at the bracket, without a
// newline.
TEST(PrintersJSON, IndentsEveryRecordWithItsFourKeysInOrder) {
  const std::vector<PrinterJSON> printers = {
      {"Front Desk", "Level 2", "none", "https://A:9164"},
      {"Lab", "", "", "http://B:9163"},
  };
  EXPECT_EQ(printersJSON(printers),
            "[\n"
            "  {\n"
            "    \"name\": \"Front Desk\",\n"
            "    \"description\": \"Level 2\",\n"
            "    \"authMode\": \"none\",\n"
            "    \"serverURL\": \"https://A:9164\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Lab\",\n"
            "    \"description\": \"\",\n"
            "    \"authMode\": \"\",\n"
            "    \"serverURL\": \"http://B:9163\"\n"
            "  }\n"
            "]");
}

// Zeta stands before alpha here, so a writer that sorted by name would fail.
TEST_F(HandOffFiles, PrintersFileHoldsTheListInItsOwnOrder) {
  const std::vector<PrinterJSON> printers = {
      {"Zeta", "a <b> & \"c\"", "basic", "https://A:9164"},
      {"alpha", "line\nbreak", "", "http://B:9163"},
  };
  const auto path = dir.path() / "printers.json";
  const auto saved = savePrinterData(printers, path);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(readFile(path), printersJSON(printers));
  EXPECT_EQ(modeOf(path), 0644u);

  // The second save goes to the same path, so it also shows that a save replaces the earlier
  // content entirely instead of adding to it.
  ASSERT_TRUE(savePrinterData({}, path).has_value());
  EXPECT_EQ(readFile(path), "null");
}

// The fetch run hands over one list per reply: the file is the file of the
// lists joined, whichever of them are empty.
TEST_F(HandOffFiles, PrintersFileOfSeveralListsIsTheFileOfTheirListsJoined) {
  const std::vector<PrinterJSON> records = {
      {"Zeta", "a <b>", "basic", "https://A:9164"},
      {"alpha", "line\nbreak", "", "http://B:9163"},
      {"Lab", "", "user", "http://B:9163"},
  };
  const std::vector<PrinterView> views = viewsOf(records);
  // The spans in the cases below point into views and copy nothing, so views has to outlive them.
  const std::span<const PrinterView> all(views);
  struct Case {
    std::string name;
    std::vector<std::span<const PrinterView>> lists;
    std::vector<PrinterJSON> joined;
  };
  // An empty list must add neither a separator nor a record, wherever it stands. The offset 3 in
  // subspan(3, 0) equals the number of views, which is the last offset a span allows and gives an
  // empty list at the end.
  const Case cases[] = {
      {"one list", {all}, records},
      {"a list each", {all.subspan(0, 1), all.subspan(1, 1), all.subspan(2, 1)}, records},
      {"empty lists first and last", {all.subspan(0, 0), all.subspan(0, 2), all.subspan(3, 0)},
       {records[0], records[1]}},
      {"lists out of memory order", {all.subspan(2, 1), all.subspan(0, 2)}, {records[2], records[0], records[1]}},
      {"only empty lists", {all.subspan(0, 0), all.subspan(3, 0)}, {}},
      {"no lists", {}, {}},
  };
  const auto path = dir.path() / "printers.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving takes two steps here: the first hands back a file, and the second puts that file at
    // the path. The path is the same for each case, so each one replaces the result of the case
    // before.
    auto file = writePrinterData(c.lists, path);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_TRUE(placePrinterData(*file, path).has_value());
    EXPECT_EQ(readFile(path), printersJSON(c.joined));
  }
}

TEST_F(HandOffFiles, PrintersFileFailuresNameThePathAndTheCauseAndLeaveThePathAlone) {
  // A directory at the target path makes the replacing step fail, whereas the second case fails
  // earlier, while the data is being written. The two messages name those different steps.
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const auto path = dir.path() / "printers.json";
  writeFile(path, "earlier");

  struct Case {
    std::string path;
    bool limitFileSize;
    std::string expected;
  };
  const Case cases[] = {
      {folder.string(), false,
       "failed to write JSON data to file " + folder.string() + ": replace " + folder.string() + ": is a directory"},
      {path.string(), true,
       "failed to write JSON data to file " + path.string() + ": write " + path.string() + ": file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errors::Status saved;
    {
      // The guard exists only for the case that asks for it and is destroyed at the end of this
      // block, before the result is checked, so it spans the save and nothing after it.
      std::optional<NoFileMayGrow> noGrowth;
      if (c.limitFileSize) noGrowth.emplace();
      saved = savePrinterData({{"A", "B", "", ""}}, c.path);
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), c.expected);
  }
  EXPECT_EQ(readFile(path), "earlier");
  // A failed save may leave no half-written file beside the target: after both failures the folder
  // holds just the two entries made at the start.
  EXPECT_EQ(entries(), (std::set<std::string>{"folder", "printers.json"}));
}

class PrintersFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir{testsupport::TempDir::Access::Everyone};
  // This has to stay below dir: members are initialised in the order they are declared, and this
  // one reads dir.
  std::string path = (dir.path() / "printers.json").string();
};

TEST_F(PrintersFile, DecodesTheSavedRecords) {
  struct Case {
    std::string label;
    std::string content;
    std::vector<PrinterJSON> printers;
  };
  // The last case matches keys without regard to letter case, so "NAME" fills the name and
  // "serverurl" the server URL. Its two records each leave out different keys, which shows that a
  // missing key gives an empty string and takes nothing over from the record before.
  const Case cases[] = {
      {"as the fetch run writes it",
       "[\n  {\n    \"name\": \"Lab\",\n    \"description\": \"Basement\",\n    \"authMode\": \"standalone-none\",\n"
       "    \"serverURL\": \"https://192.0.2.10:9164\"\n  }\n]",
       {{"Lab", "Basement", "standalone-none", "https://192.0.2.10:9164"}}},
      {"null", "null", {}},
      {"empty list", "[]", {}},
      {"keys in any case, unknown keys ignored, missing keys empty",
       R"([{"NAME":"Lab","AuthMode":"user","extra":1},{"serverurl":"http://h"}])",
       {{"Lab", "", "user", ""}, {"", "", "", "http://h"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(path, c.content);
    auto printers = getAllPrinters(path);
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, c.printers);
  }
}

TEST_F(PrintersFile, ReportsAFileThatCannotBeReadOrDecoded) {
  // Nothing has been written to the fresh folder yet, so this read fails at the open. It has to
  // come before the loops below, which put things at the path.
  auto missing = getAllPrinters(path);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "failed to read file " + path + ": open " + path + ": no such file or directory");

  const std::string record = R"([{"name":"Lab"}])";
  for (const Planted& planted : plantedAt(maxPrintersFileSize, record)) {
    SCOPED_TRACE(planted.label);
    // What the previous round planted need not be a regular file, so it is removed whatever it is.
    // On the first round there is nothing to remove, which remove_all does not count as an error.
    std::filesystem::remove_all(path);
    planted.plant(path);
    auto printers = getAllPrinters(path);
    // An empty cause marks something that has to be read successfully, and then it holds the one
    // record passed to plantedAt.
    if (planted.cause.empty()) {
      ASSERT_TRUE(printers.has_value()) << printers.error().message();
      EXPECT_EQ(*printers, (std::vector<PrinterJSON>{{"Lab", "", "", ""}}));
      continue;
    }
    ASSERT_FALSE(printers.has_value());
    EXPECT_EQ(printers.error().message(), "failed to read file " + path + ": " + withPath(planted.cause, path));
  }
  // Clears what the last round planted, so that the loop below writes a plain file of its own.
  std::filesystem::remove_all(path);

  // In turn: no text at all, a list cut short, an object where the list should be, a number as a
  // name, and a bare string. Just the start of the message is compared, as the rest is the
  // decoder's own wording.
  for (const std::string content : {"", "[{\"name\": \"Lab\"", "{\"name\": \"Lab\"}", "[{\"name\": 7}]", "\"Lab\""}) {
    SCOPED_TRACE(content);
    writeFile(path, content);
    auto printers = getAllPrinters(path);
    ASSERT_FALSE(printers.has_value());
    EXPECT_THAT(printers.error().message(), StartsWith("failed to unmarshal JSON data from file " + path + ": "));
  }
}

// The printers file is never larger than its readers take: a list that would
// pass the limit is refused, with the file and the limit named, and the
// earlier file stays.
TEST_F(HandOffFiles, PrintersFileKeepsToTheLimitItsReadersShare) {
  const auto path = dir.path() / "printers.json";
  writeFile(path, "earlier");
  // Around its description a record named Lab takes 87 bytes of braces, keys, quotes and
  // indentation, so leaving 100 keeps it just under the record limit. The refusal below therefore
  // comes from the file's limit and not from a record's.
  const std::string nearlyRecordSized(maxPrinterRecordSize - 100, 'd');
  const std::vector<PrinterJSON> printers(maxPrintersFileSize / maxPrinterRecordSize + 1,
                                          {"Lab", nearlyRecordSized, "", ""});
  const errors::Status saved = savePrinterData(printers, path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), fmt::format("failed to write JSON data to file {}: the printers file would hold "
                                                 "more than its limit of {} bytes",
                                                 path.string(), maxPrintersFileSize));
  EXPECT_EQ(readFile(path), "earlier");
  EXPECT_EQ(entries(), std::set<std::string>{"printers.json"});

  // What it writes, it reads back: a file at its limit, of records at
  // theirs.
  std::vector<PrinterJSON> largest(maxPrintersFileSize / maxPrinterRecordSize - 1, {"Lab", nearlyRecordSized, "", ""});
  // With this one the list has maxPrintersFileSize / maxPrinterRecordSize records, each smaller
  // than the record limit even with its separator, so the whole stays within the file limit.
  largest.push_back({"Annex", std::string(maxPrinterRecordSize - 200, 'd'), "", ""});
  ASSERT_TRUE(savePrinterData(largest, path).has_value());
  // Guards the test itself: if the records came out much smaller than intended, the round trip
  // below would no longer say anything about a file near its limit.
  EXPECT_GT(std::filesystem::file_size(path), maxPrintersFileSize - 2 * maxPrinterRecordSize);
  const auto read = getAllPrinters(path);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, largest);
}

// A record larger than readers hold at once is refused by the printer's
// name, as a list too large for the file is, and the earlier file stays.
TEST_F(HandOffFiles, PrintersFileKeepsEachRecordToTheLimitItsReadersShare) {
  const auto path = dir.path() / "printers.json";
  writeFile(path, "earlier");
  // Every byte of this description is escaped as six.
  const std::vector<PrinterJSON> printers = {{"Lab", "", "", ""},
                                             {"Annex\n", std::string(maxPrinterRecordSize / 6, '\x01'), "", ""}};
  // The first record is fine, yet nothing of the list is saved. The second one's description is
  // only about a sixth of the limit in memory, so the refusal shows that the limit counts the
  // escaped text.
  const errors::Status saved = savePrinterData(printers, path);
  ASSERT_FALSE(saved.has_value());
  // The line break in the printer's name appears escaped, which keeps the message on one line.
  EXPECT_EQ(saved.error().message(),
            fmt::format("failed to write JSON data to file {}: the printers file's record of printer \"Annex\\n\" "
                        "would be larger than its limit of {} bytes",
                        path.string(), maxPrinterRecordSize));
  EXPECT_EQ(readFile(path), "earlier");
}

// The reader goes record by record and holds one record's text at a time;
// whatever pieces the text comes in, it takes and gives what the reader of
// a whole text does.
TEST(PrintersFileReader, ReadsAsTheWholeTextReaderInPiecesOfAnySize) {
  struct Case {
    std::string label;
    std::string content;
    std::optional<std::vector<PrinterJSON>> printers;  // nothing: refused
  };
  const std::vector<PrinterJSON> lab = {{"Lab", "", "", ""}};
  // The bracket cases matter because PrintersFileReader counts depth without matching kinds. In
  // "[{]}]" the first "]" brings the depth back to 0, the "}" is kept as text and the last "]"
  // ends the record "{]}", which the decoder then refuses.
  const Case cases[] = {
      {"as written", printersJSON({{"Lab", "B, [1]", "user", "http://h"}, {"An\"nex", "}", "", ""}}),
       std::vector<PrinterJSON>{{"Lab", "B, [1]", "user", "http://h"}, {"An\"nex", "}", "", ""}}},
      {"null", " null\n", std::vector<PrinterJSON>{}},
      {"empty list", "[ ]", std::vector<PrinterJSON>{}},
      {"byte order mark", "\xEF\xBB\xBF[{\"name\":\"Lab\"}]", lab},
      {"byte order mark before null", "\xEF\xBB\xBFnull", std::vector<PrinterJSON>{}},
      {"byte order mark after a space", " \xEF\xBB\xBF[]", std::nullopt},
      {"brackets, commas and escapes in strings", R"([{"name":"a\"],[{","x":"\\"}, {"name":"b"}])",
       std::vector<PrinterJSON>{{"a\"],[{", "", "", ""}, {"b", "", "", ""}}},
      {"unknown keys holding lists", R"([{"x":[1,[2,{}]],"name":"Lab"}])", lab},
      {"a null record", "[null]", std::vector<PrinterJSON>{{}}},
      {"a NUL byte after the list ends the text", std::string("[{\"name\":\"Lab\"}]\0junk", 19), lab},
      {"a NUL byte inside the list", std::string("[{}\0]", 5), std::nullopt},
      {"a comma before the end", "[{},]", std::nullopt},
      {"a comma at the start", "[,{}]", std::nullopt},
      {"two records without a comma", "[{} {}]", std::nullopt},
      {"text after the list", "[{}] x", std::nullopt},
      {"a second list", "[][]", std::nullopt},
      {"a list that does not end", "[{}", std::nullopt},
      {"a record that does not end", R"([{"name":"Lab)", std::nullopt},
      {"mismatched brackets", "[{]}]", std::nullopt},
      {"a number in the list", "[1]", std::nullopt},
      {"a key of another type", R"([{"name":7}])", std::nullopt},
      {"an object", R"({"name":"Lab"})", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Pieces of 1 put a boundary between any two bytes, inside escapes and the byte order mark
    // too. A size one past the content's length feeds it all at once. Empty content is never fed,
    // so finish alone has to refuse it.
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, c.content.size() + 1}) {
      SCOPED_TRACE(c.label + ", pieces of " + std::to_string(pieceSize));
      std::vector<PrinterJSON> visited;
      PrintersFileReader reader("printers.json", [&](PrinterJSON&& printer) { visited.push_back(printer); });
      errors::Status read;
      for (std::size_t at = 0; read && at < c.content.size(); at += pieceSize) {
        read = reader.feed(std::string_view(c.content).substr(at, pieceSize));
      }
      if (read) read = reader.finish();
      const auto whole = decodePrinters(c.content);
      // Holds the table to the whole-text reader as well, so an expectation that fits only the
      // piecewise reader fails here.
      EXPECT_EQ(whole.has_value(), c.printers.has_value());
      if (!c.printers) {
        // What was visited is not compared, since records before the fault may already have been
        // handed over: "[{},]" gives its first record at the comma and fails only at the bracket.
        EXPECT_FALSE(read.has_value());
        continue;
      }
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(visited, *c.printers);
    }
  }
}

TEST(PrintersFileReader, HandsOverEachRecordAsSoonAsItIsRead) {
  std::vector<std::string> visited;
  PrintersFileReader reader("printers.json", [&](PrinterJSON&& printer) { visited.push_back(printer.Name); });
  // The piece stops inside a string of the second record. Lab is handed over at the comma that
  // ends it, and the reader has to remember across calls that it is within a string.
  ASSERT_TRUE(reader.feed(R"([{"name":"Lab"},{"name":"An)").has_value());
  EXPECT_THAT(visited, ElementsAre("Lab"));
  ASSERT_TRUE(reader.feed(R"(nex"}])").has_value());
  // The closing bracket ends the last record, so Annex arrives before finish is called. What
  // finish adds is the check that the list was complete.
  EXPECT_THAT(visited, ElementsAre("Lab", "Annex"));
  ASSERT_TRUE(reader.finish().has_value());
}

TEST(PrintersFileReader, RefusesARecordOrAFileLargerThanItsLimit) {
  struct Case {
    std::string label;
    // The length of the record's text with its braces. It must be at least 8, the length of the
    // empty {"x":""}, because the loop subtracts that from an unsigned number.
    std::size_t recordBytes;
    std::size_t records;
    std::string error;
  };
  // The first two cases are one byte apart and fix the limit as inclusive. In the third each
  // record is half the record limit, so only their sum can be refused.
  const Case cases[] = {
      {"a record at its limit", maxPrinterRecordSize, 1, ""},
      {"a record past its limit", maxPrinterRecordSize + 1, 1,
       fmt::format("failed to read file printers.json: a record is larger than its limit of {} bytes",
                   maxPrinterRecordSize)},
      {"a file past its limit", maxPrinterRecordSize / 2, maxPrintersFileSize / (maxPrinterRecordSize / 2) + 1,
       fmt::format("failed to read file printers.json: printers.json is larger than {} bytes", maxPrintersFileSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // {"x":"ddd…"} of recordBytes bytes.
    const std::string record = "{\"x\":\"" + std::string(c.recordBytes - 8, 'd') + "\"}";
    std::size_t visited = 0;
    PrintersFileReader reader("printers.json", [&](PrinterJSON&&) { ++visited; });
    errors::Status read = reader.feed("[");
    // The comma goes in front of each record but the first, so the list stays well formed and a
    // refusal can only be about size. The loop stops at the first failed feed, which keeps that
    // error for the comparison below.
    for (std::size_t i = 0; read && i < c.records; ++i) read = reader.feed((i == 0 ? "" : ",") + record);
    if (read) read = reader.feed("]");
    if (read) read = reader.finish();
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(visited, c.records);
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
  }
}

}  // namespace
}  // namespace handoff
