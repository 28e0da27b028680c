#include "client/ppd_generator.hpp"

namespace client {

// macOS's tool runs as the client does: the installer that runs the install
// run as root is the one to run it as an unprivileged user (see the README).
std::vector<std::string> toolCommand(const std::string& toolPath, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{toolPath};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace client
