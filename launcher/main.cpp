// vantrosa-print-setup: sets up this computer's print queues for the
// printers of a Vantrosa print service, in three steps: the fetch run lists
// the printers (print-setup-client -fetch, as the user), the picker on the
// user's display lets the user choose, and the install run creates a CUPS
// queue per chosen printer, directly for a CUPS administrator and through
// pkexec and install-as-root for everyone else. The modes are in modes.cpp,
// their flows in flows.cpp and window_flow.cpp.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/host_rules.hpp"
#include "launcher/modes.hpp"
#include "launcher/real_steps.hpp"
#include "launcher/translation.hpp"
#include "support/process/process.hpp"

namespace {

void replaceEnvironment(const std::vector<std::string>& environment) {
  ::clearenv();
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
}

// A folder installed with the launcher (the programs', the catalogs'), at
// the path from the launcher's own folder that the build fixed: an
// installation works under any prefix.
std::string folderBesideLauncher(const std::filesystem::path& relative) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = self.parent_path() / relative;
  const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
  return error ? folder.lexically_normal().string() : resolved.string();
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() == 0) replaceEnvironment(hostrules::rootsEnvironment(process::currentEnvironment()));
  // After root's environment is chosen, so that root speaks the language it
  // kept. The programs that the launcher runs get its environment, not its
  // locale: they choose their own.
  translation::useUsersLanguage(folderBesideLauncher(VANTROSA_LAUNCHER_TO_CATALOGS));
  process::endChildrenOnTerminationSignals();
  // Every line out at once: a signal ends the launcher without a flush.
  std::cout << std::unitbuf;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const launcher::CommandLine commandLine = launcher::readCommandLine(args, VANTROSA_VERSION);
  if (!commandLine.request) {
    std::cout << commandLine.out;
    std::cerr << commandLine.err;
    return commandLine.status;
  }
  launcher::RealSteps steps(folderBesideLauncher(VANTROSA_LAUNCHER_TO_PROGRAMS));
  return launcher::run(steps, *commandLine.request);
}
