#include "rootside/install_rules.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <cups/http.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fileio/fileio.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/selection_file.hpp"

namespace rootside {
namespace {

using ::testing::HasSubstr;

// The host (lower case; an IPv6 address in brackets) and port that CUPS's own
// URI parser reads in `uri`.
std::optional<ServerEntry> cupsReads(const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return std::nullopt;
  }
  std::string name = host;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.find(':') != std::string::npos) name = "[" + name + "]";
  return ServerEntry{name, port};
}

TEST(QueueNameProblem, RefusesWhatCUPSRefusesAndWhatReadsAsAnOption) {
  struct Case {
    std::string queue;
    bool accepted;
  };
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

TEST(ServerOfURL, TakesOnlyTheStrictFormOfAPrintServersAddress) {
  struct Case {
    std::string url;
    std::optional<ServerEntry> server;  // nothing: refused
  };
  const Case cases[] = {
      {"https://PrintSrv.Example:9164", ServerEntry{"printsrv.example", 9164}},
      {"https://printsrv.example", ServerEntry{"printsrv.example", 631}},
      {"http://127.0.0.1/", ServerEntry{"127.0.0.1", 631}},
      {"http://[::1]:631", ServerEntry{"[::1]", 631}},
      {"https://printsrv.example:9164/vantrosa/api/", ServerEntry{"printsrv.example", 9164}},
      {"https://print_srv-2.example:9164/a.b~c_d-e", ServerEntry{"print_srv-2.example", 9164}},
      {"ipp://printsrv.example", std::nullopt},
      {"HTTPS://printsrv.example", std::nullopt},
      {"file:///etc/shadow", std::nullopt},
      {"https://", std::nullopt},
      {"https:///printers", std::nullopt},
      {"printsrv.example:9164", std::nullopt},
      {"", std::nullopt},
      {"https://printsrv.example:0", std::nullopt},
      {"https://printsrv.example:65536", std::nullopt},
      {"https://printsrv.example:", std::nullopt},
      {"https://printsrv.example:+443", std::nullopt},
      // Another parser would read another host in these.
      {"http://printsrv.example:9164#@127.0.0.1:19700", std::nullopt},
      {"http://printsrv.example:9164?@127.0.0.1:19700", std::nullopt},
      {"http://PrintSrv.Example:9164?x=1@127.0.0.1:19700/", std::nullopt},
      {"http://user:secret@printsrv.example", std::nullopt},
      {"http://printsrv.example@127.0.0.1", std::nullopt},
      {"http://printsrv.example\\@127.0.0.1/", std::nullopt},
      {"http://printsrv.example/%2e%2e/", std::nullopt},
      {"http://printsrv.example/a?b", std::nullopt},
      {"http://printsrv.example/a#b", std::nullopt},
      {"http://printsrv.example/a@b", std::nullopt},
      {"http://printsrv.example/a b", std::nullopt},
      {"http://printsrv.example/a\nb", std::nullopt},
      {"http://printsrv.example\n/", std::nullopt},
      {"http://printsrv.example%2f/", std::nullopt},
      {"http://[fe80::1%25eth0]:631", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[]:631", std::nullopt},
      {"http://[::1]x:631", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto server = serverOfURL(c.url);
    ASSERT_EQ(server.has_value(), c.server.has_value()) << (server ? server->host : server.error().message());
    if (server) {
      EXPECT_EQ(*server, *c.server);
    }
  }
}

// The device URI and the IPP-to-PPD tool's address are built from the server
// URL's text as it stands; CUPS must read in both the host and port the check
// read, whatever the printer's name.
TEST(ServerOfURL, CUPSReadsTheHostAndPortTheCheckReadInTheAddressesBuiltFromIt) {
  const std::string urls[] = {
      "https://printsrv.example:9164",
      "https://PrintSrv.Example:9164/",
      "http://127.0.0.1:9163//",
      "http://[::1]:631/base/path/",
      "https://printsrv.example/vantrosa",
      "http://printsrv.example",
  };
  const std::string names[] = {"Lab", "Front Desk (Colour)", "a@127.0.0.1:19700", "x#@y", "x?@y", "a/b:c", "%41"};
  for (const std::string& url : urls) {
    const auto server = serverOfURL(url);
    ASSERT_TRUE(server) << url;
    for (const std::string& name : names) {
      const auto toolURI = handoff::toolDeviceURI(url, name);
      ASSERT_TRUE(toolURI);
      for (const std::string& uri : {handoff::cupsPrinterURI(url, name), *toolURI}) {
        SCOPED_TRACE(uri);
        const auto read = cupsReads(uri);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->host, server->host);
        EXPECT_EQ(read->port, server->port);
      }
    }
  }
}

// What the check refuses, CUPS would have read as another server.
TEST(ServerOfURL, RefusesTheFormsInWhichCUPSReadsAnotherHost) {
  for (const std::string url : {"http://printsrv.example:9164#@127.0.0.1:19700",
                                "http://printsrv.example:9164?@127.0.0.1:19700",
                                "http://PrintSrv.Example:9164?x=1@127.0.0.1:19700/"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(serverOfURL(url));
    const auto read = cupsReads(handoff::cupsPrinterURI(url, "Lab"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->host, "127.0.0.1");
    EXPECT_EQ(read->port, 19700);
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
const std::string labURI = "ipps://printsrv.example:9164/printers/Lab?auth=true";

handoff::PrinterJSON printer(std::string name, std::string description = "Basement", std::string url = server) {
  return {.Name = std::move(name), .Description = std::move(description), .AuthMode = "user", .ServerURL = url};
}

TEST(PrinterProblem, RefusesRecordsAndQueuesRootMustNotInstall) {
  const std::vector<ServerEntry> anyServer;
  const std::vector<ServerEntry> onlyPrintsrv = {{"printsrv.example", std::nullopt}};
  const cupsqueues::Queue sameLab{"lab", labURI};
  const cupsqueues::Queue otherLab{"Lab", "ipp://payroll.example/printers/Lab"};
  const cupsqueues::Queue ownLabElsewhere{"Lab", "ipps://old.example:9164/printers/Lab?auth=true"};
  const cupsqueues::Queue usbLab{"Lab", "usb://Maker/Model?serial=1"};
  const Replacing usersRun;
  const Replacing rootsRun{.ownQueues = true, .named = {}};
  const Replacing handingOverLab{.ownQueues = true, .named = {"LAB"}};
  struct Case {
    std::string name;
    handoff::PrinterJSON printer;
    std::vector<ServerEntry> allowed;
    const cupsqueues::Queue* existing;
    Replacing replacing;
    std::string problem;  // a part of the reason; "" when accepted
  };
  const Case cases[] = {
      {"a new queue", printer("Lab"), anyServer, nullptr, usersRun, ""},
      {"the same queue again", printer("Lab"), anyServer, &sameLab, usersRun, ""},
      {"another queue of that name", printer("Lab"), anyServer, &otherLab, usersRun,
       "the queue \"Lab\" already exists and prints elsewhere"},
      {"this program's queue pointing elsewhere, for a user", printer("Lab"), anyServer, &ownLabElsewhere, usersRun,
       "prints elsewhere"},
      {"this program's queue pointing elsewhere, for root", printer("Lab"), anyServer, &ownLabElsewhere, rootsRun, ""},
      {"another queue of that name, for root", printer("Lab"), anyServer, &otherLab, rootsRun,
       "was not made by this program; an administrator may hand it over with --replace Lab"},
      {"a USB queue of that name, for root", printer("Lab"), anyServer, &usbLab, rootsRun, "--replace Lab"},
      {"another queue handed over by name", printer("Lab"), anyServer, &usbLab, handingOverLab, ""},
      {"an allowed server", printer("Lab"), onlyPrintsrv, nullptr, usersRun, ""},
      {"another server", printer("Lab", "x", "http://127.0.0.1:8631"), onlyPrintsrv, nullptr, usersRun,
       "its print server 127.0.0.1 is not on the administrator's list"},
      {"another server, for root", printer("Lab", "x", "http://127.0.0.1:8631"), onlyPrintsrv, nullptr, rootsRun,
       "not on the administrator's list"},
      {"a name read as an option", printer("-l"), anyServer, nullptr, usersRun, "starts with \"-\""},
      {"a name with a line break", printer("Office\nroot::0:0"), anyServer, nullptr, usersRun,
       "its name holds a control character or line break (\\n)"},
      {"a name with a line separator", printer("Office\xe2\x80\xa8x"), anyServer, nullptr, usersRun,
       "its name holds a control character or line break (\\u2028)"},
      {"a description with a line feed", printer("Lab", "x\n<Printer Office>"), anyServer, nullptr, usersRun,
       "its description holds a control character or line break (\\n)"},
      {"a description with a lone carriage return", printer("Lab", "x\rDeviceURI lpd://x"), anyServer, nullptr,
       usersRun, "its description holds a control character or line break (\\r)"},
      {"a description with a next-line character", printer("Lab", "x\xc2\x85y"), anyServer, nullptr, usersRun,
       "(\\u0085)"},
      {"a description with a paragraph separator", printer("Lab", "x\xe2\x80\xa9y"), anyServer, nullptr, usersRun,
       "(\\u2029)"},
      {"a description with DEL", printer("Lab", "x\x7f"), anyServer, nullptr, usersRun, "(\\x7f)"},
      {"a description in other scripts", printer("Lab", "B\xc3\xbcro \xe6\x97\xa5"), anyServer, nullptr, usersRun,
       ""},
      {"a name with spaces and brackets", printer("Front Desk (Colour)"), anyServer, nullptr, usersRun, ""},
      {"a server of another scheme", printer("Lab", "x", "ipp://printsrv.example"), anyServer, nullptr, usersRun,
       "does not start with http:// or https://"},
      {"no server", printer("Lab", "x", ""), anyServer, nullptr, usersRun, "does not start with http://"},
      {"a server URL with a password", printer("Lab", "x", "http://user:secret@printsrv.example"), anyServer,
       nullptr, usersRun, "holds a user name or password"},
      {"a long description", printer("Lab", std::string(maxDescriptionBytes + 1, 'd')), anyServer, nullptr, usersRun,
       "description is 1025 bytes long"},
      {"the longest description", printer("Lab", std::string(maxDescriptionBytes, 'd')), anyServer, nullptr, usersRun,
       ""},
      {"a long server URL", printer("Lab", "x", server + "/" + std::string(maxServerURLBytes, 'p')), anyServer,
       nullptr, usersRun, "server URL is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = printerProblem(c.printer, c.allowed, c.existing, c.replacing);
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
  EXPECT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
  auto lines = handoff::readSelectionLines(file.get(), "selection");
  EXPECT_TRUE(lines.has_value()) << lines.error().message();
  return lines.value_or(std::vector<std::string>{});
}

// The records of a printers file's text.
PrinterSource recordsOf(std::string text) {
  return [text = std::move(text)](const handoff::PrinterVisitor& visit) {
    return handoff::visitPrintersText(text, "printers.json", visit);
  };
}

TEST(PlanInstall, KeepsTheAcceptedLinesAndRecordsAndNamesTheRefusedOnes) {
  // The last record of a name counts.
  const PrinterSource printers = recordsOf(handoff::printersJSON(
      {printer("Annex"), printer("Lab"), printer("Payroll"), printer("Annex", std::string(maxDescriptionBytes + 1, 'd')),
       printer("Other")}));
  const std::vector<cupsqueues::Queue> queues = {{"PAYROLL", "ipp://payroll.example/printers/p"}};
  auto plan = planInstall(selectionOf("Lab [Basement]\r\nPayroll [x]\n\nAnnex [d]\nGhost [nowhere]\nLab [again]"),
                          printers, {}, queues, Replacing{});
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->selection, "Lab [Basement]\nLab [again]\n");
  EXPECT_EQ(plan->printers, handoff::printersJSON({printer("Lab"), printer("Lab")}));
  EXPECT_EQ(plan->accepted, 2u);
  ASSERT_EQ(plan->refused.size(), 3u);
  EXPECT_EQ(plan->refused[0].printer, "Payroll");
  EXPECT_THAT(plan->refused[0].reason, HasSubstr("\"PAYROLL\" already exists"));
  EXPECT_EQ(plan->refused[1].printer, "Annex");
  EXPECT_EQ(plan->refused[2].printer, "Ghost");
  EXPECT_EQ(plan->refused[2].reason, "the printers file holds no printer of that name");
}

TEST(PlanInstall, RefusesTooManyPrintersAndAnUnreadablePrintersFileAsAWhole) {
  std::string selection;
  for (std::size_t i = 0; i <= maxChosenPrinters; ++i) selection += "P" + std::to_string(i) + "\n";
  auto tooMany = planInstall(selectionOf(selection), recordsOf("null"), {}, {}, Replacing{});
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message(), "201 printers were chosen, more than the 200 one install may take");

  auto unreadable = planInstall(selectionOf("Lab\n"), recordsOf("[{"), {}, {}, Replacing{});
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error().message(), HasSubstr("the printers file cannot be read"));
}

}  // namespace
}  // namespace rootside
