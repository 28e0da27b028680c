#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "support/errors/error.hpp"

// Plain file-descriptor work shared by the packages that talk to the
// system directly.
namespace fileio {

// An open file descriptor that closes itself when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, ignoring what the system says.
  void reset();
  // Closes now and reports the system's answer, for a caller to whom a
  // failed close means lost data.
  errors::Status close(const std::string& name);

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, retrying short and interrupted writes. The error
// names the file as `name` ("write NAME: no space left on device").
errors::Status writeAll(int fd, std::string_view bytes, const std::string& name);

// The whole content of the file at `path`; errors read "open PATH: ..." or
// "read PATH: ...".
errors::Result<std::string> readFile(const std::string& path);

// Opens `path` for reading only when it is a regular file itself of at most
// `maxBytes` bytes. A symbolic link is not followed ("open PATH: is a
// symbolic link"), a named pipe, device or folder is refused without waiting
// on it ("open PATH: not a regular file", "open PATH: is a directory"), and a
// larger file fails with tooLarge: files at fixed names in a shared folder
// may have been put there by anyone.
errors::Result<UniqueFd> openRegularFile(const std::string& path, std::size_t maxBytes);

// "PATH is larger than N bytes": the error of a file that holds more than a
// reader is willing to take (also when it grows while being read).
errors::Error tooLarge(const std::string& path, std::size_t maxBytes);

// The whole content of the regular file at `path` (see openRegularFile), of
// at most `maxBytes` bytes; a read error reads "read PATH: ...".
errors::Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// The rest of the open file `fd`, of at most `maxBytes` bytes (tooLarge
// otherwise, also when it grows while being read); errors name it `path`.
errors::Result<std::string> readOpenFile(int fd, const std::string& path, std::size_t maxBytes);

// A new file that is to take the place of the one at a path: it is created
// beside that path under a fresh name no one else can have opened, filled
// through fd(), and renamed over the path by commit(). Whatever stood at the
// path before (a symbolic link, a named pipe, a file of another user) is
// replaced, never written through or waited on, and a reader sees either the
// earlier file or the complete new one. Unless committed, the new file is
// removed when the object goes away.
class ReplacementFile {
 public:
  // Creates the new file with permission bits `mode`, less the process's
  // file-creation mask. Fails with "create temporary file NAME: ...".
  static errors::Result<ReplacementFile> create(const std::string& path, mode_t mode);

  ReplacementFile(ReplacementFile&& other) noexcept
      : path_(std::move(other.path_)),
        temporary_(std::exchange(other.temporary_, std::string())),
        file_(std::move(other.file_)) {}
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  int fd() const { return file_.get(); }
  // Closes the new file and renames it over the path ("close PATH: ...",
  // "replace PATH: ..."). On failure the new file is removed and the path
  // keeps what it held.
  errors::Status commit();

 private:
  ReplacementFile(std::string path, std::string temporary, UniqueFd file)
      : path_(std::move(path)), temporary_(std::move(temporary)), file_(std::move(file)) {}
  void discard();

  std::string path_;
  std::string temporary_;  // empty once renamed or removed
  UniqueFd file_;
};

// What stood at a path before it is replaced, kept under a second name beside
// it (a hard link: no copy, no moment without the path) so that it can be put
// back. Whatever is kept is dropped when the object goes away unless restored.
class FileBackup {
 public:
  // Keeps what is at `path`; nothing at `path` (or a folder, which no file
  // can replace) is kept as nothing. Fails with "keep PATH: ..." when the
  // entry cannot be linked.
  static errors::Result<FileBackup> of(const std::string& path);

  FileBackup(FileBackup&& other) noexcept
      : path_(std::move(other.path_)), kept_(std::exchange(other.kept_, std::string())) {}
  FileBackup& operator=(FileBackup&&) = delete;
  FileBackup(const FileBackup&) = delete;
  FileBackup& operator=(const FileBackup&) = delete;
  ~FileBackup();

  // Whether a file (or link) stood at the path and is kept.
  bool keptAny() const { return !kept_.empty(); }

  // Puts back what stood at the path, in one step; when nothing stood there,
  // removes what stands there now.
  errors::Status restore();

 private:
  FileBackup(std::string path, std::string kept) : path_(std::move(path)), kept_(std::move(kept)) {}

  std::string path_;
  std::string kept_;  // empty when nothing was kept or once restored
  bool restored_ = false;
};

// Replaces the file at `path` in one step with `content` (ReplacementFile).
// A write error names `path` ("write PATH: ...").
errors::Status replaceFile(const std::string& path, std::string_view content, mode_t mode);

}  // namespace fileio
