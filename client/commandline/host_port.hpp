#pragma once

#include <string>
#include <string_view>

// host_port, a host and a port joined by an underscore, comes from two
// places that split it by slightly different rules, on purpose: the command
// line, and the installer disk image's file name. Both rules are here side by
// side so that the one difference stays visible.
namespace commandline {

struct HostPort {
  std::string host;
  std::string port;
  bool operator==(const HostPort&) const = default;
};

// The command line's host_port split at its last underscore; a trailing
// underscore leaves an empty port and a host without it ("h_" is host "h").
HostPort splitCommandLineHostPort(std::string_view hostPort);

// The installer image's host_port split at its last underscore; a trailing
// underscore stays with the host ("h_" is host "h_").
HostPort splitImageHostPort(std::string_view hostPort);

}  // namespace commandline
