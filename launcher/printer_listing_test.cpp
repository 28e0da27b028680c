#include "launcher/printer_listing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/handoff/queue.hpp"

namespace {

const vantrosa::PrinterJSON frontDesk{"Front Desk", "Level 2", "user", "https://north.example:9164"};

TEST(QueueState, SaysWhetherThePrintersQueueIsHereAsAnInstallRunMakesIt) {
  struct Case {
    std::string what;
    std::vector<cupsqueues::Queue> queues;
    std::string state;
  };
  const std::string uri = handoff::cupsPrinterURI(frontDesk.ServerURL, frontDesk.Name);
  const Case cases[] = {
      {"no queue", {{"Lab", uri}}, "missing"},
      {"its queue", {{"Front_Desk", uri}}, "installed"},
      {"its queue, named in other letter case", {{"front_desk", uri}}, "installed"},
      {"a queue of its name at another server",
       {{"Front_Desk", handoff::cupsPrinterURI("https://south.example:9164", "Front Desk")}},
       "elsewhere"},
      {"a queue of its name of the machine's own", {{"Front_Desk", "usb://Maker/Model"}}, "elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fleet::queueState(frontDesk, c.queues), c.state);
  }
}

TEST(PrinterListingJSON, IsOneDocumentOfThePrintersInTheServicesOrder) {
  const std::vector<vantrosa::PrinterJSON> printers = {
      frontDesk, {"Lab\n", "Basement \"B\"", "none", "http://south.example:9163/"}};
  const std::vector<cupsqueues::Queue> queues = {
      {"Front_Desk", handoff::cupsPrinterURI(frontDesk.ServerURL, frontDesk.Name)}};
  EXPECT_EQ(fleet::printerListingJSON(printers, queues),
            "{\n"
            "  \"printers\": [\n"
            "    {\n"
            "      \"name\": \"Front Desk\",\n"
            "      \"description\": \"Level 2\",\n"
            "      \"serverURL\": \"https://north.example:9164\",\n"
            "      \"queue\": \"Front_Desk\",\n"
            "      \"state\": \"installed\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"Lab\\n\",\n"
            "      \"description\": \"Basement \\\"B\\\"\",\n"
            "      \"serverURL\": \"http://south.example:9163/\",\n"
            "      \"queue\": \"Lab\\n\",\n"
            "      \"state\": \"missing\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(PrinterListingJSON, OfNoPrintersIsAnEmptyList) {
  EXPECT_EQ(nlohmann::json::parse(fleet::printerListingJSON({}, {})), nlohmann::json::parse(R"({"printers": []})"));
}

}  // namespace
