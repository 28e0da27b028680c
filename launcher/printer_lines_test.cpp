// printer-lines as the launcher runs it: the names file's text in, the
// picker's lines out; chosen lines in, the picker's selection file out.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"

namespace {

const std::string program = VANTROSA_BINARY_DIR "/bin/printer-lines";

struct Finished {
  process::Exit exit;
  std::string out;
  std::string err;
};

Finished run(const std::vector<std::string>& args, const std::string& input) {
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

struct Case {
  const char* what;
  std::string input;
  std::string output;
};

TEST(PrinterLines, ListsTheLinesThePickerLists) {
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
    const Finished finished = run({}, c.input);
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
  }
}

TEST(PrinterLines, WritesAChoiceAsThePickersOK) {
  const Case cases[] = {
      {"each line once, in order, no final line feed", "Lab [B]\nAnnex [C]\nLab [B]\n", "Annex [C]\nLab [B]"},
      {"bytes order: capitals first", "a [1]\nZ [2]\n", "Z [2]\na [1]"},
      {"ordered by the composed form", "\u00e9 [1]\nf [2]\n", "f [2]\n\u00e9 [1]"},
      {"one line in two forms: the first is written", "e\u0301 [1]\n\u00e9 [1]\n", "e\u0301 [1]"},
      {"one line", "Lab [B]", "Lab [B]"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished finished = run({"--selection"}, c.input);
    EXPECT_TRUE(finished.exit.success()) << finished.err;
    EXPECT_EQ(finished.out, c.output);
  }
}

TEST(PrinterLines, RefusesTextThatIsNotUTF8AndUnknownArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--selection"}}) {
    const Finished finished = run(args, "Lab [B]\n\xff [x]\n");
    EXPECT_EQ(finished.exit.code, 1);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "printer-lines: the text is not valid UTF-8\n");
  }
  const Finished finished = run({"--all"}, "");
  EXPECT_EQ(finished.exit.code, 64);
  EXPECT_EQ(finished.err, "usage: printer-lines [--selection]\n");
}

}  // namespace
