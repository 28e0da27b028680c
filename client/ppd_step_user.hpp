#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Who runs the PPD step on Linux when the client is root (toolCommand). The
// step talks to a printer that a user chose and hands root the PPD that
// lpadmin installs, so it runs as a user of its own: a shared one such as
// nobody would let any other process of that uid stop it, attach to it and
// change the PPD.
namespace client {

// The system user (and group) that the Debian package creates for the step.
inline constexpr const char* ppdStepUser = "vantrosa-ppd";

struct PPDStepIds {
  uid_t uid;
  gid_t gid;
};

// The package's user, when it exists: its uid, and its own group (else its
// primary group).
std::optional<PPDStepIds> packagedPPDStepIds();

// Ids that no account, no group and no running process has, drawn at random
// from a range that account tools and container id maps leave alone; nullopt
// when none was found in a few draws.
std::optional<PPDStepIds> freshPPDStepIds();

// The command that runs the tool as `ids` with no supplementary groups, no
// way to gain privileges and `realGroup` as its real group (see the comment
// in the definition).
std::vector<std::string> ppdStepCommand(const PPDStepIds& ids, gid_t realGroup, const std::string& toolPath,
                                        const std::vector<std::string>& arguments);

}  // namespace client
