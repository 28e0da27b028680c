// The fetch run end to end: the built print-setup-client run as a child
// against the stand-in print server, with stand-ins for the disk-image
// listing and the dialog program. Runs under a private /tmp (the hand-off files' fixed paths).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "client/captured_log.hpp"
#include "support/handoff/paths.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/trusted_ca.hpp"

extern char** environ;

namespace client {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

constexpr const char* clientProgram = VANTROSA_BINARY_DIR "/bin/print-setup-client";
constexpr const char* fetchStart = "SUPPORT:  -------------- Fetching printers -------------- ";

testing::Dialog dialog(const std::string& message) {
  return {"Error", message, VANTROSA_BINARY_DIR "/bin/notif-icon.png"};
}

class FetchRun : public ::testing::Test {
 protected:
  struct Outcome {
    int status = -1;
    std::string output;
    // The log from the fetch run's first line on (the banner before it is
    // the entry's).
    std::vector<std::string> log;
  };

  void SetUp() override {
    // Every test starts without hand-off files (they share the private /tmp).
    std::filesystem::remove_all(handoff::printerNamesPath);
    std::filesystem::remove_all(handoff::printerDataPath);
    auto made = testsupport::TempDir::make();
    ASSERT_TRUE(made) << made.error().message();
    dir.emplace(std::move(*made));
    workDir = std::filesystem::path(dir->path()) / "work";
    std::filesystem::create_directory(workDir);
    auto madeCerts = testsupport::makeTestCertificates(dir->path() + "/certs");
    ASSERT_TRUE(madeCerts) << madeCerts.error().message();
    certs = *madeCerts;
    auto trusted = testsupport::TrustedCA::trust(certs.caFile);
    ASSERT_TRUE(trusted) << trusted.error().message();
    trust.emplace(std::move(*trusted));
    standIns.addDialogProgram();
  }

  void serve(const json& routes, bool tls = true) {
    auto started = testsupport::PrintServer::start(routes, tls ? &certs : nullptr);
    ASSERT_TRUE(started) << started.error().message();
    server.emplace(std::move(*started));
    origin = server->origin();
    hostPort = "127.0.0.1_" + std::to_string(server->port());
  }

  // The stand-in disk-image listing shows these image files.
  void mountImages(const std::vector<std::string>& fileNames) {
    std::string listing;
    for (const std::string& name : fileNames) listing += testing::StandIns::imageLine("/home/user/Downloads/" + name);
    standIns.listImages(listing);
  }

  // Runs the client as `user` when one is given (a setpriv command line that
  // plays that user), otherwise as this process's own user.
  Outcome runClient(const std::vector<std::string>& arguments, const std::vector<std::string>& user = {}) {
    std::filesystem::remove(workDir / "installer.log");
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      const std::string name(variable.substr(0, variable.find('=')));
      // The trust store is what `trust` made it.
      static const std::set<std::string> replaced = {
          "PATH",       "SSL_CERT_DIR", "DBUS_SESSION_BUS_ADDRESS", "http_proxy", "https_proxy", "HTTPS_PROXY",
          "HTTP_PROXY", "ALL_PROXY",    "all_proxy",                "NO_PROXY",   "no_proxy"};
      if (!replaced.contains(name)) env.emplace_back(variable);
    }
    env.push_back("PATH=" + standIns.pathWithStandIns());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vantrosa-test-bus");

    std::vector<std::string> argv = user;
    for (const std::string& word : {std::string("env"), std::string("-C"), workDir.string(), program})
      argv.push_back(word);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Outcome outcome;
    const process::Command command{
        .argv = argv,
        .env = env,
        .in = process::NullInput{},
        .out = process::captureInto(outcome.output),
        .err = process::Inherit{},
        .timeout = std::chrono::seconds(60),
    };
    const auto ran = process::run(command);
    EXPECT_TRUE(ran.has_value()) << ran.error().message();
    if (ran && ran->exited) outcome.status = ran->code;

    const std::vector<std::string> messages = testing::logMessages(readFile(workDir / "installer.log"));
    const auto start = std::find(messages.begin(), messages.end(), fetchStart);
    EXPECT_NE(start, messages.end()) << ::testing::PrintToString(messages);
    outcome.log.assign(start, messages.end());
    return outcome;
  }

