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

#include <iostream>
#include <string>

#include "client/install.hpp"
#include "client/printers.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.ends_with('\r')) line.pop_back();
    const std::string name = client::getPrinterName(line);
    if (name.empty()) continue;
    std::cout << line << '\0' << name << '\0' << client::queueName(name) << '\0';
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
