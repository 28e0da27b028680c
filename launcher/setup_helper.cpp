// setup-helper: the launcher's one helper program. Its shell keeps no path
// and no rule of its own: the hand-off paths and rules come from the
// hand-off module's subcommands (support/handoff/shell_commands.hpp), and the
// decisions that need the client's rules or the scheduler's queue list from
// those below, so that they are made in compiled code by the install run's
// own rules rather than by a second copy in shell or by reading another
// program's (translated) words. The messages below go to standard error in
// the launcher's name.
//
//   setup-helper address HOST_PORT
//       exit 0 when HOST_PORT is a print server's address in the client's
//       form, else 1 with the reason on standard error.
//   setup-helper installer-image
//       exit 0 when an installer image is mounted (the client then finds the
//       print server through it), else 1.
//   setup-helper to-install
//       chosen names-file lines on standard input, one a line; writes those
//       whose queue the install run would still create or change, by the
//       printers file and the scheduler's queues.
//   setup-helper remove NAME...
//   setup-helper remove-all
//       removes the queues this product made that the names stand for, or
//       every one; writes each removed queue's name on a line. Exit 0 when
//       nothing named is left, 1 when a queue could not be removed or the
//       queues could not be listed, 2 when a name stands for a queue this
//       product did not make (nothing is removed then).

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/shell_commands.hpp"
#include "client/install.hpp"
#include "client/server_address.hpp"
#include "launcher/fleet_rules.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"

namespace {

constexpr int usageStatus = 64;

void say(std::string_view message) { std::cerr << "vantrosa-print-setup: " << message << '\n'; }

int usage() {
  std::cerr << "usage: setup-helper " << handoff::shell::usage
            << "\n"
               "       setup-helper address HOST_PORT\n"
               "       setup-helper installer-image\n"
               "       setup-helper to-install\n"
               "       setup-helper remove NAME...\n"
               "       setup-helper remove-all\n";
  return usageStatus;
}

int address(const std::string& hostPort) {
  const errors::Status checked = fleet::checkHostPort(hostPort);
  if (checked) return 0;
  std::cerr << checked.error().message() << '\n';
  return 1;
}

int installerImage() {
  const errors::Result<std::string> listing = client::listInstallerImages();
  return listing && !listing->empty() ? 0 : 1;
}

int toInstall() {
  std::vector<std::string> chosen;
  for (std::string line; std::getline(std::cin, line);) chosen.push_back(line);
  const auto printers = handoff::getAllPrinters(handoff::printerDataPath);
  if (!printers) {
    say("the printer records cannot be read: " + printers.error().message());
    return 1;
  }
  const auto queues = cupsqueues::List();
  if (!queues) {
    say(queues.error().message());
    return 1;
  }
  for (const std::string& line : fleet::linesToInstall(chosen, *printers, *queues)) std::cout << line << '\n';
  std::cout.flush();
  return std::cout ? 0 : 1;
}

int removeQueues(const std::vector<std::string>& names, bool all) {
  const auto queues = cupsqueues::List();
  if (!queues) {
    say(queues.error().message());
    return 1;
  }
  const fleet::Removal removal = all ? fleet::planRemovalOfAll(*queues) : fleet::planRemoval(*queues, names);
  for (const cupsqueues::Queue& queue : removal.foreign) {
    say("the queue " + textfmt::quote(queue.name) + " was not made by Vantrosa Print Setup (it prints to " +
        textfmt::quote(queue.deviceUri) + "); nothing was removed");
  }
  if (!removal.foreign.empty()) return 2;
  for (const std::string& name : removal.absent) say("there is no queue " + textfmt::quote(name) + " to remove");

  int status = 0;
  for (const std::string& queue : removal.queues) {
    process::Command command{.argv = {"lpadmin", "-x", queue}};
    command.in = process::NullInput{};
    command.out = process::Discard{};
    const errors::Result<process::Exit> ran = process::run(command);
    if (ran && ran->success()) {
      std::cout << queue << '\n';
      continue;
    }
    say("the queue " + textfmt::quote(queue) + " could not be removed: " +
        (ran ? process::exitError(*ran).message() : ran.error().message()));
    status = 1;
  }
  std::cout.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) return usage();
  if (const std::optional<int> status = handoff::shell::run(args)) return *status;
  const std::string& command = args.front();
  if (command == "address" && args.size() == 2) return address(args[1]);
  if (command == "installer-image" && args.size() == 1) return installerImage();
  if (command == "to-install" && args.size() == 1) return toInstall();
  if (command == "remove-all" && args.size() == 1) return removeQueues({}, true);
  if (command == "remove" && args.size() >= 2) return removeQueues({args.begin() + 1, args.end()}, false);
  return usage();
}
