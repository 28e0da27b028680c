// The steps' hand-off files as the launcher handles them at their fixed
// paths: the test runs in a private /tmp.

#include "launcher/real_steps.hpp"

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

namespace {

namespace fs = std::filesystem;
using client::testing::readFile;
using client::testing::writeFile;

// Starts each test with both hand-off paths clear and an empty folder as the current one, because
// the steps leave their records there under relative names.
class Steps : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and skips the test body, so nothing is deleted from a shared
    // /tmp.
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run it through scripts/with-private-tmp (ctest does)";
    for (const char* path : {handoff::printerNamesPath, handoff::selectedPrinterNamesPath}) fs::remove_all(path);
    work_ = fs::temp_directory_path() / "work";
    fs::remove_all(work_);
    fs::create_directory(work_);
    // Needed for every test although the path stays the same: the folder the process stood in
    // after the previous test has just been removed.
    fs::current_path(work_);
  }

  launcher::RealSteps steps_{"/nonexistent"};
  fs::path work_;
};

TEST_F(Steps, RefuseANamesFileThePickerRefuses) {
  struct Refused {
    const char* what;
    // Returns void because ASSERT_EQ needs that. A failed one leaves the lambda, not the test.
    std::function<void()> plant;
  };
  const Refused cases[] = {
      {"missing", [] {}},
      {"not UTF-8", [] { writeFile(handoff::printerNamesPath, "Lab [B]\n\xff [x]\n"); }},
      {"a link", [] { fs::create_symlink("/etc/hostname", handoff::printerNamesPath); }},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo(handoff::printerNamesPath, 0666), 0); }},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(handoff::printerNamesPath);
    // The record goes too, so that the search below cannot find the message of an earlier case.
    fs::remove(work_ / "client-output.txt");
    c.plant();
    const auto lines = steps_.listedLines();
    ASSERT_FALSE(lines.has_value());
    // The message must name the file, since a person sees it without knowing which path was read.
    EXPECT_NE(lines.error().message().find(handoff::printerNamesPath), std::string::npos) << lines.error().message();
    // The reason is in the record the message points at.
    EXPECT_NE(readFile(work_ / "client-output.txt").find(lines.error().message()), std::string::npos);
  }
}

TEST_F(Steps, ListTheNamesFileAndKeepTheListingForAPerson) {
  // One line ends in CR LF and the other holds a raw escape byte. The returned lines lose the CR
  // but keep the byte; in the file for a person it becomes the four characters \x1b, so showing
  // the file does not send it to a terminal.
  writeFile(handoff::printerNamesPath, "Lab [B]\r\nAnnex\x1b [C]\n");
  const auto lines = steps_.listedLines();
  ASSERT_TRUE(lines.has_value()) << lines.error().message();
  EXPECT_EQ(*lines, (std::vector<std::string>{"Lab [B]", "Annex\x1b [C]"}));
  EXPECT_EQ(readFile(work_ / "printer-lines.txt"), "Lab [B]\nAnnex\\x1b [C]\n");
}

// Whatever stands at the path is replaced by a new file, never written
// through; the choice is read back as the install run reads it.
TEST_F(Steps, ReplaceALinkAtTheSelectionPath) {
  const std::string target = "/tmp/precious";
  writeFile(target, "precious");
  fs::create_symlink(target, handoff::selectedPrinterNamesPath);
  const errors::Status written = steps_.writeSelection("Front Desk (Colour) [Level 2]");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(readFile(target), "precious");
  EXPECT_FALSE(fs::is_symlink(handoff::selectedPrinterNamesPath));
  // Reading back with the install run's function shows that both sides agree on the format: the
  // last bracketed group is dropped, and the parentheses stay part of the name.
  const auto names = handoff::getSelectedPrinters(handoff::selectedPrinterNamesPath);
  ASSERT_TRUE(names.has_value()) << names.error().message();
  EXPECT_EQ(*names, std::vector<std::string>{"Front Desk (Colour)"});
  EXPECT_EQ(readFile(work_ / "selection.txt"), "Front Desk (Colour) [Level 2]");
}

TEST_F(Steps, TakeAnAnswerOnlyFromTheUsersOwnRegularFile) {
  const std::string path = "/tmp/answer";
  struct Planted {
    const char* what;
    std::function<void()> plant;
    bool accepted;
  };
  // Each refused file differs from the accepted one in one respect. The hard link, for example, is
  // a regular file with the right owner but has a link count of two. Giving a file to user 65534
  // needs root; without it the file stays the user's own, is accepted, and the case fails.
  const Planted cases[] = {
      {"the user's own file", [&] { writeFile(path, "A [1]"); }, true},
      {"another user's file", [&] {
         writeFile(path, "A [1]");
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, false},
      {"a link to the user's own file", [&] {
         writeFile(path + ".target", "A [1]");
         fs::create_symlink(path + ".target", path);
       }, false},
      {"a second link of a file", [&] {
         writeFile(path + ".target", "A [1]");
         fs::create_hard_link(path + ".target", path);
       }, false},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {"a file over the selection file's limit", [&] {
         writeFile(path, "");
         fs::resize_file(path, handoff::maxSelectionFileSize + 1);
       }, false},
      {"nothing", [] {}, false},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path);
    // The link cases leave this second file behind, and removing `path` takes away the link alone.
    fs::remove_all(path + ".target");
    c.plant();
    const errors::Status own = steps_.checkOwnAnswer(path);
    // Compares both ways, so that a refusal of the user's own file fails the test as much as an
    // accepted pipe does.
    EXPECT_EQ(own.has_value(), c.accepted);
    if (!own) {
      EXPECT_NE(own.error().message().find(path), std::string::npos) << own.error().message();
    }
  }
}

}  // namespace
