#pragma once

// What the tests of the root side share: a private /var/log, and a stand-in
// install run that records what install-as-root gave it.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace rootside {

inline const std::string logRoot = "/var/log/vantrosa-print-setup";

// Mounts an empty /var/log that only this process and its children see:
// the tests write /var/log/vantrosa-print-setup and plant things there. The
// process must already run in a mount namespace of its own (PRIVATE_TMP);
// returns what went wrong, or "".
inline std::string usePrivateVarLog() {
  if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) return "not in a private mount namespace (run through ctest)";
  if (mount("tmpfs", "/var/log", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    return std::string("mount /var/log: ") + std::strerror(errno);
  }
  return "";
}

// A print-setup-client that records the fetch run's environment in
// `records`/fetch-environment and runs the real one for it; for the install
// run, it records its user id, working folder and environment (as the
// process received it) in `records`, writes a file in its working folder and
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
         "echo made >made-by-the-install-run\n"
         "status=$(cat '" + r + "/status' 2>/dev/null || echo 0)\n"
         "exit \"$status\"\n";
}

}  // namespace rootside
