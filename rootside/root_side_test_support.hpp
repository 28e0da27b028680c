#pragma once

// What the tests of the root side share: a private scheduler at the system's
// socket and a private /var/log, and a stand-in install run that records what
// install-as-root gave it.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/cups/cups_scheduler.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace rootside {

inline const std::string logRoot = "/var/log/vantrosa-print-setup";

// The system's scheduler made the test's own: a private cupsd listening at
// /run/cups/cups.sock, where root's lpadmin and install-as-root's queue check
// look for it, with its root certificate at /run/cups/certs/0, and an empty
// /var/log (cupstest::OwnSystemPaths). The process must already run in a
// mount namespace of its own (PRIVATE_TMP). For a suite: start() returns
// what went wrong, or "".
class SystemScheduler {
 public:
  static std::string start() {
    if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) return "not in a private mount namespace (run through ctest)";
    auto scratch = testsupport::TempDir::make();
    if (!scratch) return scratch.error().message();
    auto paths = cupstest::OwnSystemPaths::make(scratch->path());
    if (!paths) return paths.error().message();
    auto scheduler = cupstest::Scheduler::start(cupstest::OwnSystemPaths::systemSocket);
    if (!scheduler) return "the private cupsd could not start: " + scheduler.error().message();
    scratch_ = std::make_unique<testsupport::TempDir>(std::move(*scratch));
    paths_ = std::move(*paths);
    scheduler_ = std::move(*scheduler);
    return "";
  }
  static void stop() {
    scheduler_.reset();
    paths_.reset();
    scratch_.reset();
  }
  static cupstest::Scheduler& scheduler() { return *scheduler_; }

 private:
  static inline std::unique_ptr<testsupport::TempDir> scratch_;
  static inline std::unique_ptr<cupstest::OwnSystemPaths> paths_;
  static inline std::unique_ptr<cupstest::Scheduler> scheduler_;
};

// A print-setup-client that records the fetch run's environment in
// `records`/fetch-environment and runs the real one for it; for the install
// run, it records its user id, working folder, environment (as the process
// received it) and the hand-off files it would read (content, and their
// owners' ids) in `records`, writes a file in its working folder and
// ends with the status in records/status (0 when there is none).
inline std::string recordingClient(const std::filesystem::path& realClient, const std::filesystem::path& records) {
  const std::string r = records.string();
  return "#!/bin/sh\n"
         "if [ \"$1\" = -fetch ]; then\n"
         "  tr '\\0' '\\n' </proc/$$/environ >'" + r + "/fetch-environment'\n"
         "  exec '" + realClient.string() + "' \"$@\"\n"
         "fi\n"
         "id -u >'" + r + "/install-uid'\n"
         "pwd -P >'" + r + "/install-folder'\n"
         "tr '\\0' '\\n' </proc/$$/environ >'" + r + "/install-environment'\n"
         "cat /tmp/installer-selected-printer-names.txt >'" + r + "/install-selection'\n"
         "cat /tmp/installer-printers.json >'" + r + "/install-printers'\n"
         "stat -c %u /tmp/installer-selected-printer-names.txt /tmp/installer-printers.json | paste -sd ' ' "
         ">'" + r + "/install-handoff-owners'\n"
         "echo made >made-by-the-install-run\n"
         "status=$(cat '" + r + "/status' 2>/dev/null || echo 0)\n"
         "exit \"$status\"\n";
}

}  // namespace rootside
