/*
 * Checks the planner and the log reader on plain values, with no scheduler, network or log file.
 * Most tests walk a table of cases, each traced by its description or expected line, and compare
 * whole steps, so a wrong name, address or order fails as surely as a wrong action. The small
 * helpers at the top build the records, queue addresses and log lines that the tables share.
 */
#include "launcher/sync_plan.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/queue.hpp"

namespace {

using fleet::SyncAction;
using fleet::SyncStep;
using ::testing::ElementsAreArray;

// The PlanSync tests put north, south or both in their offers and never otherService, so a queue
// at otherService stands for a queue outside the service. The address of south has a path and a
// closing slash, which takes the prefix matching through that shape of URL as well.
const std::string north = "https://north.example:9164";
const std::string south = "https://south.example:9164/print/";
const std::string otherService = "https://elsewhere.example:9164";

// Expected addresses come from the same function the planner calls, so these tables check which
// address is chosen and not how it is spelt.
std::string queueAt(const std::string& server, const std::string& printer) {
  return handoff::cupsPrinterURI(server, printer);
}

// Only the name and the server matter to the plan; the two values between them are filler.
vantrosa::PrinterJSON printer(const std::string& name, const std::string& server) {
  return {name, "", "user", server};
}

TEST(PlanSync, MakesTheQueuesMatchTheServiceAndTouchesNoOtherQueue) {
  struct Case {
    std::string what;
    std::vector<vantrosa::PrinterJSON> offered;
    std::vector<std::string> unreachable;
    std::vector<cupsqueues::Queue> queues;
    std::vector<SyncStep> plan;
  };
  // Each row gives the offered printers, the servers that could not be read, the queues before,
  // and the plan in order. In the row with Lab at north and Annex at south, only Lab is offered:
  // Lab claims its name and is kept, and Annex is left over and removed. The same queues with
  // south unreachable give keep for Annex, with an empty printer name. In the last row both names
  // become Front_Desk, so the second printer conflicts although no queue exists yet, and its
  // `from` is empty.
  const Case cases[] = {
      {"a new printer gets a queue",
       {printer("Front Desk", north)},
       {},
       {},
       {{SyncAction::install, "Front_Desk", "Front Desk", "", queueAt(north, "Front Desk")}}},
      {"a queue already right is kept",
       {printer("Lab", north)},
       {},
       {{"Lab", queueAt(north, "Lab")}},
       {{SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""}}},
      {"a printer moved to another server of the service is re-pointed",
       {printer("Lab", south)},
       {},
       {{"Lab", queueAt(north, "Lab")}},
       {{SyncAction::repoint, "Lab", "Lab", queueAt(north, "Lab"), queueAt(south, "Lab")}}},
      {"a printer the service no longer offers loses its queue",
       {printer("Lab", north)},
       {},
       {{"Lab", queueAt(north, "Lab")}, {"Annex", queueAt(south, "Annex")}},
       {{SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""},
        {SyncAction::remove, "Annex", "", queueAt(south, "Annex"), ""}}},
      {"a queue this product did not make is left alone, even at a server of the service",
       {printer("Lab", north)},
       {},
       {{"Lab", queueAt(north, "Lab")},
        {"Office", "usb://Maker/Model?serial=1"},
        {"Hand_Made", north + "/printers/Hand_Made"}},
       {{SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""}}},
      {"another service's queue is left alone",
       {printer("Lab", north)},
       {},
       {{"Lab", queueAt(north, "Lab")}, {"Annex", queueAt(otherService, "Annex")}},
       {{SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""}}},
      {"a printer whose name is another service's queue is not taken over",
       {printer("Annex", north)},
       {},
       {{"Annex", queueAt(otherService, "Annex")}},
       {{SyncAction::conflict, "Annex", "Annex", queueAt(otherService, "Annex"), ""}}},
      {"a printer whose name is a queue of the machine's own is not taken over",
       {printer("Office", north)},
       {},
       {{"Office", "socket://10.1.2.3:9100"}},
       {{SyncAction::conflict, "Office", "Office", "socket://10.1.2.3:9100", ""}}},
      {"the queues of a server that could not be asked are kept",
       {printer("Lab", north)},
       {south},
       {{"Lab", queueAt(north, "Lab")}, {"Annex", queueAt(south, "Annex")}},
       {{SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""},
        {SyncAction::keep, "Annex", "", queueAt(south, "Annex"), ""}}},
      {"a printer renamed in letter case keeps its queue and gets the new address",
       {printer("LAB", north)},
       {},
       {{"Lab", queueAt(north, "Lab")}},
       {{SyncAction::repoint, "Lab", "LAB", queueAt(north, "Lab"), queueAt(north, "LAB")}}},
      {"two records of one printer's name: the last counts, as in the install run",
       {printer("Lab", north), printer("Lab", south)},
       {},
       {{"Lab", queueAt(north, "Lab")}},
       {{SyncAction::repoint, "Lab", "Lab", queueAt(north, "Lab"), queueAt(south, "Lab")}}},
      {"two printers of one queue name: the first has it",
       {printer("Front Desk", north), printer("Front_Desk", south)},
       {},
       {},
       {{SyncAction::install, "Front_Desk", "Front Desk", "", queueAt(north, "Front Desk")},
        {SyncAction::conflict, "Front_Desk", "Front_Desk", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both servers are listed in every row, also where no printer or queue uses south.
    const fleet::ServiceOffer offer{{north, south}, c.unreachable, c.offered};
    const auto plan = fleet::planSync(offer, c.queues);
    // The plan may be read only when there is one, so a refusal ends the test here and the rows
    // after it do not run.
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_THAT(*plan, ElementsAreArray(c.plan));
  }
}

// Lab is at a listed server that was not reported unreachable, so without the refusal the plan
// would be to remove it.
TEST(PlanSync, AnEmptyOfferChangesNothing) {
  const fleet::ServiceOffer offer{{north}, {}, {}};
  const auto plan = fleet::planSync(offer, {{"Lab", queueAt(north, "Lab")}});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message(), "the print service offers no printers; nothing was changed");
}

TEST(DescribeSyncStep, GivesOneLineAQueueWithItsControlCharactersEscaped) {
  struct Case {
    SyncStep step;
    std::string line;
  };
  // Only re-point shows addresses. In the last row the name holds a real line break, which has to
  // come out as a backslash and an n: left as it is, it would add a second line reading "remove
  // Office" to the plan.
  const Case cases[] = {
      {{SyncAction::install, "Lab", "Lab", "", "ipps://a/printers/Lab?auth=true"}, "install Lab"},
      {{SyncAction::repoint, "Lab", "Lab", "ipps://a/printers/Lab?auth=true", "ipps://b/printers/Lab?auth=true"},
       "re-point Lab ipps://a/printers/Lab?auth=true -> ipps://b/printers/Lab?auth=true"},
      {{SyncAction::remove, "Annex", "", "ipps://a/printers/Annex?auth=true", ""}, "remove Annex"},
      {{SyncAction::keep, "Lab", "Lab", "ipps://a/printers/Lab?auth=true", ""}, "keep Lab"},
      {{SyncAction::conflict, "Office", "Office", "socket://10.1.2.3:9100", ""}, "conflict Office"},
      {{SyncAction::install, "Lab\nremove Office", "Lab\nremove Office", "", ""}, "install Lab\\nremove Office"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fleet::describe(c.step), c.line);
  }
}

TEST(PlanInstall, ReplacesOnlyTheQueuesTheRuleLetsTheInstallRunTakeOver) {
  // This rule asks only who made the queue and not which service it prints to. That is why Annex
  // at otherService is re-pointed here, while planSync reports a conflict for such a queue.
  const fleet::ReplaceRule thisProductsOwn = [](const cupsqueues::Queue& queue) {
    return handoff::madeByThisProduct(queue.name, queue.deviceUri);
  };
  const std::vector<cupsqueues::Queue> queues = {
      {"Lab", queueAt(north, "Lab")},
      {"Annex", queueAt(otherService, "Annex")},
      {"Office", "socket://10.1.2.3:9100"},
  };
  // The four printers reach the four outcomes of stepFor in turn: Lab is already at its address,
  // Annex may be replaced, Office is refused by the rule, and Front Desk has no queue.
  EXPECT_THAT(fleet::planInstall({printer("Lab", north), printer("Annex", south), printer("Office", north),
                                  printer("Front Desk", north)},
                                 queues, thisProductsOwn),
              ElementsAreArray(std::vector<SyncStep>{
                  {SyncAction::keep, "Lab", "Lab", queueAt(north, "Lab"), ""},
                  {SyncAction::repoint, "Annex", "Annex", queueAt(otherService, "Annex"), queueAt(south, "Annex")},
                  {SyncAction::conflict, "Office", "Office", "socket://10.1.2.3:9100", ""},
                  {SyncAction::install, "Front_Desk", "Front Desk", "", queueAt(north, "Front Desk")},
              }));
}

// Builds one line in the form the log reader accepts: label, message, then a JSON object that must
// not end up in the message, since the server's address is cut from the message's end.
std::string logged(const std::string& label, const std::string& message) {
  return label + ": " + message + " {\"src\":\"fetch.cpp:72\"}\n";
}

TEST(ServersOfFetchRun, AreTheServersTheLastFetchRunAskedAndThoseItCouldNotRead) {
  struct Case {
    std::string what;
    std::string log;
    std::vector<std::string> servers;
    std::vector<std::string> unreachable;
  };
  const std::string askNorth = logged("DEV", "Getting printers from " + north + " ...");
  const std::string askSouth = logged("DEV", "Getting printers from " + south + " ...");
  const std::string southFailed = logged("ERROR", "Could not retrieve printers: Get \"" + south + "printers\": refused");
  // The names inside "All servers=[...]" are never read; that line only starts the lists afresh.
  // So in the row with an earlier run, south and its failure are dropped and north alone remains.
  // In the row with one failure, south was asked last and is therefore the one marked. The row
  // with no servers asked has an error of another wording, which marks nothing.
  const Case cases[] = {
      {"every server read", logged("DEV", "All servers=[a b]") + askNorth + askSouth, {north, south}, {}},
      {"one server not read", logged("DEV", "All servers=[a b]") + askNorth + askSouth + southFailed,
       {north, south}, {south}},
      {"an earlier run in the same log", askSouth + southFailed + logged("DEV", "All servers=[a]") + askNorth,
       {north}, {}},
      {"a line of another format", askNorth + "2026-03-05T14:07:09.042Z DEV: Getting printers from x ...\n",
       {north}, {}},
      {"no servers asked", logged("ERROR", "Could not get URLs to servers: refused"), {}, {}},
      {"an empty log", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fleet::ServiceOffer offer = fleet::serversOfFetchRun(c.log);
    // Both lists are compared in order, and the printers are not looked at, as the log does not
    // supply them.
    EXPECT_EQ(offer.servers, c.servers);
    EXPECT_EQ(offer.unreachable, c.unreachable);
  }
}

}  // namespace