  std::vector<testing::Dialog> dialogs() const { return standIns.dialogs(); }

  testing::StandIns standIns;
  std::string program = clientProgram;
  std::optional<testsupport::TempDir> dir;
  std::filesystem::path workDir;
  testsupport::TestCertificates certs;
  std::optional<testsupport::TrustedCA> trust;
  std::optional<testsupport::PrintServer> server;
  std::string origin;
  std::string hostPort;
};

TEST_F(FetchRun, WritesEveryServersPrintersAndSkipsTheServerThatFails) {
  serve({
      // The listed :9164 is pointed at the port the client reached.
      {"/servers", {{"json", {{"servers", {"{{ORIGIN}}/a", "https://127.0.0.1:9164/b", "{{ORIGIN}}/c"}}}}}},
      {"/a/printers",
       {{"json",
         {{{"name", "Zeta"}, {"description", "Z floor"}, {"authMode", "none"}},
          {{"name", "alpha"}, {"description", "tab\there <b> & \"q\" \\ \u2028 \x01."}, {"authMode", "basic"}}}}}},
      {"/b/printers", {{"status", 500}, {"body", "boom"}}},
      {"/c/printers",
       {{"json",
         {{{"name", "Lab 2"}, {"description", "second floor ] west"}, {"authMode", "none"}},
          {{"name", "Lab"}, {"description", "line\nbreak"}, {"authMode", "negotiate"}, {"serverURL", "https://x:1"}},
          {{"name", "Zeta"}, {"description", "Z floor"}, {"authMode", "none"}}}}}},
  });
  const std::string a = origin + "/a";
  const std::string b = origin + "/b";
  const std::string c = origin + "/c";

  const Outcome outcome = runClient({"-fetch", hostPort});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "Logging to \"installer.log\"");
  EXPECT_THAT(outcome.log, ElementsAreArray(std::vector<std::string>{
                               fetchStart,
                               "DEV: Command line arguments specified known host: " + origin,
                               "SUPPORT: Configured known host URL: " + origin,
                               "DEV: All servers=[" + a + " " + b + " " + c + "]",
                               "DEV: Getting printers from " + a + " ...",
                               "DEV: Using 2 printer(s) from " + a,
                               "DEV: 001 - Zeta [Z floor] " + a,
                               // A printer's control characters and line breaks are
                               // escaped, so they cannot forge a log line.
                               R"(DEV: 002 - alpha [tab\there <b> & "q" \ \u2028 \x01.] )" + a,
                               "DEV: Getting printers from " + b + " ...",
                               "ERROR: Could not retrieve printers: " + b + "/printers responded with status code 500",
                               "DEV: Getting printers from " + c + " ...",
                               "DEV: Using 3 printer(s) from " + c,
                               "DEV: 001 - Lab 2 [second floor ] west] " + c,
                               R"(DEV: 002 - Lab [line\nbreak] )" + c,
                               "DEV: 003 - Zeta [Z floor] " + c,
                               "SUPPORT: Written printer names \"/tmp/installer-printer-names.txt\"",
                               "SUPPORT: Written printer data \"/tmp/installer-printers.json\"",
                           }));
  EXPECT_EQ(readFile(handoff::printerNamesPath),
            "Lab [line\nbreak]\n"
            "Lab 2 [second floor ] west]\n"
            "Zeta [Z floor]\n"
            "Zeta [Z floor]\n"
            "alpha [tab\there <b> & \"q\" \\ \u2028 \x01.]\n");
  EXPECT_EQ(readFile(handoff::printerDataPath),
            "[\n"
            "  {\n"
            "    \"name\": \"Zeta\",\n"
            "    \"description\": \"Z floor\",\n"
            "    \"authMode\": \"none\",\n"
            "    \"serverURL\": \"" + a + "\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"alpha\",\n"
            "    \"description\": \"tab\\there \\u003cb\\u003e \\u0026 \\\"q\\\" \\\\ \\u2028 \\u0001.\",\n"
            "    \"authMode\": \"basic\",\n"
            "    \"serverURL\": \"" + a + "\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Lab 2\",\n"
            "    \"description\": \"second floor ] west\",\n"
            "    \"authMode\": \"none\",\n"
            "    \"serverURL\": \"" + c + "\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Lab\",\n"
            "    \"description\": \"line\\nbreak\",\n"
            "    \"authMode\": \"negotiate\",\n"
            "    \"serverURL\": \"" + c + "\"\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Zeta\",\n"
            "    \"description\": \"Z floor\",\n"
            "    \"authMode\": \"none\",\n"
            "    \"serverURL\": \"" + c + "\"\n"
            "  }\n"
            "]");
  EXPECT_THAT(dialogs(), IsEmpty());
  std::vector<std::string> paths;
  for (const auto& request : server->requests()) paths.push_back(request.path);
  EXPECT_THAT(paths, ElementsAre("/servers", "/a/printers", "/b/printers", "/c/printers"));
}

