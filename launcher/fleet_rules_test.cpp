/*
 * Checks the rules that decide which print server addresses are accepted, which printers still
 * need a queue and which queues may be removed, with plain values in place of a scheduler or a
 * print service. Rules with many edge cases run through a table whose rows hold an input and the
 * exact result expected of it. Two sets of data are shared: the offered printer records serve the
 * install tests, and the machine's queues serve the removal tests. The tests read them without
 * changing them, so the order of the tests does not matter, but an edit to either set shifts the
 * expectations of several tests.
 */
#include "launcher/fleet_rules.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(CheckHostPort, TakesTheClientsHostPortFormAndNothingElse) {
  struct Case {
    std::string hostPort;
    std::string reason;  // empty: accepted
  };
  // The port follows the last underscore: "print_srv_9164" passes as host print_srv with port
  // 9164, while "printsrv.example_port" fails because what follows is no number, and 99999 fails
  // because it is above 65535. A missing port and an empty one are both accepted. Reasons are
  // matched as substrings, so some rows pin just the end of the message.
  const Case cases[] = {
      {"printsrv.example_9164", ""},
      {"printsrv.example", ""},
      {"printsrv.example_", ""},
      {"PrintSrv.Example_9164", ""},
      {"10.0.0.7_9163", ""},
      {"[::1]_9164", ""},
      {"print_srv_9164", ""},
      {"", "no address was given"},
      {"_9164", "\"_9164\" names no host"},
      {"-useSSL=false", "\"-useSSL=false\" is not a host name"},
      {"printsrv.example_port", "\"printsrv.example_port\" is not a print server's address: parse"},
      {"printsrv.example_99999", "is not a print server's address: parse"},
      {"printsrv.example:9164", "is not a print server's address"},
      {"printsrv example", "is not a print server's address"},
      {"printsrv.example/path_9164", "only a host and its port go in it"},
      {"user@printsrv.example_9164", "only a host and its port go in it"},
      {"printsrv.example?x_9164", "only a host and its port go in it"},
      {"https://printsrv.example", "is not a print server's address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostPort);
    const errors::Status checked = fleet::checkHostPort(c.hostPort);
    if (c.reason.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a success.
      EXPECT_TRUE(checked) << checked.error().message();
    } else {
      // ASSERT rather than EXPECT: the next line reads error(), which exists only for a refused
      // address. A failure here ends the test and skips the remaining rows.
      ASSERT_FALSE(checked);
      EXPECT_THAT(checked.error().message(), HasSubstr(c.reason));
    }
  }
}

// The second URL ends in a slash and the first does not, yet the queue addresses expected below
// have a single slash before "printers" for both. The third is plain http, which turns into ipp
// where https turns into ipps.
const std::vector<vantrosa::PrinterJSON> offered = {
    {"Lab", "Basement", "standalone-none", "https://printsrv.example:9164"},
    {"Front Desk (Colour)", "Level 2", "user", "https://printsrv.example:9164/"},
    {"Annex", "Building B", "user", "http://other.example:9163"},
};

