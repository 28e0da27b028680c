#include "client/commandline/host_port.hpp"

namespace commandline {

HostPort splitCommandLineHostPort(std::string_view hostPort) {
  const auto underscore = hostPort.rfind('_');
  if (underscore == std::string_view::npos) return {std::string(hostPort), ""};
  return {std::string(hostPort.substr(0, underscore)), std::string(hostPort.substr(underscore + 1))};
}

HostPort splitImageHostPort(std::string_view hostPort) {
  const size_t underscore = hostPort.rfind('_');
  if (underscore == std::string_view::npos || underscore + 1 == hostPort.size()) {
    return {std::string(hostPort), ""};
  }
  return {std::string(hostPort.substr(0, underscore)), std::string(hostPort.substr(underscore + 1))};
}

}  // namespace commandline
