/*
 * Feeds the host rules made-up environments, configuration text and folder facts, so it needs
 * neither root nor a CUPS installation. Expected results are exact, including the order of the
 * environment and the full error messages, so a change of wording in the rules must be made here
 * as well.
 */
#include "launcher/host_rules.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(RootsEnvironment, KeepsTheLanguageAndTheTerminalAndSetsTheSystemsSearchPath) {
  // LANGX, XLC_ALL and TERMINAL only resemble kept names: they catch a match by prefix or by
  // substring where the rule wants a whole name, or LC_ at the very start.
  const std::vector<std::string> callers = {
      "LANG=de_DE.UTF-8", "LANGUAGE=de", "LC_ALL=C", "LC_MESSAGES=de_DE.UTF-8", "TERM=xterm", "TZ=Europe/Berlin",
      "PATH=/home/user/bin:/usr/bin", "HOME=/home/user", "DISPLAY=:0", "SSL_CERT_FILE=/home/user/ca.pem",
      "https_proxy=http://127.0.0.1:9", "BASH_FUNC_mktemp%%=() { :; }", "LANGX=1", "XLC_ALL=1", "TERMINAL=x",
      "CUPS_SERVER=evil:631"};
  EXPECT_THAT(hostrules::rootsEnvironment(callers),
              ::testing::ElementsAre("LANG=de_DE.UTF-8", "LANGUAGE=de", "LC_ALL=C", "LC_MESSAGES=de_DE.UTF-8",
                                     "TERM=xterm", "TZ=Europe/Berlin",
                                     "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
}

TEST(MayAdministerCups, RootOrAMemberOfLpadminOrOfASystemGroup) {
  // Covers the keyword in mixed case, a tab and double blanks between words, leading blanks, a
  // comment, and a longer keyword that merely starts with SystemGroup.
  const std::string conf =
      "# SystemGroup commented\n"
      "LogFilePerm 0640\n"
      "systemGROUP  sys\troot wheel\n"
      "   SystemGroup printadmin\n"
      "SystemGroupX other\n";
  struct Case {
    const char* what;
    uid_t euid;
    std::vector<std::string> groups;
    std::optional<std::string> conf;
    bool may;
  };
  // The user IDs are 0 or 1000, so that group rows cannot pass through the root shortcut. Only the
  // keyword ignores case: "Wheel" does not match the "wheel" that the file names. Without the
  // file, lpadmin alone still counts.
  const Case cases[] = {
      {"root without groups", 0, {}, std::nullopt, true},
      {"lpadmin without a file", 1000, {"users", "lpadmin"}, std::nullopt, true},
      {"lpadmin with a file that names others", 1000, {"lpadmin"}, conf, true},
      {"a group after blanks and a tab", 1000, {"wheel"}, conf, true},
      {"a line that starts with blanks", 1000, {"printadmin"}, conf, true},
      {"a commented group", 1000, {"commented"}, conf, false},
      {"a longer keyword", 1000, {"other"}, conf, false},
      {"no group of them", 1000, {"users", "audio"}, conf, false},
      {"a name differs in case", 1000, {"LPADMIN", "Wheel"}, conf, false},
      {"no file, no lpadmin", 1000, {"wheel"}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hostrules::mayAdministerCups(c.euid, c.groups, c.conf), c.may);
  }
}

TEST(CheckRootsLogFolder, TakesOnlyARealFolderOfRootsThatOnlyRootMayChange) {
  struct Case {
    const char* what;
    hostrules::FolderFacts folder;
    const char* problem;  // the message's end; nullptr: accepted
  };
  // The fields are link, directory, owner and mode. The permission bits of the link row, 0777,
  // play no part, since the kind is checked before owner and mode. 01755 has no write bit for
  // group or others and passes, whereas 01777 fails in spite of its sticky bit.
  const Case cases[] = {
      {"root's 0755 folder", {false, true, 0, S_IFDIR | 0755}, nullptr},
      {"root's 0700 folder", {false, true, 0, S_IFDIR | 0700}, nullptr},
      {"sticky but not writable by others", {false, true, 0, S_IFDIR | 01755}, nullptr},
      {"a link to a folder", {true, false, 0, S_IFLNK | 0777}, " is not a folder (a link or a file is in its place); remove it"},
      {"a file", {false, false, 0, S_IFREG | 0644}, " is not a folder (a link or a file is in its place); remove it"},
      {"a user's folder", {false, true, 1000, S_IFDIR | 0755}, " is not root's own folder that only root may change; remove it"},
      {"group writable", {false, true, 0, S_IFDIR | 0775}, " is not root's own folder that only root may change; remove it"},
      {"others writable", {false, true, 0, S_IFDIR | 01777}, " is not root's own folder that only root may change; remove it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const errors::Status checked = hostrules::checkRootsLogFolder(c.folder);
    // An assertion rather than an expectation: if a folder were refused unexpectedly, c.problem
    // would be null, and appending it to the string below would be undefined.
    ASSERT_EQ(checked.has_value(), c.problem == nullptr);
    if (!checked) {
      EXPECT_EQ(checked.error().message(), std::string(hostrules::rootsLogRoot) + c.problem);
    }
  }
}

}  // namespace
