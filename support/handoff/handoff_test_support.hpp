#pragma once

// Fixtures shared by the hand-off files' tests: a folder of their own, a way
// to make every write fail, and what another user may have put at a path.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace handoff::testing {

using testfiles::readFile;
using testfiles::writeFile;

class HandOffFiles : public ::testing::Test {
 protected:
  void SetUp() override { previousMask = umask(0); }
  void TearDown() override { umask(previousMask); }

  static struct stat statusOf(const std::filesystem::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
  }
  static mode_t modeOf(const std::filesystem::path& path) { return statusOf(path).st_mode & 07777; }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testsupport::TempDir dir{testsupport::TempDir::Access::Everyone};
  mode_t previousMask = 0;
};

// Every write to a file fails with "file too large" while the object lives.
class NoFileMayGrow {
 public:
  NoFileMayGrow() : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit none{0, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileMayGrow() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  NoFileMayGrow(const NoFileMayGrow&) = delete;
  NoFileMayGrow& operator=(const NoFileMayGrow&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

// What another user may have put at the path: the reader takes only a
// regular file of bounded size, never follows a link and never waits on a
// pipe. Who owns the file does not matter: the picker runs as the user.
struct Planted {
  std::string label;
  std::function<void(const std::string& path)> plant;
  std::string cause;  // empty: the file is read; PATH stands for the path
};

inline std::vector<Planted> plantedAt(std::size_t maxSize, const std::string& content) {
  return {
      {"another user's file", [content](const std::string& path) {
         writeFile(path, content);
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, ""},
      {"a symbolic link to a readable file", [content](const std::string& path) {
         writeFile(path + ".target", content);
         std::filesystem::create_symlink(path + ".target", path);
       }, "open PATH: is a symbolic link"},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       "open PATH: not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "open PATH: is a directory"},
      {"a file one byte over the limit", [maxSize, content](const std::string& path) {
         writeFile(path, content);
         std::filesystem::resize_file(path, maxSize + 1);  // sparse: no memory taken
       }, "PATH is larger than " + std::to_string(maxSize) + " bytes"},
  };
}

inline std::string withPath(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, path);
  return text;
}

}  // namespace handoff::testing
