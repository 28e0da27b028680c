#include "support/handoff/file_access.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

namespace handoff {

bool mayReplace(uid_t self, uid_t entryOwner, uid_t folderOwner, bool folderSticky) {
  return !folderSticky || self == 0 || self == entryOwner || self == folderOwner;
}

namespace {

// The user's name, or nothing for an id with no user name.
std::optional<std::string> userName(uid_t user) {
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::nullopt;
}

// "nobody, uid 65534", or "uid N" for an id with no user name.
std::string ownerText(uid_t owner) {
  const std::optional<std::string> name = userName(owner);
  return name ? fmt::format("{}, uid {}", *name, owner) : fmt::format("uid {}", owner);
}

}  // namespace

errors::Status checkReplaceable(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return {};
    return errors::fail(errors::fromErrno("lstat", path, errno));
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  struct stat folderInfo {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) {
    return errors::fail(errors::fromErrno("stat", folder, errno));
  }
  if (mayReplace(::geteuid(), entry.st_uid, folderInfo.st_uid, (folderInfo.st_mode & S_ISVTX) != 0)) return {};
  return errors::fail(fmt::format(
      "cannot replace {}: another user's file is in the way (owned by {}); root must remove it", path,
      ownerText(entry.st_uid)));
}

std::string userText(uid_t user) {
  const std::optional<std::string> name = userName(user);
  return name ? fmt::format("{} (uid {})", *name, user) : fmt::format("uid {}", user);
}

ReadVerdict judgeReadable(const FileFacts& facts, const ReadRule& rule) {
  if (!facts.regular) return ReadVerdict::NotRegular;
  if (facts.links != 1) return ReadVerdict::HardLinked;
  if (facts.owner != rule.user && !(rule.rootMayOwn && facts.owner == 0)) return ReadVerdict::ForeignOwner;
  if (facts.size > rule.maxBytes) return ReadVerdict::TooLarge;
  return ReadVerdict::Readable;
}

errors::Result<fileio::UniqueFd> openHandoffFile(const std::string& path, const ReadRule& rule) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
  fileio::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) {
    const int openError = errno;
    if (openError == ELOOP) return errors::fail(path + " is a symbolic link, not a regular file");
    return errors::fail(errors::fromErrno("open", path, openError));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errors::fail(errors::fromErrno("stat", path, errno));
  const FileFacts facts{.regular = S_ISREG(info.st_mode),
                        .links = info.st_nlink,
                        .owner = info.st_uid,
                        .size = static_cast<std::uintmax_t>(info.st_size)};
  switch (judgeReadable(facts, rule)) {
    case ReadVerdict::Readable:
      return file;
    case ReadVerdict::NotRegular:
      return errors::fail(path + " is not a regular file");
    case ReadVerdict::HardLinked:
      return errors::fail(fmt::format("{} has {} links; a hand-off file has one", path, facts.links));
    case ReadVerdict::ForeignOwner:
      return errors::fail(fmt::format("{} belongs to {}, not to {}{}", path, userText(facts.owner),
                                      userText(rule.user), rule.rootMayOwn ? " nor to root" : ""));
    case ReadVerdict::TooLarge:
      return errors::fail(fileio::tooLarge(path, rule.maxBytes));
  }
  return errors::fail(path + " is not a regular file");
}

}  // namespace handoff
