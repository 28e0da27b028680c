#include "support/handoff/file_access.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "support/handoff/handoff_test_support.hpp"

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

TEST(MayReplace, InAStickyFolderOnlyTheOwnersAndRootMay) {
  struct Case {
    uid_t self;
    uid_t entryOwner;
    uid_t folderOwner;
    bool sticky;
    bool expected;
  };
  const Case cases[] = {
      {1000, 65534, 0, true, false},    // another user's file in /tmp
      {1000, 1000, 0, true, true},      // the user's own file
      {0, 65534, 0, true, true},        // root replaces anyone's
      {1000, 65534, 1000, true, true},  // the user's own sticky folder
      {1000, 65534, 0, false, true},    // no sticky bit: write access decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.self << " " << c.entryOwner << " " << c.folderOwner << " " << c.sticky);
    EXPECT_EQ(mayReplace(c.self, c.entryOwner, c.folderOwner, c.sticky), c.expected);
  }
}

TEST(JudgeReadable, TakesOnlyASingleRegularFileOfTheUserOrRootWithinTheLimit) {
  struct Case {
    const char* what;
    FileFacts facts;
    ReadRule rule;
    ReadVerdict verdict;
  };
  const ReadRule user{.user = 1000, .rootMayOwn = true, .maxBytes = 100};
  const ReadRule userOnly{.user = 1000, .rootMayOwn = false, .maxBytes = 100};
  const Case cases[] = {
      {"the user's file", {true, 1, 1000, 100}, user, ReadVerdict::Readable},
      {"root's file", {true, 1, 0, 0}, user, ReadVerdict::Readable},
      {"root's file where only the user's counts", {true, 1, 0, 0}, userOnly, ReadVerdict::ForeignOwner},
      {"another user's file", {true, 1, 65534, 10}, user, ReadVerdict::ForeignOwner},
      {"one byte over the limit", {true, 1, 1000, 101}, user, ReadVerdict::TooLarge},
      {"a second link", {true, 2, 1000, 10}, user, ReadVerdict::HardLinked},
      {"not a regular file", {false, 1, 1000, 0}, user, ReadVerdict::NotRegular},
      {"root acting for root", {true, 1, 0, 10}, {.user = 0, .rootMayOwn = false, .maxBytes = 100},
       ReadVerdict::Readable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(judgeReadable(c.facts, c.rule), c.verdict);
  }
}

// The decision is made on the open file, and says which file and why.
TEST_F(HandOffFiles, OpenHandoffFileOpensOnlyWhatTheRuleTakes) {
  ASSERT_EQ(geteuid(), 0u) << "plays two users";
  const std::string path = (dir.path() / "handoff").string();
  const ReadRule rule{.user = 4242, .rootMayOwn = true, .maxBytes = 10};
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string error;  // empty: opened; PATH stands for the path
  };
  const Case cases[] = {
      {"the user's file", [&] {
         writeFile(path, "mine");
         ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
       }, ""},
      {"root's file", [&] { writeFile(path, "root's"); }, ""},
      {"another user's file", [&] {
         writeFile(path, "theirs");
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
       }, "PATH belongs to nobody (uid 65534), not to uid 4242 nor to root"},
      {"a symbolic link", [&] { std::filesystem::create_symlink("/etc/hostname", path); },
       "PATH is a symbolic link, not a regular file"},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }, "PATH is not a regular file"},
      {"a folder", [&] { std::filesystem::create_directory(path); }, "PATH is not a regular file"},
      {"a second link", [&] {
         writeFile(path + ".other", "other");
         std::filesystem::create_hard_link(path + ".other", path);
       }, "PATH has 2 links; a hand-off file has one"},
      {"over the limit", [&] { writeFile(path, "eleven byte"); }, "PATH is larger than 10 bytes"},
      {"missing", [] {}, "open PATH: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + ".other");
    c.plant();
    const errors::Result<fileio::UniqueFd> file = openHandoffFile(path, rule);
    if (c.error.empty()) {
      EXPECT_TRUE(file.has_value()) << file.error().message();
    } else {
      ASSERT_FALSE(file.has_value());
      EXPECT_EQ(file.error().message(), withPath(c.error, path));
    }
  }
}

}  // namespace
}  // namespace handoff
