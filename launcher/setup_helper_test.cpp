// setup-helper's hand-off subcommands as the launcher runs them. The fixed paths are the test's
// own: it runs in a private /tmp.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/test_standins.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/selection_file.hpp"
#include "support/process/process.hpp"
#include "tests/cups/cups_scheduler.hpp"

namespace {

using namespace std::string_literals;
using client::testing::readFile;
using client::testing::writeFile;

const std::string program = VANTROSA_BINARY_DIR "/bin/setup-helper";

struct Finished {
  process::Exit exit;
  std::string out;
  std::string err;
};

Finished run(const std::vector<std::string>& args, const std::string& input = "") {
  Finished finished;
  process::Command command{.argv = {program}};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.in = process::DataInput{input};
  command.out = process::captureInto(finished.out);
  command.err = process::captureInto(finished.err);
  auto exit = process::run(command);
  EXPECT_TRUE(exit.has_value()) << exit.error().message();
  if (exit) finished.exit = *exit;
  return finished;
}

class VantrosaHandoff : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {handoff::printerNamesPath, handoff::selectedPrinterNamesPath}) {
      std::filesystem::remove_all(path);
    }
  }
};

struct Case {
  const char* what;
  std::string input;
  std::string output;
};

TEST_F(VantrosaHandoff, PrintsTheFixedPathsEachEndedByANul) {
  const Finished finished = run({"paths"});
  EXPECT_TRUE(finished.exit.success()) << finished.err;
  EXPECT_EQ(finished.out, handoff::printerNamesPath + "\0"s + handoff::printerDataPath + "\0"s +
                              handoff::selectedPrinterNamesPath + "\0"s + handoff::doneFlagPath + "\0"s);
}

TEST_F(VantrosaHandoff, ListsTheLinesThePickerListsFromTheNamesFile) {
  const Case cases[] = {
      {"file order, not sorted", "Lab [B]\nAnnex [C]\n", "Lab [B]\nAnnex [C]\n"},
      {"no final line feed", "Lab [B]", "Lab [B]\n"},
      {"CR LF", "A [1]\r\nB [2]\r\n", "A [1]\nB [2]\n"},
      {"every line break", "A\u2028B\u2029C\u0085D\vE\fF\rG", "A\nB\nC\nD\nE\nF\nG\n"},
      {"blank pieces left out", " \t\n\u00a0\u3000\n\nX [y]\n\n", "X [y]\n"},
      {"duplicates kept", "L [x]\nL [x]\n", "L [x]\nL [x]\n"},
      {"untrimmed", "  L [x] \n", "  L [x] \n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(handoff::printerNamesPath, c.input);
    const Finished finished = run({"lines"});
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
  }
}

// What --list shows a person: a printer's text cannot forge a line of it.
TEST_F(VantrosaHandoff, ShowsLinesWithTheirControlCharactersEscaped) {
  const Case cases[] = {
      {"plain lines", "Lab [Basement]\nB\xc3\xbcro [2. OG]\n", "Lab [Basement]\nB\xc3\xbcro [2. OG]\n"},
      {"a carriage return and an escape sequence", "Lab\r [x\x1b[2J]\n", "Lab\\r [x\\x1b[2J]\n"},
      {"line and paragraph separators", "A\xe2\x80\xa8" "B [\xe2\x80\xa9]\n", "A\\u2028B [\\u2029]\n"},
      {"a last line without a line feed", "Lab\tx", "Lab\\tx\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished finished = run({"show-lines"}, c.input);
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
  }
}

TEST_F(VantrosaHandoff, RefusesANamesFileThePickerRefuses) {
  struct Refused {
    const char* what;
    std::function<void()> plant;
  };
  const Refused cases[] = {
      {"missing", [] {}},
      {"not UTF-8", [] { writeFile(handoff::printerNamesPath, "Lab [B]\n\xff [x]\n"); }},
      {"a link", [] { std::filesystem::create_symlink("/etc/hostname", handoff::printerNamesPath); }},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo(handoff::printerNamesPath, 0666), 0); }},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(handoff::printerNamesPath);
    c.plant();
    const Finished finished = run({"lines"});
    EXPECT_EQ(finished.exit.code, 1);
    EXPECT_EQ(finished.out, "");
    EXPECT_NE(finished.err.find(handoff::printerNamesPath), std::string::npos) << finished.err;
  }
}

