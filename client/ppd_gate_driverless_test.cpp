// The gate against the real IPP-to-PPD tool: driverless asks real printers of
// each common kind, and every PPD it writes for them passes the gate as it
// is. A gate that refused these would leave Linux users with no queue at all.

#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "client/ppd_gate.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace client {
namespace {

// What driverless writes for the printer at `uri`, or a failure of the test.
std::string driverlessPPD(const std::string& uri) {
  std::string ppd;
  std::string errors;
  process::Command command{.argv = {"driverless", uri}};
  command.out = process::captureInto(ppd);
  command.err = process::captureInto(errors);
  command.timeout = std::chrono::seconds(60);
  auto exit = process::run(command);
  EXPECT_TRUE(exit && exit->success()) << (exit ? errors : exit.error().message());
  EXPECT_NE(ppd, "") << errors;
  return ppd;
}

void expectAccepted(const std::string& ppd) {
  const auto accepted = checkPPD(ppd);
  EXPECT_TRUE(accepted.has_value()) << accepted.error().message() << "\n" << ppd;
}

// ippeveprinter announces each set of formats with the attributes that
// describe it (PWG raster resolutions, URF's flags); -f alone names the set.
TEST(DriverlessPPDs, OfRealPrintersOfEachCommonKindPassTheGate) {
  ASSERT_EQ(geteuid(), 0u) << "ippeveprinter needs its own D-Bus and avahi, which need root";
  const std::string formatSets[] = {
      "",  // ippeveprinter's own: PWG raster and URF
      "application/pdf",
      "image/pwg-raster",
      "image/urf",
      "application/postscript",
      "application/pdf,image/pwg-raster,image/urf,application/postscript,image/jpeg",
  };
  for (const std::string& formats : formatSets) {
    SCOPED_TRACE("formats: " + formats);
    auto printer = testsupport::IPPPrinter::start("Brindlex", "Vantrosa 500", formats);
    ASSERT_TRUE(printer) << printer.error().message();
    expectAccepted(driverlessPPD(printer->uri()));
  }
}

// ippeveprinter announces none of PCLm's attributes, so a small printer on
// loopback with an honest name stands in for a PCLm-only printer.
// driverless copies PCLm's attributes into "*cupsPclm..." keywords.
TEST(DriverlessPPDs, OfAPCLmPrinterPassTheGate) {
  auto printer = testsupport::HostileIPPPrinter::start("Brindlex Vantrosa 500", "application/PCLm");
  ASSERT_TRUE(printer) << printer.error().message();
  const std::string ppd = driverlessPPD(printer->uri());
  EXPECT_NE(ppd.find("*cupsFilter2: \"application/PCLm application/PCLm "), std::string::npos) << ppd;
  EXPECT_NE(ppd.find("*cupsPclmStripHeightPreferred: 16"), std::string::npos) << ppd;
  expectAccepted(ppd);
}

}  // namespace
}  // namespace client