TEST(LinesToInstall, LeavesOutThePrintersWhoseQueueIsAlreadyAsTheInstallRunWouldMakeIt) {
  // Deliberately in another order than the offered records, so the expectations show that the
  // result follows the chosen lines.
  const std::vector<std::string> chosen = {"Annex [Building B]", "Front Desk (Colour) [Level 2]", "Lab [Basement]"};
  struct Case {
    std::string name;
    std::vector<cupsqueues::Queue> queues;
    std::vector<std::string> toInstall;
  };
  // A printer is left out when a queue has its queue name, in any case, and also the full address
  // an install would give it. "Front Desk (Colour)" becomes Front_Desk__Colour_, one underscore
  // each for the space and the parentheses, while its address keeps the name percent-encoded.
  // Lab's queue without "?auth=true" or on the old server does not match, so Lab is installed
  // again.
  const Case cases[] = {
      {"no queues", {}, chosen},
      {"every queue as made",
       {{"Annex", "ipp://other.example:9163/printers/Annex?auth=true"},
        {"Front_Desk__Colour_", "ipps://printsrv.example:9164/printers/Front%20Desk%20%28Colour%29?auth=true"},
        {"Lab", "ipps://printsrv.example:9164/printers/Lab?auth=true"}},
       {}},
      {"names in another case",
       {{"ANNEX", "ipp://other.example:9163/printers/Annex?auth=true"}},
       {"Front Desk (Colour) [Level 2]", "Lab [Basement]"}},
      {"a queue of the name that points elsewhere",
       {{"Lab", "ipps://printsrv.example:9164/printers/Lab"}, {"Annex", "file:///dev/null"}},
       chosen},
      {"a queue at the printer's old server",
       {{"Lab", "ipps://old.example:9164/printers/Lab?auth=true"}},
       chosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(fleet::linesToInstall(chosen, offered, c.queues), ElementsAreArray(c.toInstall));
  }
}

TEST(LinesToInstall, KeepsPrintersWithoutRecordsAndDropsLinesThatNameNone) {
  // The address has the form an install gives, so Gone stays in the result purely because no
  // offered record has that name to compare with.
  const std::vector<cupsqueues::Queue> queues = {{"Gone", "ipps://printsrv.example:9164/printers/Gone?auth=true"}};
  EXPECT_THAT(fleet::linesToInstall({"Gone [Attic]", "[only a description]", "   "}, offered, queues),
              ElementsAre("Gone [Attic]"));
}

// Annex is the odd one out: its usb address is not one an install run makes, so it counts as
// foreign although a printer of that name is offered.
const std::vector<cupsqueues::Queue> machineQueues = {
    {"Lab", "ipps://printsrv.example:9164/printers/Lab?auth=true"},
    {"Front_Desk__Colour_", "ipps://printsrv.example:9164/printers/Front%20Desk%20%28Colour%29?auth=true"},
    {"Annex", "usb://Maker/Model?serial=1"},
    {"Office", "ipp://other.example:9163/printers/Office?auth=true"},
};

TEST(PlanRemoval, TakesOnlyTheQueuesThisProductMade) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> queues;
    std::vector<std::string> absent;
    std::vector<std::string> foreign;
  };
  // Names match in any case and repeats collapse: "lab", "LAB" and "Lab" give one removal, under
  // the queue's own spelling. The mixed row fills all three lists at once; the launcher's remove
  // flow then removes nothing, since one foreign queue makes it return 2 first, whereas absent
  // names merely cause a warning.
  const Case cases[] = {
      {{"Lab"}, {"Lab"}, {}, {}},
      {{"lab", "LAB", "Lab"}, {"Lab"}, {}, {}},
      // A printer's name stands for its queue's.
      {{"Front Desk (Colour)", "Front_Desk__Colour_"}, {"Front_Desk__Colour_"}, {}, {}},
      {{"Annex"}, {}, {}, {"Annex"}},
      {{"Lab", "Annex", "Nowhere"}, {"Lab"}, {"Nowhere"}, {"Annex"}},
      {{"Nowhere"}, {}, {"Nowhere"}, {}},
      {{""}, {}, {""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    const fleet::Removal removal = fleet::planRemoval(machineQueues, c.names);
    EXPECT_THAT(removal.queues, ElementsAreArray(c.queues));
    EXPECT_THAT(removal.absent, ElementsAreArray(c.absent));
    std::vector<std::string> foreign;
    // The foreign entries are whole queues because the launcher's warning also quotes the address;
    // names are enough to compare here.
    for (const cupsqueues::Queue& queue : removal.foreign) foreign.push_back(queue.name);
    EXPECT_THAT(foreign, ElementsAreArray(c.foreign));
  }
}

// Nobody named Annex here, so it is passed over instead of reported as foreign, which would make
// the remove flow stop with status 2. The result keeps the order of the queues.
TEST(PlanRemoval, OfAllTakesEveryQueueThisProductMadeAndNoOther) {
  const fleet::Removal removal = fleet::planRemovalOfAll(machineQueues);
  EXPECT_THAT(removal.queues, ElementsAre("Lab", "Front_Desk__Colour_", "Office"));
  EXPECT_THAT(removal.absent, IsEmpty());
  EXPECT_THAT(removal.foreign, IsEmpty());
  EXPECT_THAT(fleet::planRemovalOfAll({}).queues, IsEmpty());
}

// The names-file lines as the launcher reads them for the install run.
TEST(PrinterLines, GivesLineNameAndQueueForEveryLineThatNamesAPrinter) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<fleet::PrinterLine> printers;
  };
  // Expected entries are line, name and queue name. Just the last bracket group is cut off, with
  // nested brackets counted as part of it: "Lab [Main [west]]" gives Lab, not "Lab [Main".
  // Brackets left in the name survive in the queue name, as in Room_[2], and the carriage return
  // is gone from the line too.
  const Case cases[] = {
      {"spaces and parentheses", {"Front Desk (Colour) [Level 2]"},
       {{"Front Desk (Colour) [Level 2]", "Front Desk (Colour)", "Front_Desk__Colour_"}}},
      {"the last group only", {"Room [2] [Front desk]"}, {{"Room [2] [Front desk]", "Room [2]", "Room_[2]"}}},
      {"nested group, CR LF", {"Lab [Main [west]]\r"}, {{"Lab [Main [west]]", "Lab", "Lab"}}},
      {"lines without a name left out", {"[Front desk]", "", "   ", "Office"}, {{"Office", "Office", "Office"}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fleet::printerLines(c.lines), c.printers);
  }
}

