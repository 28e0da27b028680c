#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "client/ppd_generator.hpp"
#include "client/ppd_step_user.hpp"

namespace client {
namespace {

// Nobody's uid, which every distribution gives to processes that need none
// of their own (and which user namespaces show for unmapped ids).
constexpr uid_t sharedNobodyUid = 65534;

// Ids the step may run as: not root's, which would give it root's rights
// back, not nobody's, which other processes share, and an effective group
// apart from `realGroup` (see ppdStepCommand).
bool usable(const PPDStepIds& ids, gid_t realGroup) {
  return ids.uid != 0 && ids.uid != sharedNobodyUid && ids.gid != 0 && ids.gid != realGroup;
}

// The fresh ids are drawn from the top half of the 32-bit range: account
// tools allocate below 65536, and subordinate ids for containers start at
// 100000 and grow by 65536 a user, far below 2^31. (uid_t)-1 is not an id.
constexpr std::uint32_t freshIdLow = 0x80000000u;
constexpr std::uint32_t freshIdHigh = 0xFFFFFFFEu;
constexpr int freshIdAttempts = 64;

// Whether any process on the system runs with `uid` as one of its user ids,
// read from /proc/PID/status ("Uid:\treal\teffective\tsaved\tfs").
bool anyProcessRunsAs(uid_t uid) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return true;  // unknown: not fresh
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status("/proc/" + name + "/status");
    std::string key;
    while (status >> key) {
      if (key != "Uid:") {
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        continue;
      }
      for (int i = 0; i < 4; ++i) {
        std::uint64_t id = 0;
        if (status >> id && id == uid) found = true;
      }
      break;
    }
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace

std::optional<PPDStepIds> freshPPDStepIds() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::uint32_t> pick(freshIdLow, freshIdHigh);
  for (int attempt = 0; attempt < freshIdAttempts; ++attempt) {
    const uid_t id = pick(random);
    if (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr || anyProcessRunsAs(id)) continue;
    return PPDStepIds{id, id};
  }
  return std::nullopt;
}

std::optional<PPDStepIds> packagedPPDStepIds() {
  const passwd* user = ::getpwnam(ppdStepUser);
  if (user == nullptr) return std::nullopt;
  const group* own = ::getgrnam(ppdStepUser);
  return PPDStepIds{user->pw_uid, own != nullptr ? own->gr_gid : user->pw_gid};
}

std::vector<std::string> ppdStepCommand(const PPDStepIds& ids, gid_t realGroup, const std::string& toolPath,
                                        const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {
      "setpriv",
      "--reuid=" + std::to_string(ids.uid),
      // The real group differs from the effective one on purpose: the
      // kernel then marks every program the step executes as not dumpable
      // (execve keeps "dumpable" only when the real and effective ids are
      // equal), so that no process of the step's own uid may attach to it
      // or open its memory either; a prctl before exec would not survive
      // the exec of driverless. The tool (ipp2ppd) keeps both groups for
      // the driverless it starts. The real group is one that owns
      // nothing (nogroup), so the step gains nothing by switching to it.
      "--rgid=" + std::to_string(realGroup),
      "--egid=" + std::to_string(ids.gid),
      "--clear-groups",
      "--no-new-privs",
      "--",
      // With the groups apart every exec is a secure one, for which glibc
      // drops TMPDIR (root's folder for the run) among others: the tool
      // writes its temporary files in /tmp, where every user may.
      toolPath};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> toolCommand(const std::string& toolPath, const std::vector<std::string>& arguments) {
  if (geteuid() != 0) {
    std::vector<std::string> command = {toolPath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }
  // The package creates the step's own system user; an installation without
  // it (cmake --install into a prefix, a build's tests) gets ids that no
  // account and no running process has, drawn once per client run, so that
  // all the printers of one install run are described by one user, as they
  // are by the package's.
  const group* nogroup = ::getgrnam("nogroup");
  const gid_t realGroup = nogroup != nullptr ? nogroup->gr_gid : 65534;
  std::optional<PPDStepIds> ids = packagedPPDStepIds();
  if (!ids) {
    static const std::optional<PPDStepIds> freshForThisRun = freshPPDStepIds();
    ids = freshForThisRun;
  }
  if (!ids || !usable(*ids, realGroup)) {
    // toolCommand cannot fail, so the tool's place is taken by a command
    // that fails with the reason on standard error, which the run logs.
    return {"sh", "-c", "printf '%s\\n' \"$1\" >&2; exit 1", "sh",
            std::string("ipp2ppd: no user of its own for the PPD step: the system user ") + ppdStepUser +
                " must have ids other than root's, nobody's and nogroup's (adduser --system --group " + ppdStepUser +
                ")"};
  }
  return ppdStepCommand(*ids, realGroup, toolPath, arguments);
}

}  // namespace client
