#include "client/executable_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace client {
namespace {

TEST(AbsoluteExecutablePath, MakesRelativePathsAbsoluteAgainstTheStartingDirectory) {
  struct Case {
    std::string reported;
    std::optional<std::string> startingDirectory;
    std::string expected;
  };
  const Case cases[] = {
      {"/opt/kit/client", "/elsewhere", "/opt/kit/client"},
      {"/opt/kit/client", std::nullopt, "/opt/kit/client"},
      {"./client", "/opt/kit", "/opt/kit/client"},
      {"client", "/opt/kit", "/opt/kit/client"},
      {"bin/client", "/opt/kit", "/opt/kit/bin/client"},
      {"../kit/client", "/opt/other", "/opt/other/../kit/client"},
      // "./" alone is not longer than two characters, so it stays.
      {"./", "/opt/kit", "/opt/kit/./"},
      {"./c", "/opt/kit", "/opt/kit/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    const auto path = absoluteExecutablePath(c.reported, c.startingDirectory);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(*path, c.expected);
  }
}

TEST(AbsoluteExecutablePath, FailsWithoutAPathOrWithoutTheStartingDirectory) {
  EXPECT_FALSE(absoluteExecutablePath("", "/opt/kit").has_value());
  EXPECT_FALSE(absoluteExecutablePath("./client", std::nullopt).has_value());
}

TEST(BesideExecutable, PutsARelativePathInTheExecutablesDirectoryAsACleanPath) {
  struct Case {
    std::string path;
    std::string executable;
    std::string expected;
  };
  const Case cases[] = {
      {"notif-icon.png", "/opt/kit/client", "/opt/kit/notif-icon.png"},
      {"notif-icon.png", "/opt//kit///client", "/opt/kit/notif-icon.png"},
      {"notif-icon.png", "/opt/kit/./client", "/opt/kit/notif-icon.png"},
      {"notif-icon.png", "/opt/other/../kit/client", "/opt/kit/notif-icon.png"},
      {"notif-icon.png", "/opt/kit/./", "/opt/kit/notif-icon.png"},
      {"notif-icon.png", "/client", "/notif-icon.png"},
      {"notif-icon.png", "/../client", "/notif-icon.png"},
      {"notif-icon.png", "client", "notif-icon.png"},
      {"notif-icon.png", "../client", "../notif-icon.png"},
      {"ipp2ppd", "/usr/libexec/vantrosa/print-setup-client", "/usr/libexec/vantrosa/ipp2ppd"},
      {"../lib/ipp2ppd", "/opt/kit/bin/client", "/opt/kit/lib/ipp2ppd"},
      {"./tools//ipp2ppd", "/opt/kit/client", "/opt/kit/tools/ipp2ppd"},
      // An absolute path is used as it stands, uncleaned.
      {"/System/Library/Printers/Libraries/ipp2ppd", "/opt/kit/client", "/System/Library/Printers/Libraries/ipp2ppd"},
      {"/opt//tool", "/opt/kit/client", "/opt//tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " beside " + c.executable);
    EXPECT_EQ(besideExecutable(c.path, c.executable), c.expected);
  }
}

TEST(BesideRunningExecutable, FindsFilesBesideThisTestProgram) {
  const auto icon = besideRunningExecutable("notif-icon.png");
  ASSERT_TRUE(icon.has_value()) << icon.error().message();
  EXPECT_EQ(*icon, VANTROSA_BINARY_DIR "/tests/notif-icon.png");
  EXPECT_TRUE(std::filesystem::exists(*icon));
  EXPECT_EQ(besideRunningExecutable("/usr/bin/env"), "/usr/bin/env");
}

}  // namespace
}  // namespace client
