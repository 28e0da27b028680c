// The launcher in the user's language: which catalog the locale variables
// choose, that numbers stay as in the C locale while the messages follow the
// user, and the built launcher's command-line errors and --help under a
// German locale and under the C locale. The tests run as root, so the
// launcher's runs here also show that root keeps its caller's language.

#include "launcher/translation.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/install_watch.hpp"
#include "launcher/plain_messages.hpp"
#include "support/process/process.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const fs::path catalogs = VANTROSA_LOCALE_DIR;
const fs::path builtLauncher = VANTROSA_BINARY_DIR "/launcher/vantrosa-print-setup";

bool isLocaleVariable(const std::string& name) {
  return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

bool germanLocaleGenerated() {
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (german == nullptr) return false;
  freelocale(german);
  return true;
}

constexpr const char* germanMissing = "the locale de_DE.UTF-8 is not generated (scripts/bootstrap generates it)";

// Each test starts from the C locale with no locale variable of the
// machine's, and leaves it so.
class UsersLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(germanLocaleGenerated()) << germanMissing;
    clearLocale();
  }
  void TearDown() override { clearLocale(); }

  static void clearLocale() {
    for (const std::string& entry : process::currentEnvironment()) {
      const std::string name = entry.substr(0, entry.find('='));
      if (isLocaleVariable(name)) ::unsetenv(name.c_str());
    }
    std::setlocale(LC_ALL, "C");
  }
  static void setVariables(const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
  }
};

TEST_F(UsersLanguage, TheLocaleVariablesChooseTheCatalog) {
  const char* const message = "one host_port at most";
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    fs::path catalogs;
    std::string shown;
  };
  const Case cases[] = {
      {"LANG", {{"LANG", "de_DE.UTF-8"}}, catalogs, "höchstens ein host_port"},
      {"LC_MESSAGES before LANG", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, catalogs,
       "höchstens ein host_port"},
      {"LANGUAGE before the locale", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:de"}}, catalogs,
       "un seul host_port au plus"},
      {"LANGUAGE's first language without a catalog", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl:es"}}, catalogs,
       "como mucho un host_port"},
      {"LC_ALL=C before everything", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}, {"LC_ALL", "C"}}, catalogs,
       message},
      {"no locale variable", {}, catalogs, message},
      {"a locale this machine lacks", {{"LANG", "xx_XX.UTF-8"}}, catalogs, message},
      {"no catalogs in the folder", {{"LANG", "de_DE.UTF-8"}}, catalogs / "missing", message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLocale();
    setVariables(c.variables);
    translation::useUsersLanguage(c.catalogs);
    EXPECT_EQ(std::string(_(message)), c.shown);
  }
}

// What the window says, in German: a plain failure with its server, a
// printer's step, and the outcome with its plural; the C locale's words stay
// as they were.
TEST_F(UsersLanguage, TheWindowsWordsAreInTheUsersLanguage) {
  const std::string refusedLog =
      "ERROR: Fetching printers: Get \"https://h:9164/servers\": Couldn't connect to server {\"src\":\"main.cpp:1\"}\n";
  const handoff::InstallStep step{handoff::InstallStep::Kind::Starting, 2, 5, "Front Desk", ""};
  const std::vector<launcher::Made> made = {{"Lab", "Lab"}, {"Annex", "Annex"}};
  struct Case {
    std::map<std::string, std::string> variables;
    std::string refused;
    std::string installing;
    std::string outcome;
  };
  const Case cases[] = {
      {{{"LANG", "de_DE.UTF-8"}},
       "Der Druckserver h:9164 hat die Verbindung nicht angenommen: Prüfen Sie Adresse und Port und ob der "
       "Druckdienst dort läuft.",
       "Front Desk wird eingerichtet (2 von 5)",
       "2 Drucker sind eingerichtet:\n    Lab\n    Annex\n\nUm einen zu prüfen, drucken Sie eine Testseite darauf."},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}},
       "The print server h:9164 did not accept the connection: check its address and port, and that the print "
       "service is running there.",
       "Installing Front Desk (2 of 5)",
       "2 printers are installed:\n    Lab\n    Annex\n\nTo check one, print a test page on it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installing);
    clearLocale();
    setVariables(c.variables);
    translation::useUsersLanguage(catalogs);
    EXPECT_EQ(plainmessages::fetchFailed(refusedLog, "/w/installer.log"), c.refused);
    EXPECT_EQ(launcher::installingText(step), c.installing);
    EXPECT_EQ(launcher::outcomeText(made, {}), c.outcome);
  }
}

