#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"

// The launcher's rules about this machine, as pure functions over what the
// launcher reads: who may change CUPS queues without asking, and whether
// root's log folder is fit to work in.
namespace hostrules {

// Root runs nothing of a user's: no variable of a session that sudo -E or a
// desktop terminal hands over (display, session bus, runtime folder, CUPS
// server, HOME), and none that would have root's fetch trust another
// certificate authority or go through a proxy of the caller's choosing. What
// stays of `environment` ("NAME=value" entries) is the language and the
// terminal (LANG, LANGUAGE, LC_*, TERM, TZ); the search path is the system's,
// as the root side's, so that no caller chooses a program.
std::vector<std::string> rootsEnvironment(const std::vector<std::string>& environment);

// The groups whose members CUPS lets change queues: lpadmin, and every group
// that a SystemGroup line of cups-files.conf names (its keyword in any case,
// the names after it separated by blanks). `cupsFilesConf` is the file's
// text, nothing when it cannot be read.
std::vector<std::string> cupsAdministratorGroups(std::optional<std::string_view> cupsFilesConf);

// Whether a user may change CUPS queues without asking for a password: root,
// or a member (by `groupNames`, the names of the process's groups) of one of
// the groups above.
bool mayAdministerCups(uid_t euid, const std::vector<std::string>& groupNames,
                       std::optional<std::string_view> cupsFilesConf);

// Root's folder for its working folders.
inline constexpr const char* rootsLogRoot = "/var/log/vantrosa-print-setup";

// What lstat tells of root's log folder.
struct FolderFacts {
  bool link = false;
  bool directory = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

// Root works in its log folder only when it is a real folder (not a link),
// root's, and not writable by its group or others: no one else can then put
// a link there that would lead root's writes elsewhere. Fails with the
// message the launcher shows.
errors::Status checkRootsLogFolder(const FolderFacts& folder);

}  // namespace hostrules
