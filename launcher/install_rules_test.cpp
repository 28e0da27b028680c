/*
 * Checks the install rules through their public functions, mostly with tables of cases run under
 * SCOPED_TRACE, so that a failure names its case. The single rules come first: queue names, server
 * URLs, allow-lists and printer records. The last tests run planInstall on the real input formats:
 * selectionOf passes text through an in-memory file and the selection reader, and recordsOf wraps
 * JSON text as a PrinterSource. The `printer` helper fills in acceptable defaults, so a case
 * spells out little more than what it tests.
 */
#include "launcher/install_rules.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fileio/fileio.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/selection_file.hpp"

namespace rootside {
namespace {

using ::testing::HasSubstr;

TEST(QueueNameProblem, RefusesWhatCUPSRefusesAndWhatReadsAsAnOption) {
  struct Case {
    std::string queue;
    bool accepted;
  };
  // 127 and 128 bytes sit on either side of the limit. "-l" fails but "a-b" passes, as only a
  // leading dash counts, and "Büro-2.OG" shows that bytes above 0x7f are taken.
  const Case cases[] = {
      {"Lab", true},
      {"Front_Desk__Colour_", true},
      {"Büro-2.OG", true},
      {std::string(127, 'q'), true},
      {std::string(128, 'q'), false},
      {"", false},
      {"-l", false},
      {"-E", false},
      {"a-b", true},
      {"Office\nPayroll", false},
      {"tab\there", false},
      {"del\x7f", false},
      {"a/b", false},
      {"a\\b", false},
      {"a?b", false},
      {"a'b", false},
      {"a\"b", false},
      {"a#b", false},
      {"printer@host", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    EXPECT_EQ(!queueNameProblem(c.queue).has_value(), c.accepted);
  }
}

TEST(ServerOfURL, TakesHttpAndHttpsWithAHostAndTheSchemesPort) {
  struct Case {
    std::string url;
    std::optional<ServerEntry> server;  // nothing: refused
  };
  // Where the URL gives no port, the expected 443 or 80 comes from the scheme. Port 0 parses as a
  // number but lies below the allowed range.
  const Case cases[] = {
      {"https://PrintSrv.Example:9164", ServerEntry{"printsrv.example", 9164}},
      {"https://printsrv.example", ServerEntry{"printsrv.example", 443}},
      {"http://127.0.0.1/", ServerEntry{"127.0.0.1", 80}},
      {"http://[::1]:631", ServerEntry{"[::1]", 631}},
      {"ipp://printsrv.example", std::nullopt},
      {"file:///etc/shadow", std::nullopt},
      {"https://", std::nullopt},
      {"printsrv.example:9164", std::nullopt},
      {"", std::nullopt},
      {"https://printsrv.example:0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto server = serverOfURL(c.url);
    // Stops before the values are compared when only one side has a server; the message then shows
    // the unexpected host or error.
    ASSERT_EQ(server.has_value(), c.server.has_value()) << (server ? server->host : server.error().message());
    if (server) {
      EXPECT_EQ(*server, *c.server);
    }
  }
}

TEST(AllowedServers, ParsesHostsAndPortsAndMatchesThemWithoutRegardToCase) {
  auto allowed = parseAllowedServers(
      "# the print service\n"
      "  PrintSrv.Example  \n"
      "\n"
      "backup.example:9164\r\n"
      "[::1]:631\n");
  ASSERT_TRUE(allowed) << allowed.error().message();
  EXPECT_EQ(*allowed, (std::vector<ServerEntry>{{"printsrv.example", std::nullopt},
                                                {"backup.example", 9164},
                                                {"[::1]", 631}}));
  struct Case {
    std::string url;
    bool allowed;
  };
  // The first entry names no port, so it takes 9164 as well as http's 80. "backup.example" is
  // listed with 9164, so https without a port, which means 443, fails. "printsrv.example.evil"
  // fails because hosts must be equal, not just begin alike.
  const Case cases[] = {
      {"https://printsrv.example:9164", true},
      {"http://PRINTSRV.example", true},
      {"https://backup.example:9164", true},
      {"https://backup.example:9165", false},
      {"https://backup.example", false},
      {"http://[::1]:631", true},
      {"https://printsrv.example.evil:9164", false},
      {"http://127.0.0.1:9164", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto server = serverOfURL(c.url);
    ASSERT_TRUE(server);
    EXPECT_EQ(isAllowed(*allowed, *server), c.allowed);
  }
}

TEST(AllowedServers, AnEmptyListAllowsEveryServerAndABadLineFailsTheWholeList) {
  for (const std::string text : {"", "\n\n", "# nothing listed\n"}) {
    SCOPED_TRACE(text);
    auto allowed = parseAllowedServers(text);
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(isAllowed(*allowed, ServerEntry{"anything.example", 443}));
  }
  struct Case {
    std::string text;
    std::string message;
  };
  // The URL and "http" fail as ports, 70000 by its range, "print srv" by its space, "[::1" for
  // lack of a closing bracket and ":9164" for its empty host.
  const Case cases[] = {
      {"ok.example\nhttps://printsrv.example\n", "line 2 is not a host or host:port: https://printsrv.example"},
      {"printsrv.example:http\n", "line 1 is not a host or host:port: printsrv.example:http"},
      {"printsrv.example:70000\n", "line 1 is not a host or host:port: printsrv.example:70000"},
      {"print srv\n", "line 1 is not a host or host:port: print srv"},
      {"[::1\n", "line 1 is not a host or host:port: [::1"},
      {":9164\n", "line 1 is not a host or host:port: :9164"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto allowed = parseAllowedServers(c.text);
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error().message(), c.message);
  }
}

const std::string server = "https://printsrv.example:9164";
// Must equal what handoff::cupsPrinterURI makes of `server` and "Lab"; otherwise the case "the
// same queue again" would be refused as printing elsewhere.
const std::string labURI = "ipps://printsrv.example:9164/printers/Lab?auth=true";

handoff::PrinterJSON printer(std::string name, std::string description = "Basement", std::string url = server) {
  return {.Name = std::move(name), .Description = std::move(description), .AuthMode = "user", .ServerURL = url};
}

TEST(PrinterProblem, RefusesRecordsAndQueuesRootMustNotInstall) {
  const std::vector<ServerEntry> anyServer;
  const std::vector<ServerEntry> onlyPrintsrv = {{"printsrv.example", std::nullopt}};
  // The name differs from "Lab" in case, yet the record is accepted: printerProblem compares only
  // device URIs and leaves finding the queue to its caller.
  const cupsqueues::Queue sameLab{"lab", labURI};
  const cupsqueues::Queue otherLab{"Lab", "ipp://payroll.example/printers/Lab"};
  struct Case {
    std::string name;
    handoff::PrinterJSON printer;
    std::vector<ServerEntry> allowed;
    const cupsqueues::Queue* existing;
    bool administrator;
    std::string problem;  // a part of the reason; "" when accepted
  };
  const Case cases[] = {
      {"a new queue", printer("Lab"), anyServer, nullptr, false, ""},
      {"the same queue again", printer("Lab"), anyServer, &sameLab, false, ""},
      {"another queue of that name", printer("Lab"), anyServer, &otherLab, false,
       "the queue \"Lab\" already exists and prints elsewhere"},
      {"another queue, for an administrator", printer("Lab"), anyServer, &otherLab, true, ""},
      {"an allowed server", printer("Lab"), onlyPrintsrv, nullptr, false, ""},
      {"another server", printer("Lab", "x", "http://127.0.0.1:8631"), onlyPrintsrv, nullptr, false,
       "its print server 127.0.0.1 is not on the administrator's list"},
      {"another server, for an administrator", printer("Lab", "x", "http://127.0.0.1:8631"), onlyPrintsrv, nullptr,
       true, "not on the administrator's list"},
      {"a name read as an option", printer("-l"), anyServer, nullptr, false, "starts with \"-\""},
      {"a name with a line break", printer("Office\nroot::0:0"), anyServer, nullptr, false, "control character"},
      {"a name with spaces and brackets", printer("Front Desk (Colour)"), anyServer, nullptr, false, ""},
      {"a server of another scheme", printer("Lab", "x", "ipp://printsrv.example"), anyServer, nullptr, false,
       "not http or https"},
      {"no server", printer("Lab", "x", ""), anyServer, nullptr, false, "not a URL"},
      {"a long description", printer("Lab", std::string(maxDescriptionBytes + 1, 'd')), anyServer, nullptr, false,
       "description is 1025 bytes long"},
      {"the longest description", printer("Lab", std::string(maxDescriptionBytes, 'd')), anyServer, nullptr, false,
       ""},
      {"a long server URL", printer("Lab", "x", server + "/" + std::string(maxServerURLBytes, 'p')), anyServer,
       nullptr, false, "server URL is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = printerProblem(c.printer, c.allowed, c.existing, c.administrator);
    // HasSubstr("") matches any text, so an expected acceptance needs its own branch.
    if (c.problem.empty()) {
      EXPECT_FALSE(problem.has_value()) << *problem;
    } else {
      ASSERT_TRUE(problem.has_value());
      EXPECT_THAT(*problem, HasSubstr(c.problem));
    }
  }
}

// The selection file's lines, read from `text` as root reads the file.
std::vector<std::string> selectionOf(const std::string& text) {
  const fileio::UniqueFd file(memfd_create("selection", MFD_CLOEXEC));
  EXPECT_TRUE(fileio::writeAll(file.get(), text, "selection").has_value());
  // Writing leaves the offset at the end of the text, where a plain read would find nothing.
  EXPECT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
  auto lines = handoff::readSelectionLines(file.get(), "selection");
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void. After a failure the caller gets an empty selection.
  EXPECT_TRUE(lines.has_value()) << lines.error().message();
  return lines.value_or(std::vector<std::string>{});
}

// The records of a printers file's text.
PrinterSource recordsOf(std::string text) {
  // The lambda owns the text, since the source is called after recordsOf has returned.
  return [text = std::move(text)](const handoff::PrinterVisitor& visit) {
    return handoff::visitPrintersText(text, "printers.json", visit);
  };
}

TEST(PlanInstall, KeepsTheAcceptedLinesAndRecordsAndNamesTheRefusedOnes) {
  // The last record of a name counts.
  const PrinterSource printers = recordsOf(handoff::printersJSON(
      {printer("Annex"), printer("Lab"), printer("Payroll"), printer("Annex", std::string(maxDescriptionBytes + 1, 'd')),
       printer("Other")}));
  // Upper case here but "Payroll" in the selection: the refusal below holds only if queue names
  // are matched without regard to case.
  const std::vector<cupsqueues::Queue> queues = {{"PAYROLL", "ipp://payroll.example/printers/p"}};
  // Five printers are chosen, with a CRLF ending, a blank line and a last line without a line
  // feed. "Lab" comes twice and so counts twice in the accepted lines and records.
  auto plan = planInstall(selectionOf("Lab [Basement]\r\nPayroll [x]\n\nAnnex [d]\nGhost [nowhere]\nLab [again]"),
                          printers, {}, queues, false);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->selection, "Lab [Basement]\nLab [again]\n");
  EXPECT_EQ(plan->printers, handoff::printersJSON({printer("Lab"), printer("Lab")}));
  EXPECT_EQ(plan->accepted, 2u);
  ASSERT_EQ(plan->refused.size(), 3u);
  EXPECT_EQ(plan->refused[0].printer, "Payroll");
  EXPECT_THAT(plan->refused[0].reason, HasSubstr("\"PAYROLL\" already exists"));
  // Annex's first record would pass, but its last has a description of 1025 bytes, and the last
  // one decides.
  EXPECT_EQ(plan->refused[1].printer, "Annex");
  EXPECT_EQ(plan->refused[2].printer, "Ghost");
  EXPECT_EQ(plan->refused[2].reason, "the printers file holds no printer of that name");
}

TEST(PlanInstall, RefusesTooManyPrintersAndAnUnreadablePrintersFileAsAWhole) {
  std::string selection;
  // The bound is inclusive, so this makes P0 to P200, which is 201 names and one over the limit.
  for (std::size_t i = 0; i <= maxChosenPrinters; ++i) selection += "P" + std::to_string(i) + "\n";
  // The count is checked before the source is called, so the text "null" plays no part; the
  // administrator flag does not lift the limit.
  auto tooMany = planInstall(selectionOf(selection), recordsOf("null"), {}, {}, true);
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message(), "201 printers were chosen, more than the 200 one install may take");

  // Cut-off JSON makes the source return an error, which must fail the plan and not just refuse
  // Lab as having no record.
  auto unreadable = planInstall(selectionOf("Lab\n"), recordsOf("[{"), {}, {}, true);
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error().message(), HasSubstr("the printers file cannot be read"));
}

}  // namespace
}  // namespace rootside