TEST_F(FetchRun, NoPrintersGiveAnEmptyNamesFileAndNullOverHTTP) {
  struct Case {
    std::string name;
    json routes;
    std::vector<std::string> serverLines;  // {{ORIGIN}} stands for the server
  };
  const Case cases[] = {
      {"empty and null printer lists",
       {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}/a", "{{ORIGIN}}/b"}}}}}},
        {"/a/printers", {{"body", "[]"}}},
        {"/b/printers", {{"body", "null"}}}},
       {"DEV: All servers=[{{ORIGIN}}/a {{ORIGIN}}/b]", "DEV: Getting printers from {{ORIGIN}}/a ...",
        "DEV: Using 0 printer(s) from {{ORIGIN}}/a", "DEV: Getting printers from {{ORIGIN}}/b ...",
        "DEV: Using 0 printer(s) from {{ORIGIN}}/b"}},
      {"every server failing",
       {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}/a"}}}}}}, {"/a/printers", {{"status", 503}}}},
       {"DEV: All servers=[{{ORIGIN}}/a]", "DEV: Getting printers from {{ORIGIN}}/a ...",
        "ERROR: Could not retrieve printers: {{ORIGIN}}/a/printers responded with status code 503"}},
      {"no servers", {{"/servers", {{"body", "{\"servers\": null}"}}}}, {"DEV: All servers=[]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files from an earlier run are replaced.
    writeFile(handoff::printerNamesPath, "Old [one]\n");
    writeFile(handoff::printerDataPath, "[\n  {}\n]");
    standIns.addDialogProgram();
    serve(c.routes, /*tls=*/false);

    const Outcome outcome = runClient({"-fetch", "-useSSL=false", hostPort});

    std::vector<std::string> expected = {fetchStart, "DEV: Command line arguments specified known host: " + origin,
                                         "SUPPORT: Configured known host URL: " + origin};
    for (std::string line : c.serverLines) {
      for (size_t at; (at = line.find("{{ORIGIN}}")) != std::string::npos;) line.replace(at, 10, origin);
      expected.push_back(line);
    }
    expected.push_back("SUPPORT: Written printer names \"/tmp/installer-printer-names.txt\"");
    expected.push_back("SUPPORT: Written printer data \"/tmp/installer-printers.json\"");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.log, ElementsAreArray(expected));
    EXPECT_EQ(readFile(handoff::printerNamesPath), "");
    EXPECT_EQ(readFile(handoff::printerDataPath), "null");
    EXPECT_THAT(dialogs(), IsEmpty());
  }
}

TEST_F(FetchRun, NamesFileThatCannotBeWrittenLeavesAnEarlierPrintersFileAlone) {
  serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "P"}, {"description", "D"}, {"authMode", "none"}}}}}}});
  std::filesystem::create_directory(handoff::printerNamesPath);
  writeFile(handoff::printerDataPath, "earlier printers");

  const Outcome outcome = runClient({"-fetch", hostPort});

  const std::string failure =
      "failed to create file /tmp/installer-printer-names.txt: replace /tmp/installer-printer-names.txt: is a "
      "directory";
  EXPECT_EQ(outcome.status, 1);
  ASSERT_GE(outcome.log.size(), 2u);
  EXPECT_EQ(outcome.log[outcome.log.size() - 2], "ERROR: Error writing printer list to disk file: " + failure);
  EXPECT_EQ(outcome.log.back(), "ERROR: Fetching printers: " + failure);
  EXPECT_EQ(readFile(handoff::printerDataPath), "earlier printers");
  EXPECT_THAT(dialogs(), ElementsAre(dialog("Error saving printer names to disk")));
}