// order-selection gives the text alone; write-selection also puts it in place.
TEST_F(VantrosaHandoff, WritesAChoiceAsThePickersOK) {
  const Case cases[] = {
      {"each line once, in order, no final line feed", "Lab [B]\nAnnex [C]\nLab [B]\n", "Annex [C]\nLab [B]"},
      {"bytes order: capitals first", "a [1]\nZ [2]\n", "Z [2]\na [1]"},
      {"ordered by the composed form", "\u00e9 [1]\nf [2]\n", "f [2]\n\u00e9 [1]"},
      {"one line in two forms: the first is written", "e\u0301 [1]\n\u00e9 [1]\n", "e\u0301 [1]"},
      {"one line", "Lab [B]", "Lab [B]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished ordered = run({"order-selection"}, c.input);
    EXPECT_TRUE(ordered.exit.success()) << ordered.err;
    EXPECT_EQ(ordered.out, c.output);
    EXPECT_FALSE(std::filesystem::exists(handoff::selectedPrinterNamesPath));

    const Finished finished = run({"write-selection"}, c.input);
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
    EXPECT_EQ(readFile(handoff::selectedPrinterNamesPath), c.output);
    std::filesystem::remove(handoff::selectedPrinterNamesPath);
  }
}

// Whatever stands at the path is replaced by a new file, never written
// through; the choice is read back as the install run reads it.
TEST_F(VantrosaHandoff, ReplacesALinkAtTheSelectionPath) {
  const std::string target = "/tmp/precious";
  writeFile(target, "precious");
  std::filesystem::create_symlink(target, handoff::selectedPrinterNamesPath);
  const Finished finished = run({"write-selection"}, "Front Desk (Colour) [Level 2]\n");
  EXPECT_TRUE(finished.exit.success()) << finished.err;
  EXPECT_EQ(readFile(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(handoff::selectedPrinterNamesPath));
  const auto names = handoff::getSelectedPrinters(handoff::selectedPrinterNamesPath);
  ASSERT_TRUE(names.has_value()) << names.error().message();
  EXPECT_EQ(*names, std::vector<std::string>{"Front Desk (Colour)"});
}

TEST_F(VantrosaHandoff, WritesLineNameAndQueueForEveryLineThatNamesAPrinter) {
  const Case cases[] = {
      {"spaces and parentheses", "Front Desk (Colour) [Level 2]\n",
       "Front Desk (Colour) [Level 2]\0Front Desk (Colour)\0Front_Desk__Colour_\0"s},
      {"the last group only", "Room [2] [Front desk]", "Room [2] [Front desk]\0Room [2]\0Room_[2]\0"s},
      {"nested group, CR LF", "Lab [Main [west]]\r\n", "Lab [Main [west]]\0Lab\0Lab\0"s},
      {"lines without a name left out", "[Front desk]\n\n   \nOffice\n", "Office\0Office\0Office\0"s},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished finished = run({"printers"}, c.input);
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
  }
}

// A printer's queue counts when the scheduler has a queue of that name; a
// name that reads as an option ("-l") is a name like any other.
TEST_F(VantrosaHandoff, SaysWhichPrintersTheSchedulerHasAQueueFor) {
  if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
  auto scheduler = cupstest::Scheduler::start();
  ASSERT_TRUE(scheduler.has_value()) << scheduler.error().message();
  auto added = process::run({.argv = {"lpadmin", "-h", (*scheduler)->server(), "-p", "Front_Desk__Colour_", "-v",
                                      "ipp://127.0.0.1:9/printers/Front", "-E"},
                             .err = process::Discard{}});
  ASSERT_TRUE(added.has_value() && added->success());

  setenv("CUPS_SERVER", (*scheduler)->server().c_str(), 1);
  const Finished listed = run({"queues"}, "Front Desk (Colour) [Level 2]\n-l [Lists]\n\nLab [Basement]\n");
  EXPECT_TRUE(listed.exit.success()) << listed.err;
  EXPECT_EQ(listed.out, "Front Desk (Colour)\0yes\0-l\0no\0Lab\0no\0"s);

  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  const Finished unreachable = run({"queues"}, "Lab [Basement]\n");
  unsetenv("CUPS_SERVER");
  EXPECT_EQ(unreachable.exit.code, 1);
  EXPECT_EQ(unreachable.out, "");
  EXPECT_TRUE(unreachable.err.starts_with("setup-helper: cannot list the print queues: ")) << unreachable.err;
}

TEST_F(VantrosaHandoff, ChecksThatAnAnswerIsTheUsersOwnRegularFile) {
  const std::string path = "/tmp/answer";
  struct Planted {
    const char* what;
    std::function<void()> plant;
    bool accepted;
  };
  const Planted cases[] = {
      {"the user's own file", [&] { writeFile(path, "A [1]"); }, true},
      {"another user's file", [&] {
         writeFile(path, "A [1]");
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, false},
      {"a link to the user's own file", [&] {
         writeFile(path + ".target", "A [1]");
         std::filesystem::create_symlink(path + ".target", path);
       }, false},
      {"a second link of a file", [&] {
         writeFile(path + ".target", "A [1]");
         std::filesystem::create_hard_link(path + ".target", path);
       }, false},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {"a file over the selection file's limit", [&] {
         writeFile(path, "");
         std::filesystem::resize_file(path, handoff::maxSelectionFileSize + 1);
       }, false},
      {"nothing", [] {}, false},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + ".target");
    c.plant();
    const Finished finished = run({"check-own", path});
    EXPECT_EQ(finished.exit.code, c.accepted ? 0 : 1) << finished.err;
    if (!c.accepted) {
      EXPECT_NE(finished.err.find(path), std::string::npos) << finished.err;
    }
  }
}

TEST_F(VantrosaHandoff, RefusesAnUnknownCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--selection"}, {"lines", "extra"}, {"check-own"}}) {
    const Finished finished = run(args);
    EXPECT_EQ(finished.exit.code, 64);
    EXPECT_EQ(finished.out, "");
  }
}

}  // namespace
