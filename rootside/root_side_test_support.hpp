#pragma once

// What the tests of the root side share: a private scheduler at the system's
// socket and a private /var/log, and a stand-in install run that records what
// install-as-root gave it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/handoff/paths.hpp"
#include "tests/support/print_site.hpp"

namespace rootside {

inline const std::string logRoot = "/var/log/vantrosa-print-setup";

// The system's scheduler made the suite's own: the print site's private cupsd
// listening at /run/cups/cups.sock, where root's lpadmin and install-as-root's
// queue check look for it, with its root certificate at /run/cups/certs/0,
// and an empty /var/log, and a throw-away CA for HTTPS print servers; with a
// real IPP printer too when one is asked for.
// The process must already run in a mount namespace of its own
// (PRIVATE_TMP). For a suite: start() returns what went wrong, or "".
class SystemScheduler {
 public:
  static std::string start(std::optional<testsupport::PrintSite::Printer> printer = std::nullopt) {
    site_.start({.printer = std::move(printer),
                 .scheduler = testsupport::PrintSite::SchedulerAt::SystemSocket,
                 .certificates = true});
    return site_.problem();
  }
  static void stop() { site_.stop(); }
  static cupstest::Scheduler& scheduler() { return *site_->scheduler(); }
  static const testsupport::PrintSite& site() { return *site_; }

 private:
  static inline testsupport::SharedSite site_;
};

// A print-setup-client that records the fetch run's environment in
// `records`/fetch-environment and runs the real one for it; for the install
// run, it records its user id, working folder, environment (as the process
// received it) and the hand-off files it would read (content, and their
// owners' ids) in `records`, writes a file in its working folder, tells
// its starter what records/progress holds, and ends with the status in
// records/status (0 when there is none).
inline std::string recordingClient(const std::filesystem::path& realClient, const std::filesystem::path& records) {
  const std::string r = records.string();
  const std::string selection = handoff::selectedPrinterNamesPath;
  const std::string printers = handoff::printerDataPath;
  // bash, which takes a descriptor of more than one digit.
  return "#!/bin/bash\n"
         "if [ \"$1\" = -fetch ]; then\n"
         "  tr '\\0' '\\n' </proc/$$/environ >'" + r + "/fetch-environment'\n"
         "  exec '" + realClient.string() + "' \"$@\"\n"
         "fi\n"
         "id -u >'" + r + "/install-uid'\n"
         "pwd -P >'" + r + "/install-folder'\n"
         "tr '\\0' '\\n' </proc/$$/environ >'" + r + "/install-environment'\n"
         "cat " + selection + " >'" + r + "/install-selection'\n"
         "cat " + printers + " >'" + r + "/install-printers'\n"
         "stat -c %u " + selection + " " + printers + " | paste -sd ' ' "
         ">'" + r + "/install-handoff-owners'\n"
         "echo made >made-by-the-install-run\n"
         "if [ -f '" + r + "/progress' ]; then cat '" + r + "/progress' >&\"$VANTROSA_INSTALL_PROGRESS_FD\"; fi\n"
         "status=$(cat '" + r + "/status' 2>/dev/null || echo 0)\n"
         "exit \"$status\"\n";
}

}  // namespace rootside