TEST_F(FetchRun, PrintersFileThatCannotBeWrittenIsReportedAfterTheNamesFile) {
  serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "P"}, {"description", "D"}, {"authMode", "none"}}}}}}});
  std::filesystem::create_directory(handoff::printerDataPath);

  const Outcome outcome = runClient({"-fetch", hostPort});

  const std::string failure =
      "failed to write JSON data to file /tmp/installer-printers.json: replace /tmp/installer-printers.json: is a "
      "directory";
  EXPECT_EQ(outcome.status, 1);
  ASSERT_GE(outcome.log.size(), 4u);
  EXPECT_EQ(outcome.log[outcome.log.size() - 4], "SUPPORT: Written printer names \"/tmp/installer-printer-names.txt\"");
  EXPECT_EQ(outcome.log[outcome.log.size() - 3], "ERROR: Error writing full printer data to disk file: " + failure);
  EXPECT_EQ(outcome.log[outcome.log.size() - 2], "SUPPORT: Removed printer names \"/tmp/installer-printer-names.txt\"");
  EXPECT_EQ(outcome.log.back(), "ERROR: Fetching printers: " + failure);
  // New names must not stand beside printer data they do not match.
  EXPECT_FALSE(std::filesystem::exists(handoff::printerNamesPath));
  EXPECT_THAT(dialogs(), ElementsAre(dialog("Error saving printer data to disk")));
}

// A server that offers more than a hand-off file may hold fails the run
// before either file is written: the earlier pair stays as it was, both
// files, and the log names the file, the printer and the limit.
TEST_F(FetchRun, AServerOfferingMoreThanTheFilesHoldLeavesTheEarlierPairAsItWas) {
  struct Case {
    std::string name;
    json printer;
    std::string error;
  };
  const std::string longDescription(70000, 'd');
  const Case cases[] = {
      {"a names line over its limit",
       {{"name", "Lab"}, {"description", longDescription}, {"authMode", "none"}},
       "the line of printer Lab in the names file /tmp/installer-printer-names.txt is 70006 bytes long, more than "
       "the limit of 65535 bytes a line"},
      {"a printers record over its limit",
       {{"name", "Lab"}, {"description", "d"}, {"authMode", std::string(std::size_t{1} << 20, 'a')}},
       "failed to write JSON data to file /tmp/installer-printers.json: the printers file's record of printer "
       "\"Lab\" would be larger than its limit of 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(handoff::printerNamesPath, "Old [one]\n");
    writeFile(handoff::printerDataPath, "[\n  {\"name\": \"Old\"}\n]");
    const std::size_t dialogsBefore = dialogs().size();
    serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
           {"/printers", {{"json", json::array({{{"name", "Annex"}, {"authMode", "none"}}, c.printer})}}}},
          /*tls=*/false);

    const Outcome outcome = runClient({"-fetch", "-useSSL=false", hostPort});

    EXPECT_EQ(outcome.status, 1);
    ASSERT_FALSE(outcome.log.empty());
    EXPECT_EQ(outcome.log.back(), "ERROR: Fetching printers: " + c.error);
    EXPECT_EQ(readFile(handoff::printerNamesPath), "Old [one]\n");
    EXPECT_EQ(readFile(handoff::printerDataPath), "[\n  {\"name\": \"Old\"}\n]");
    EXPECT_EQ(dialogs().size(), dialogsBefore + 1);
  }
}

