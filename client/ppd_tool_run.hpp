#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/errors/error.hpp"

// One run of the IPP-to-PPD tool: the command that runs it (toolCommand) and
// whatever must stay up while it runs. PPDGenerator::Generate prepares one,
// runs its command and drops it once the tool has ended.
namespace client {

class PPDToolRun {
 public:
  // On Linux an ipps:// printer is reached through a relay on loopback: the
  // client opens the TLS connection itself, verified as the fetch run
  // verifies its server (the system's trust store, the printer's host name),
  // and the tool is given "ipp://127.0.0.1:PORT/..." for its run only, since
  // driverless accepts any certificate. A certificate that the store does not
  // accept for the host fails here, before the tool runs. macOS's tool
  // verifies by itself and is run as given.
  static errors::Result<PPDToolRun> prepare(const std::string& toolPath, const std::vector<std::string>& arguments);

  PPDToolRun(PPDToolRun&&) noexcept;
  PPDToolRun& operator=(PPDToolRun&&) noexcept;
  ~PPDToolRun();

  const std::vector<std::string>& command() const { return command_; }

 private:
  struct Relay;  // per operating system
  PPDToolRun(std::vector<std::string> command, std::unique_ptr<Relay> relay);
  std::vector<std::string> command_;
  std::unique_ptr<Relay> relay_;
};

}  // namespace client
