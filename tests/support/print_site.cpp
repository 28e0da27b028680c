/*
 * Builds a test site step by step and hands it over only when everything asked for is running. The
 * static start makes the folder first, then certificates, system paths, scheduler, printer, print
 * server and installed build, and moves each finished part into the PrintSite. Later steps read
 * what earlier ones stored: startServer takes the certificates, the printer's address and the
 * slowness from the members. An error at any step returns at once, and the half-built site's
 * destructor then ends the parts already started. SharedSite wraps the same call and keeps its
 * error as text.
 */
#include "tests/support/print_site.hpp"

#include <fmt/format.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Output and errors are collected in one string, which shows up only in the message of a failed
// install. A command that could not be run and one that ran but failed are reported separately.
errors::Status installBuild(const fs::path& prefix) {
  std::string output;
  process::Command command;
  command.argv = {VANTROSA_CMAKE_COMMAND, "--install", VANTROSA_BINARY_DIR, "--prefix", prefix.string()};
  command.out = process::captureInto(output);
  command.err = process::SameAsStdout{};
  auto exit = process::run(command);
  if (!exit) return std::unexpected(exit.error());
  if (!exit->success()) return errors::fail(fmt::format("cmake --install: {}\n{}", exit->describe(), output));
  return {};
}

}  // namespace

errors::Result<std::unique_ptr<PrintSite>> PrintSite::start(const Options& options) {
  auto folder = TempDir::make();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  fs::permissions(folder->path(), testfiles::everyone, error);
  if (error) return errors::fail(errors::fromErrno("chmod", folder->path().string(), error.value()));
  std::unique_ptr<PrintSite> site(new PrintSite(std::move(*folder)));
  const fs::path top = site->folder_.path();
  // Has to be set before startServer runs below, since that method reads the member and not the
  // options.
  site->serverSlowness_ = options.serverSlowness;

  if (options.certificates) {
    auto certificates = makeTestCertificates((top / "certs").string());
    if (!certificates) return std::unexpected(certificates.error());
    fs::permissions(top / "certs", testfiles::everyone, error);
    if (!error) fs::permissions(certificates->caFile, testfiles::everyone, error);
    if (error) return errors::fail(errors::fromErrno("chmod", certificates->caFile, error.value()));
    site->certificates_ = *certificates;
    if (options.caIsSystemStore) {
      auto store = SystemTrustStore::replaceWith(certificates->caFile);
      if (!store) return std::unexpected(store.error());
      site->trustStore_ = std::move(*store);
    }
  }

  // The scheduler at the system's socket needs these paths in place first, so they are made before
  // it and, being declared earlier in the class, outlive it.
  if (options.scheduler == SchedulerAt::SystemSocket) {
    auto paths = cupstest::OwnSystemPaths::make(top.string());
    if (!paths) return std::unexpected(paths.error());
    site->systemPaths_ = std::move(*paths);
  }
  if (options.scheduler != SchedulerAt::None) {
    auto scheduler = cupstest::Scheduler::start(
        options.scheduler == SchedulerAt::SystemSocket ? cupstest::OwnSystemPaths::systemSocket : "");
    if (!scheduler) return errors::fail("the private cupsd could not start: " + scheduler.error().message());
    site->scheduler_ = std::move(*scheduler);
  }

  if (options.printer) {
    const Printer& wanted = *options.printer;
    auto printer = IPPPrinter::start(wanted.make, wanted.model, wanted.formats, wanted.name);
    if (!printer) {
      return errors::fail(
          "the real IPP printer (ippeveprinter with avahi on a private D-Bus) could not start; it needs root and "
          "the packages avahi-daemon, dbus, cups-ipp-utils:\n" +
          printer.error().message());
    }
    site->printer_ = std::make_unique<IPPPrinter>(std::move(*printer));
  }

  // Comes after the printer, because startServer forwards IPP only if printer_ is already set.
  if (options.serverRoutes) {
    auto server = site->startServer(*options.serverRoutes, options.certificates);
    if (!server) return std::unexpected(server.error());
    site->server_ = std::make_unique<PrintServer>(std::move(*server));
  }

  if (options.installLayout) {
    if (auto installed = installBuild(top / "prefix"); !installed) return std::unexpected(installed.error());
    site->installed_ = true;
  }
  return site;
}

PrintSite::~PrintSite() = default;

// An empty path tells callers that nothing was installed; print-site leaves out its PREFIX line
// then.
fs::path PrintSite::prefix() const { return installed_ ? folder_.path() / "prefix" : fs::path(); }

errors::Result<PrintServer> PrintSite::startServer(const nlohmann::json& routes, bool https) const {
  if (https && !certificates_) return errors::fail("an HTTPS print server needs the site's certificates");
  const TestCertificates* tls = https ? &*certificates_ : nullptr;
  if (printer_) return PrintServer::startForwardingIPP(routes, printer_->uri(), tls, serverSlowness_);
  return PrintServer::start(routes, tls, /*offerHTTP2=*/false, serverSlowness_);
}

void SharedSite::start(const PrintSite::Options& options) {
  auto started = PrintSite::start(options);
  if (!started) {
    // After a failed first start site_ stays null, so a test has to look at problem() before it
    // uses -> or *.
    problem_ = started.error().message();
    return;
  }
  site_ = std::move(*started);
  problem_.clear();
}

}  // namespace testsupport