// In sticky /tmp an ordinary user cannot replace another user's file: the
// run stops before it writes either file, and says who must act. Root
// replaces such a file (the test above).
TEST_F(FetchRun, AnotherUsersFileAtAFixedPathStopsAnOrdinaryUsersRunBeforeItWritesAnything) {
  ASSERT_EQ(geteuid(), 0u) << "plays two users";
  serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "P"}, {"description", "D"}, {"authMode", "none"}}}}}}});
  // The user that runs the client (an id with no name) must reach the client,
  // the CA, the stand-ins and the working folder.
  constexpr uid_t user = 4242;
  constexpr uid_t otherUser = 65534;  // nobody
  const std::filesystem::path copy = std::filesystem::path(dir->path()) / "print-setup-client";
  std::filesystem::copy_file(clientProgram, copy);
  program = copy.string();
  const std::filesystem::path top = dir->path();
  for (const std::filesystem::path& folder : {top, top / "certs", standIns.bin().parent_path(), standIns.bin()}) {
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
  std::filesystem::permissions(standIns.bin().parent_path() / "calls", std::filesystem::perms(0777));
  std::filesystem::permissions(certs.caFile, std::filesystem::perms(0644));
  ASSERT_EQ(chown(workDir.c_str(), user, user), 0);
  const std::vector<std::string> asUser = {"setpriv", "--reuid=" + std::to_string(user),
                                           "--regid=" + std::to_string(user), "--clear-groups"};

  struct Case {
    const char* othersPath;  // another user's file; the user's own older file at the other path
    const char* ownPath;
    std::string logged;
    std::string dialog;
  };
  const Case cases[] = {
      {handoff::printerNamesPath, handoff::printerDataPath, "Error writing printer list to disk file: ",
       "Error saving printer names to disk"},
      {handoff::printerDataPath, handoff::printerNamesPath, "Error writing full printer data to disk file: ",
       "Error saving printer data to disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.othersPath);
    const size_t dialogsBefore = dialogs().size();
    writeFile(c.othersPath, "theirs");
    ASSERT_EQ(chown(c.othersPath, otherUser, otherUser), 0);
    writeFile(c.ownPath, "older, the user's own");
    ASSERT_EQ(chown(c.ownPath, user, user), 0);

    const Outcome outcome = runClient({"-fetch", hostPort}, asUser);

    const std::string failure = std::string("cannot replace ") + c.othersPath +
                                ": another user's file is in the way (owned by nobody, uid 65534); root must remove it";
    EXPECT_EQ(outcome.status, 1);
    ASSERT_GE(outcome.log.size(), 2u);
    EXPECT_EQ(outcome.log[outcome.log.size() - 2], "ERROR: " + c.logged + failure);
    EXPECT_EQ(outcome.log.back(), "ERROR: Fetching printers: " + failure);
    EXPECT_EQ(readFile(c.othersPath), "theirs");
    EXPECT_EQ(readFile(c.ownPath), "older, the user's own");
    const std::vector<testing::Dialog> shown = dialogs();
    ASSERT_EQ(shown.size(), dialogsBefore + 1);
    EXPECT_EQ(shown.back().title, "Error");
    EXPECT_EQ(shown.back().message, c.dialog);
    std::filesystem::remove(c.othersPath);
    std::filesystem::remove(c.ownPath);
  }
}

// Another local user may have put anything at the two fixed paths before the
// (possibly root) fetch run: it is replaced by files of the run's own, never
// written through, waited on or left writable by that user.
TEST_F(FetchRun, WhatWasPlantedAtTheFixedPathsIsReplacedByFilesOfItsOwn) {
  serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "P"}, {"description", "D"}, {"authMode", "none"}}}}}}});
  const mode_t mask = umask(0);
  umask(mask);
  constexpr const char* planted = "/tmp/planted-target";
  struct Case {
    std::string name;
    std::function<void(const std::string&)> plant;
  };
  const Case cases[] = {
      {"a symbolic link to another file", [&](const std::string& path) { std::filesystem::create_symlink(planted, path); }},
      {"a named pipe nobody reads", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
      {"another user's writable file", [](const std::string& path) {
         writeFile(path, "theirs");
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         ASSERT_EQ(chmod(path.c_str(), 0666), 0);
       }},
      {"a huge sparse file", [](const std::string& path) {
         writeFile(path, "");
         std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(handoff::printerNamesPath);
    std::filesystem::remove_all(handoff::printerDataPath);
    writeFile(planted, "precious");
    c.plant(handoff::printerNamesPath);
    c.plant(handoff::printerDataPath);

    const Outcome outcome = runClient({"-fetch", hostPort});

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readFile(handoff::printerNamesPath), "P [D]\n");
    EXPECT_EQ(readFile(handoff::printerDataPath),
              "[\n  {\n    \"name\": \"P\",\n    \"description\": \"D\",\n    \"authMode\": \"none\",\n"
              "    \"serverURL\": \"" + origin + "\"\n  }\n]");
    for (const auto& [path, mode] : {std::pair{handoff::printerNamesPath, 0666u}, {handoff::printerDataPath, 0644u}}) {
      SCOPED_TRACE(path);
      struct stat info {};
      ASSERT_EQ(lstat(path, &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_uid, geteuid());
      EXPECT_EQ(info.st_mode & 07777, mode & ~mask);
    }
    EXPECT_EQ(readFile(planted), "precious");
    std::vector<std::string> handOffEntries;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
      if (entry.path().filename().string().starts_with("installer-")) handOffEntries.push_back(entry.path());
    }
    EXPECT_THAT(handOffEntries, ::testing::UnorderedElementsAre(handoff::printerNamesPath, handoff::printerDataPath));
  }
}

TEST_F(FetchRun, FindsTheServerInTheMountedInstallerImageName) {
  serve({{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "P"}, {"description", "D"}, {"authMode", "none"}}}}}}});
  mountImages({"bx-vantrosa-print-printer-setup[" + hostPort + "].dmg"});

  const Outcome outcome = runClient({"-fetch"});

  EXPECT_EQ(outcome.status, 0);
  ASSERT_GE(outcome.log.size(), 3u);
  EXPECT_EQ(outcome.log[1],
            "DEV: Command line arguments did not specify a known host to connect to, detecting from file...");
  EXPECT_EQ(outcome.log[2], "SUPPORT: Configured known host URL: " + origin);
  EXPECT_THAT(standIns.imageListerCalls(), ElementsAre(testing::StandIns::imageListerArguments()));
  EXPECT_EQ(readFile(handoff::printerNamesPath), "P [D]\n");
  EXPECT_THAT(dialogs(), IsEmpty());
}

