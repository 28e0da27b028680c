#pragma once

#include <string>

// The printer record that travels from a print server's reply through the
// printers file to the install run.
namespace handoff {

// One printer as a print server describes it. Its JSON keys are "name",
// "description", "authMode" and "serverURL", in this order.
struct PrinterJSON {
  std::string Name;
  std::string Description;
  std::string AuthMode;   // passed on unchanged; decides whether the queue asks for credentials
  std::string ServerURL;  // the server that listed the printer

  bool operator==(const PrinterJSON&) const = default;
};

}  // namespace handoff
