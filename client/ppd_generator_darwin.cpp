#include "client/ppd_generator.hpp"

#include <utility>

#include "client/ppd_tool_run.hpp"

namespace client {

// macOS's tool runs as the client does: the installer that runs the install
// run as root is the one to run it as an unprivileged user (see the README).
std::vector<std::string> toolCommand(const std::string& toolPath, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{toolPath};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace client

namespace client {

struct PPDToolRun::Relay {};

PPDToolRun::PPDToolRun(std::vector<std::string> command, std::unique_ptr<Relay> relay)
    : command_(std::move(command)), relay_(std::move(relay)) {}
PPDToolRun::PPDToolRun(PPDToolRun&&) noexcept = default;
PPDToolRun& PPDToolRun::operator=(PPDToolRun&&) noexcept = default;
PPDToolRun::~PPDToolRun() = default;

errors::Result<PPDToolRun> PPDToolRun::prepare(const std::string& toolPath,
                                               const std::vector<std::string>& arguments) {
  return PPDToolRun(toolCommand(toolPath, arguments), nullptr);
}

}  // namespace client