// A German locale writes 0,5 for a half: the launcher's numbers and those it
// reads (ports, the client's and the hand-off files' formats) must not
// change with the user's language.
TEST_F(UsersLanguage, NumbersStayAsInTheCLocaleWhileCharactersAreTheUsers) {
  setVariables({{"LANG", "de_DE.UTF-8"}});
  translation::useUsersLanguage(catalogs);
  ASSERT_EQ(std::string(_("one host_port at most")), "höchstens ein host_port") << "the German catalog is not used";
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
}

using testsupport::Finished;

// Runs the launcher of the build, whose catalogs are the build's, with the
// test's environment less its locale variables, plus `variables`.
Finished launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& variables) {
  std::vector<std::string> env;
  for (const std::string& entry : process::currentEnvironment()) {
    if (!isLocaleVariable(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
  std::vector<std::string> argv = {builtLauncher.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  process::Command command{.argv = argv, .env = env};
  command.timeout = std::chrono::seconds(30);
  return testsupport::runCaptured(command, testsupport::ErrorOutput::Apart);
}

const std::map<std::string, std::string> german = {{"LANG", "de_DE.UTF-8"}};
// LC_ALL wins over LANG: the English texts, whatever the desktop's language.
const std::map<std::string, std::string> plainC = {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}};

TEST(BuiltLauncher, CommandLineErrorsAreInTheUsersLanguage) {
  ASSERT_TRUE(germanLocaleGenerated()) << germanMissing;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
    std::string startsWith;
  };
  const Case cases[] = {
      {"German, a message with the option in it", {"--all", "--bogus"}, german,
       "vantrosa-print-setup: unbekannte Option --bogus\nAufruf: vantrosa-print-setup [--http] [host_port]\n"},
      {"German, two options", {"--list", "--all"}, german,
       "vantrosa-print-setup: --all passt nicht zu --list\nAufruf: vantrosa-print-setup"},
      {"C, a message with the option in it", {"--all", "--bogus"}, plainC,
       "vantrosa-print-setup: unknown option --bogus\nusage: vantrosa-print-setup [--http] [host_port]\n"},
      {"C, two options", {"--list", "--all"}, plainC,
       "vantrosa-print-setup: --all does not go with --list\nusage: vantrosa-print-setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished run = launch(c.args, c.variables);
    EXPECT_EQ(run.exit.code, 64) << run.exit.describe();
    EXPECT_THAT(run.err, StartsWith(c.startsWith));
    EXPECT_THAT(run.out, IsEmpty());
  }
}

TEST(BuiltLauncher, HelpIsInTheUsersLanguage) {
  ASSERT_TRUE(germanLocaleGenerated()) << germanMissing;
  const Finished inGerman = launch({"--help"}, german);
  EXPECT_EQ(inGerman.exit.code, 0) << inGerman.exit.describe();
  EXPECT_THAT(inGerman.out, AllOf(StartsWith("Aufruf: vantrosa-print-setup [--http] [host_port]\n"),
                                  HasSubstr("Richtet CUPS-Warteschlangen"), HasSubstr("\nBeendigungsstatus: 0 "),
                                  Not(HasSubstr("Exit status"))));
  // What scripts read stays as the program prints it.
  EXPECT_THAT(inGerman.out, AllOf(HasSubstr("\"re-point NAME FROM -> TO\""), HasSubstr("\"unchanged\"")));

  const Finished inEnglish = launch({"--help"}, plainC);
  EXPECT_EQ(inEnglish.exit.code, 0) << inEnglish.exit.describe();
  EXPECT_THAT(inEnglish.out,
              AllOf(StartsWith("usage: vantrosa-print-setup [--http] [host_port]\n"),
                    HasSubstr("\n\nSets up CUPS queues for the printers of a Vantrosa print service. Without\n"),
                    HasSubstr("\n\nExit status: 0 every chosen printer has its queue"),
                    EndsWith("64 wrong usage. Cancel in the window ends with 0 and changes nothing.\n")));
}

}  // namespace
