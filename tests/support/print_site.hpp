#pragma once

// The real parts that the programs are run against, started together and
// stopped together, for the tests and, through the print-site command
// (print_site_main.cpp), for scripts/demo and scripts/bench:
//
//   - an IPP printer: ippeveprinter with its own D-Bus and avahi;
//   - a private cupsd, on a loopback port and, when asked, at the system's
//     socket (with /run/cups, /var/log and client.conf of its own, in the
//     caller's private mount namespace), where root's lpadmin looks;
//   - a throw-away CA and a print server on loopback, over HTTP or HTTPS,
//     that forwards IPP to the printer;
//   - the installed layout: the build installed with cmake --install into a
//     prefix of the site's own.
//
//   testsupport::PrintSite::Options options;
//   options.printer = {{"Test", "Chain Printer 7"}};
//   options.scheduler = testsupport::PrintSite::SchedulerAt::SystemSocket;
//   auto site = testsupport::PrintSite::start(options);
//   ASSERT_TRUE(site) << site.error().message();
//   auto server = (*site)->startServer(routes, /*https=*/true);
//
// Needs root for the printer and the scheduler. Ending the site stops every
// process it started before it gives back the system's paths and removes
// its folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/errors/error.hpp"
#include "tests/cups/cups_scheduler.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace testsupport {

class PrintSite {
 public:
  enum class SchedulerAt { None, Loopback, SystemSocket };

  struct Printer {
    std::string make;
    std::string model;
    std::string name;     // the name it announces; "" for ippeveprinter's own
    std::string formats;  // comma-separated MIME types; "" for the default
  };

  struct Options {
    std::optional<Printer> printer;
    SchedulerAt scheduler = SchedulerAt::None;
    // A throw-away CA, readable by every user (a PPD step's user, a
    // desktop user); the server then speaks HTTPS with its certificate.
    bool certificates = false;
    // As long as the site lives, the CA is the system's trust store (see
    // SystemTrustStore): root's side trusts that store alone.
    bool caIsSystemStore = false;
    // A print server with these routes (see PrintServer), forwarding IPP to
    // the printer when there is one.
    std::optional<nlohmann::json> serverRoutes;
    // How slow the site's print servers answer (all of them, also those of
    // startServer): a fetch run or a printer that takes its time.
    ServerSlowness serverSlowness;
    // The build installed into prefix().
    bool installLayout = false;
  };

  static errors::Result<std::unique_ptr<PrintSite>> start(const Options& options);

  PrintSite(const PrintSite&) = delete;
  PrintSite& operator=(const PrintSite&) = delete;
  ~PrintSite();

  // Where the site keeps its files (certificates, prefix): enterable by
  // every user.
  const TempDir& folder() const { return folder_; }
  // The parts that were asked for, else nullptr.
  const IPPPrinter* printer() const { return printer_.get(); }
  cupstest::Scheduler* scheduler() const { return scheduler_.get(); }
  const TestCertificates* certificates() const { return certificates_ ? &*certificates_ : nullptr; }
  const PrintServer* server() const { return server_.get(); }
  // The installation's prefix, "" without one.
  std::filesystem::path prefix() const;

  // One more print server, forwarding IPP to the site's printer when there
  // is one, over HTTPS with the site's certificates when `https`, as slow as
  // the options' serverSlowness.
  errors::Result<PrintServer> startServer(const nlohmann::json& routes, bool https = false) const;

 private:
  explicit PrintSite(TempDir folder) : folder_(std::move(folder)) {}

  // Members end in reverse order: the processes first, then the system's
  // paths they used, then the folder.
  TempDir folder_;
  std::unique_ptr<cupstest::OwnSystemPaths> systemPaths_;
  std::unique_ptr<SystemTrustStore> trustStore_;
  std::optional<TestCertificates> certificates_;
  bool installed_ = false;
  std::unique_ptr<cupstest::Scheduler> scheduler_;
  std::unique_ptr<IPPPrinter> printer_;
  std::unique_ptr<PrintServer> server_;
  ServerSlowness serverSlowness_;
};

// A PrintSite that the tests of a suite share, its parts being slow to
// start: start() in SetUpTestSuite, stop() in TearDownTestSuite, and each
// test asserts first that problem() is "".
class SharedSite {
 public:
  void start(const PrintSite::Options& options);
  void stop() { site_.reset(); }
  // Why the site is not running, "" while it is.
  const std::string& problem() const { return problem_; }
  PrintSite* operator->() const { return site_.get(); }
  PrintSite& operator*() const { return *site_; }

 private:
  std::unique_ptr<PrintSite> site_;
  std::string problem_ = "the suite's print site was not started";
};

}  // namespace testsupport
