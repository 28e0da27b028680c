// queue-names: which printer, and which CUPS queue, a names-file line stands
// for. The launcher needs both to tell which chosen printers now have a
// queue; it asks this program so that the rules are the install run's own,
// byte for byte, rather than a second copy written in shell.
//
// Reads lines on standard input (a carriage return before the line feed is
// dropped, as the install run drops it) and writes, for every line that names
// a printer, three fields each ended by a NUL byte: the line, the printer's
// name and its queue's name. Lines that name no printer are left out, as the
// install run skips them.
//
// With --queues it writes instead, for every such line, the printer's name
// and whether the local scheduler now has its queue, "yes" or "no", each
// ended by a NUL byte. The queues are read over IPP and compared by name
// here: a queue name is never handed to a program, where one such as "-l"
// would be read as an option. When the scheduler cannot be asked, the
// reason goes to standard error and the status is 1.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/install.hpp"
#include "client/printers.hpp"
#include "support/cupsqueues/cupsqueues.hpp"

namespace {

struct Printer {
  std::string line;
  std::string name;
  std::string queue;
};

std::vector<Printer> readPrinters(std::istream& in) {
  std::vector<Printer> printers;
  std::string line;
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();
    std::string name = client::getPrinterName(line);
    if (name.empty()) continue;
    std::string queue = client::queueName(name);
    printers.push_back({std::move(line), std::move(name), std::move(queue)});
  }
  return printers;
}

int writeQueueStates(const std::vector<Printer>& printers) {
  const auto queues = cupsqueues::List();
  if (!queues) {
    std::cerr << "queue-names: " << queues.error().message() << '\n';
    return 1;
  }
  for (const Printer& printer : printers) {
    const bool hasQueue = cupsqueues::Find(*queues, printer.queue) != nullptr;
    std::cout << printer.name << '\0' << (hasQueue ? "yes" : "no") << '\0';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args != std::vector<std::string_view>{"--queues"}) {
    std::cerr << "usage: queue-names [--queues] <LINES\n";
    return 64;
  }
  const std::vector<Printer> printers = readPrinters(std::cin);
  int status = 0;
  if (args.empty()) {
    for (const Printer& printer : printers) {
      std::cout << printer.line << '\0' << printer.name << '\0' << printer.queue << '\0';
    }
  } else {
    status = writeQueueStates(printers);
  }
  std::cout.flush();
  return std::cout ? status : 1;
}