TEST(ChooseNamedPrinters, TakesTheOfferedLinesOfTheNamesAndTellsTheUnknownOnes) {
  // Hides the records of the same name above. Lab is listed twice on purpose, to show that
  // duplicate lines are all kept.
  const std::vector<fleet::PrinterLine> offered =
      fleet::printerLines({"Lab [Basement]", "Annex [Building B]", "Lab [Basement]", "Front Desk (Colour) [2]"});
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> lines;
    std::vector<std::string> unknown;
  };
  // Stricter than removal: case must match and a queue's name does not stand for its printer.
  // Lines are still filled in beside unknown names, so a caller must look at the unknown ones
  // first, as the install flow does before it returns 2.
  const Case cases[] = {
      {"one name, every line of it", {"Lab"}, {"Lab [Basement]", "Lab [Basement]"}, {}},
      {"the offered order, not the given one", {"Annex", "Lab"},
       {"Lab [Basement]", "Annex [Building B]", "Lab [Basement]"}, {}},
      {"a name as the service gives it, not its queue's", {"Front_Desk__Colour_"}, {}, {"Front_Desk__Colour_"}},
      {"exact case", {"lab"}, {}, {"lab"}},
      {"an unknown name once, in the given order", {"Zed", "Annex", "Nowhere", "Zed"}, {"Annex [Building B]"},
       {"Zed", "Nowhere"}},
      {"an empty name is a name too", {""}, {}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fleet::NamedChoice choice = fleet::chooseNamedPrinters(offered, c.names);
    EXPECT_THAT(choice.lines, ElementsAreArray(c.lines));
    EXPECT_THAT(choice.unknown, ElementsAreArray(c.unknown));
  }
}

TEST(CheckQueues, SortsTheChosenPrintersByWhetherTheirQueueIsThere) {
  // Neither address is one an install would make for these printers, and "lab" differs in case,
  // yet both count as installed: this check goes by queue name alone, unlike linesToInstall.
  const std::vector<cupsqueues::Queue> queues = {{"Front_Desk__Colour_", "ipp://127.0.0.1:9/printers/Front"},
                                                 {"lab", "ipp://127.0.0.1:9/printers/Lab"}};
  const fleet::QueueCheck check =
      fleet::checkQueues(fleet::printerLines({"Front Desk (Colour) [Level 2]", "-l [Lists]", "", "Lab [Basement]"}),
                         queues);
  EXPECT_THAT(check.installed, ElementsAre("Front Desk (Colour)", "Lab"));
  // A leading dash makes "-l" no less a printer name, while the empty line appears in neither
  // list.
  EXPECT_THAT(check.missing, ElementsAre("-l"));
}

}  // namespace