TEST_F(FetchRun, SeveralInstallerImagesShowExactlyOneDialog) {
  mountImages({"bx-vantrosa-print-printer-setup[127.0.0.1_1].dmg", "bx-vantrosa-print-printer-setup[127.0.0.1_2].dmg"});

  const Outcome outcome = runClient({"-fetch"});

  const std::string failure = "Multiple Vantrosa installer disk images mounted - unmount and retry";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.log,
              ElementsAre(fetchStart,
                          "DEV: Command line arguments did not specify a known host to connect to, detecting from "
                          "file...",
                          "ERROR: Failed to determine base URL " + failure, "ERROR: Fetching printers: " + failure));
  EXPECT_THAT(dialogs(), ElementsAre(dialog("It looks like you already have more than one Vantrosa Print installer "
                                            "mounted on your computer. Please unmount them and retry the "
                                            "installation.")));
  EXPECT_FALSE(std::filesystem::exists(handoff::printerNamesPath));
  EXPECT_FALSE(std::filesystem::exists(handoff::printerDataPath));
}

TEST_F(FetchRun, ServerThatCannotBeFoundOrAskedShowsTheConnectionDialog) {
  serve({{"/servers", {{"status", 404}}}});
  mountImages({});
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  const std::string listFailure = origin + "/servers responded with status code 404";
  const std::string imageFailure = "could not execute command to get host: exit status 1";
  const Case cases[] = {
      {{"-fetch", hostPort},
       {fetchStart, "DEV: Command line arguments specified known host: " + origin,
        "SUPPORT: Configured known host URL: " + origin, "ERROR: Could not get URLs to servers: " + listFailure,
        "ERROR: Fetching printers: " + listFailure}},
      {{"-fetch"},
       {fetchStart, "DEV: Command line arguments did not specify a known host to connect to, detecting from file...",
        "ERROR: Failed to determine base URL " + imageFailure, "ERROR: Fetching printers: " + imageFailure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    const size_t dialogsBefore = dialogs().size();
    const Outcome outcome = runClient(c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.log, ElementsAreArray(c.expected));
    ASSERT_EQ(dialogs().size(), dialogsBefore + 1);
    EXPECT_EQ(dialogs().back(), dialog("Unable to connect to the vantrosa print server."));
    EXPECT_FALSE(std::filesystem::exists(handoff::printerNamesPath));
    EXPECT_FALSE(std::filesystem::exists(handoff::printerDataPath));
  }
}

}  // namespace
}  // namespace client
