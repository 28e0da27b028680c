/*
 * Reads, writes and replaces files through raw descriptors, turning errno into errors that name
 * the path. Bounded reading has two stages: openRegularFile checks type and size on the open
 * descriptor, and readOpenFile applies the limit again to the bytes that arrive. Replacing goes
 * through create, writeAll and commit, and an object abandoned before commit removes its temporary
 * file. A FileBackup has to be made before the path is changed, since it keeps the entry it finds
 * there. Both classes use an empty temporary name to mean that there is nothing left to clean up.
 */
#include "support/fileio/fileio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace fileio {
namespace {

// "NAME.tmp-" and twelve random characters: a name nobody can have prepared.
std::string temporaryNameBeside(const std::string& path) {
  static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  // Two 32-bit draws make 64 bits. Twelve digits in base 36 cover about 4.7e18 values, less than
  // the 1.8e19 that 64 bits can hold, so the bits do not run out before the last digit.
  std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  std::string name = path + ".tmp-";
  for (int i = 0; i < 12; ++i, bits /= 36) name += alphabet[bits % 36];
  return name;
}

}  // namespace

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

errors::Status UniqueFd::close(const std::string& name) {
  // The member is set to -1 before the result is known, so the destructor cannot close the same
  // number again, when it may already belong to another file.
  if (::close(std::exchange(fd_, -1)) != 0) return errors::fail(errors::fromErrno("close", name, errno));
  return {};
}

errors::Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("write", name, errno));
    }
    // After a short write only the rest is sent: if 4 of 10 bytes were written, the next round
    // starts at the fifth. Empty input makes no system call at all.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

errors::Result<std::string> readFile(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return errors::fail(errors::fromErrno("open", path, errno));
  std::string content;
  char chunk[8192];
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("read", path, errno));
    }
    if (count == 0) return content;
    content.append(chunk, static_cast<std::size_t>(count));
  }
}

errors::Result<UniqueFd> openRegularFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    // Saved because lstat below may overwrite errno.
    const int openError = errno;
    struct stat link {};
    // ELOOP can also come from links in a parent folder, so lstat confirms that the last component
    // itself is the link.
    if (openError == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return errors::fail("open " + path + ": is a symbolic link");
    }
    return errors::fail(errors::fromErrno("open", path, openError));
  }
  struct stat info {};
  // Examines the open descriptor rather than the path, so the file that is checked is the one that
  // will be read, even if the path changes meanwhile.
  if (::fstat(file.get(), &info) != 0) return errors::fail(errors::fromErrno("stat", path, errno));
  // A folder can be opened for reading, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) return errors::fail(errors::fromErrno("open", path, EISDIR));
  if (!S_ISREG(info.st_mode)) return errors::fail("open " + path + ": not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return errors::fail(tooLarge(path, maxBytes));
  return file;
}

errors::Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return errors::Error(path + " is larger than " + std::to_string(maxBytes) + " bytes");
}

errors::Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  errors::Result<UniqueFd> file = openRegularFile(path, maxBytes);
  if (!file) return std::unexpected(std::move(file.error()));
  return readOpenFile(file->get(), path, maxBytes);
}

errors::Result<std::string> readOpenFile(int fd, const std::string& path, std::size_t maxBytes) {
  struct stat info {};
  std::string content;
  // This just reserves memory. If the size is unknown or too large, the loop below still decides.
  if (::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) <= maxBytes) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errors::fail(errors::fromErrno("read", path, errno));
    }
    if (count == 0) return content;
    // The content never exceeds the limit, so the subtraction cannot wrap. With a limit of 10 and
    // 8 bytes held, 2 more are accepted and 3 are refused.
    if (static_cast<std::size_t>(count) > maxBytes - content.size()) return errors::fail(tooLarge(path, maxBytes));
    content.append(chunk, static_cast<std::size_t>(count));
  }
}

errors::Result<ReplacementFile> ReplacementFile::create(const std::string& path, mode_t mode) {
  constexpr int attempts = 100;
  std::string temporary;
  // Starts as EEXIST to enter the loop; afterwards only a name already taken leads to another try,
  // and other errors end it at once.
  int error = EEXIST;
  for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
    temporary = temporaryNameBeside(path);
    // O_EXCL: only a file this call made itself, never one (or a link)
    // that was already there.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return ReplacementFile(path, std::move(temporary), UniqueFd(fd));
    error = errno;
  }
  return errors::fail(errors::fromErrno("create temporary file", temporary, error));
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  file_.reset();
  // The name is empty after a commit, an earlier discard or a move, so the destructor then removes
  // nothing.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

errors::Status ReplacementFile::commit() {
  // Closing comes before the rename because a write error may surface only at close, and an
  // incomplete file must not take the path's place.
  if (errors::Status closed = file_.close(path_); !closed) {
    discard();
    return closed;
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    // Saved because the system calls in discard may change errno.
    const int renameError = errno;
    discard();
    return errors::fail(errors::fromErrno("replace", path_, renameError));
  }
  // The temporary name no longer exists, and clearing it tells the destructor that there is
  // nothing to remove.
  temporary_.clear();
  return {};
}

errors::Result<FileBackup> FileBackup::of(const std::string& path) {
  constexpr int attempts = 100;
  int error = EEXIST;
  for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
    std::string kept = temporaryNameBeside(path);
    // The entry itself, a symbolic link included, never what it points to.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) return FileBackup(path, std::move(kept));
    error = errno;
  }
  // A folder cannot be linked, and no file can be put in its place either.
  struct stat entry {};
  // An empty kept name records that nothing stood here, which later makes restore remove whatever
  // has appeared at the path.
  if (error == ENOENT || (::lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode))) {
    return FileBackup(path, std::string());
  }
  return errors::fail(errors::fromErrno("keep", path, error));
}

FileBackup::~FileBackup() {
  if (!kept_.empty()) ::unlink(kept_.c_str());
}

errors::Status FileBackup::restore() {
  if (restored_) return {};
  restored_ = true;
  if (kept_.empty()) {
    // A path that is already empty is the wanted state, so ENOENT counts as success.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return errors::fail(errors::fromErrno("remove", path_, errno));
    return {};
  }
  if (::rename(kept_.c_str(), path_.c_str()) != 0) return errors::fail(errors::fromErrno("restore", path_, errno));
  kept_.clear();
  return {};
}

errors::Status replaceFile(const std::string& path, std::string_view content, mode_t mode) {
  errors::Result<ReplacementFile> file = ReplacementFile::create(path, mode);
  if (!file) return std::unexpected(std::move(file.error()));
  // Returning early destroys the ReplacementFile, which removes the temporary file and leaves the
  // path as it was.
  if (errors::Status written = writeAll(file->fd(), content, path); !written) return written;
  return file->commit();
}

}  // namespace fileio
