/*
 * Decides what root's side may take from its surroundings, working only on values passed in:
 * environment entries are filtered by name, group names are matched against those CUPS accepts,
 * and the facts of a folder are judged. Nothing here reads the machine, so the caller must supply
 * current facts.
 */
#include "launcher/host_rules.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace hostrules {
namespace {

std::string lowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7f can be.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<std::string> rootsEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> kept;
  for (const std::string& entry : environment) {
    // The whole name is compared, so LANGX is dropped. An entry without '=' counts as a name
    // throughout.
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "LANG" || name == "LANGUAGE" || name == "TERM" || name == "TZ" || name.starts_with("LC_")) {
      kept.push_back(entry);
    }
  }
  // The caller's own PATH was not kept above, so this is the only one.
  kept.push_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  return kept;
}

std::vector<std::string> cupsAdministratorGroups(std::optional<std::string_view> cupsFilesConf) {
  std::vector<std::string> groups{"lpadmin"};
  if (!cupsFilesConf) return groups;
  std::istringstream lines{std::string(*cupsFilesConf)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword;
    // Blank lines have no first word, and a commented line's first word starts with '#', so both
    // are passed over.
    if (!(words >> keyword) || lowerCase(keyword) != "systemgroup") continue;
    for (std::string group; words >> group;) groups.push_back(group);
  }
  return groups;
}

bool mayAdministerCups(uid_t euid, const std::vector<std::string>& groupNames,
                       std::optional<std::string_view> cupsFilesConf) {
  if (euid == 0) return true;
  const std::vector<std::string> administrators = cupsAdministratorGroups(cupsFilesConf);
  return std::ranges::any_of(groupNames,
                             [&](const std::string& group) { return std::ranges::find(administrators, group) != administrators.end(); });
}

errors::Status checkRootsLogFolder(const FolderFacts& folder) {
  const std::string path = rootsLogRoot;
  if (folder.link || !folder.directory) {
    return errors::fail(path + " is not a folder (a link or a file is in its place); remove it");
  }
  // Mode 0775 leaves 0020 here and is refused; 0755 leaves 0. The sticky bit does not excuse write
  // permission for others.
  if (folder.owner != 0 || (folder.mode & (S_IWGRP | S_IWOTH)) != 0) {
    return errors::fail(path + " is not root's own folder that only root may change; remove it");
  }
  return {};
}

}  // namespace hostrules
