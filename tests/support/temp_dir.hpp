#pragma once

// The tests' one temporary folder, and the copies in it of the programs that
// a test has run as another user.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "support/errors/error.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

// Copies `program` into `folder` (made when missing) as a file that every
// user may read and run, and opens `folder` to them: a program that a test
// starts as another user (run as root, the client has the IPP-to-PPD step
// done by a user of its own) cannot reach the sources or the build when the
// clone sits in a folder only root may enter, such as root's home. Returns
// the copy's path.
inline errors::Result<std::filesystem::path> reachableCopy(const std::filesystem::path& program,
                                                           const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) fs::permissions(folder, testfiles::everyone, error);
  if (error) return errors::fail(errors::fromErrno("mkdir", folder.string(), error.value()));
  const fs::path copy = folder / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(copy, testfiles::everyone, error);
  if (error) return errors::fail(errors::fromErrno("copy", copy.string(), error.value()));
  return copy;
}

// A folder's path, which joins as a path ("/") and as text ("+", as tests
// that build paths from strings write it).
class FolderPath : public std::filesystem::path {
 public:
  using std::filesystem::path::path;
  std::string operator+(std::string_view tail) const { return string() + std::string(tail); }
};

// A fresh folder under $TMPDIR (else /tmp), removed with all its contents
// when the object goes away. Movable, not copyable.
class TempDir {
 public:
  // Who besides the owner may use the folder: nobody, or every user, for a
  // folder that a program run as another user writes into (the stand-in
  // IPP-to-PPD tool records its calls there).
  enum class Access { Owner, Everyone };

  // Under `base` when one is given. When the folder cannot be made, path()
  // is empty and error() says why.
  explicit TempDir(Access access = Access::Owner, const std::filesystem::path& base = {}) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string parent =
        !base.empty() ? base.string() : tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : "/tmp";
    std::string pattern = parent + "/vantrosa-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = errors::fromErrno("mkdtemp", pattern, errno).message();
      return;
    }
    path_ = FolderPath(pattern);
    if (access == Access::Everyone) {
      std::error_code ignored;
      std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    }
  }
  // The same, for callers that pass errors on.
  static errors::Result<TempDir> make(Access access = Access::Owner) {
    TempDir dir(access);
    if (dir.path_.empty()) return errors::fail(dir.error_);
    return dir;
  }
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)), error_(std::move(other.error_)) {
    other.path_.clear();
  }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const FolderPath& path() const { return path_; }
  const std::string& error() const { return error_; }

  // A copy of `program` in this folder's "programs" subfolder that every
  // user may read and run (see reachableCopy); the folder itself becomes
  // enterable by everyone.
  errors::Result<std::filesystem::path> reachableCopy(const std::filesystem::path& program) const {
    std::error_code error;
    std::filesystem::permissions(path_,
                                 std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add, error);
    if (error) return errors::fail(errors::fromErrno("chmod", path_.string(), error.value()));
    return testsupport::reachableCopy(program, path_ / "programs");
  }

 private:
  FolderPath path_;
  std::string error_;
};

}  // namespace testsupport
