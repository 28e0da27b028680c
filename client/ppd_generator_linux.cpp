#include <unistd.h>

#include "client/ppd_generator.hpp"

namespace client {
namespace {

// Who the tool runs as when the client is root: a user and group that own
// nothing, without supplementary groups, and unable to gain rights again
// through a set-user-ID program. Only lpadmin runs as root.
constexpr const char* unprivilegedUser = "nobody";
constexpr const char* unprivilegedGroup = "nogroup";

}  // namespace

std::vector<std::string> toolCommand(const std::string& toolPath, const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (geteuid() == 0) {
    command = {"setpriv",
               std::string("--reuid=") + unprivilegedUser,
               std::string("--regid=") + unprivilegedGroup,
               "--clear-groups",
               "--no-new-privs",
               "--",
               // The run's own TMPDIR is root's; the tool writes its
               // temporary files where every user may.
               "env",
               "TMPDIR=/tmp"};
  }
  command.push_back(toolPath);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace client
