#include "support/fileio/fileio.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

class FileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty()) << scratch.error();
    previousMask = umask(022);
  }
  void TearDown() override { umask(previousMask); }

  static void write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  testsupport::TempDir scratch;
  fs::path dir = scratch.path();
  mode_t previousMask = 0;
};

TEST_F(FileIO, ReadsWhatWasWrittenWhole) {
  const auto path = (dir / "data").string();
  const std::string content(100000, 'x');  // more than one read's chunk
  {
    fileio::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    ASSERT_TRUE(fileio::writeAll(file.get(), content, path).has_value());
    ASSERT_TRUE(file.close(path).has_value());
    EXPECT_FALSE(file);
  }
  const auto read = fileio::readFile(path);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, content);
}

TEST_F(FileIO, ErrorsNameTheOperationAndTheFile) {
  const auto missing = (dir / "missing").string();
  EXPECT_EQ(fileio::readFile(missing).error().message(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(fileio::readFile(dir.string()).error().message(), "read " + dir.string() + ": is a directory");

  fileio::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  EXPECT_EQ(fileio::writeAll(full.get(), "x", "/dev/full").error().message(),
            "write /dev/full: no space left on device");
}

TEST_F(FileIO, DescriptorClosesWhenItGoesOutOfScopeOrMoves) {
  int raw = -1;
  {
    fileio::UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = first.get();
    fileio::UniqueFd second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT: checking the moved-from state is the point
    EXPECT_EQ(second.get(), raw);
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

TEST_F(FileIO, ReadRegularFileTakesOnlyARegularFileUpToTheLimit) {
  const auto path = dir / "input";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string want;   // the content, when reading succeeds
    std::string error;  // else the error, PATH standing for the path
  };
  const Case cases[] = {
      {"regular file", [&] { write(path, "0123456789"); }, "0123456789", ""},
      {"empty file", [&] { write(path, ""); }, "", ""},
      {"another user's file", [&] {
         write(path, "theirs");
         ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
       }, "theirs", ""},
      {"one byte over the limit", [&] { write(path, "0123456789A"); }, "", "PATH is larger than 10 bytes"},
      {"far over the limit (sparse)", [&] {
         write(path, "");
         fs::resize_file(path, std::uintmax_t{1} << 40);
       }, "", "PATH is larger than 10 bytes"},
      {"link to a regular file", [&] {
         write(dir / "target", "secret");
         fs::create_symlink(dir / "target", path);
       }, "", "open PATH: is a symbolic link"},
      {"dangling link", [&] { fs::create_symlink(dir / "nowhere", path); }, "", "open PATH: is a symbolic link"},
      {"named pipe without a writer", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }, "",
       "open PATH: not a regular file"},
      {"folder", [&] { fs::create_directory(path); }, "", "open PATH: is a directory"},
      {"nothing", [] {}, "", "open PATH: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    c.plant();
    const auto read = fileio::readRegularFile(path.string(), 10);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, c.want);
    } else {
      ASSERT_FALSE(read.has_value());
      std::string error = c.error;
      error.replace(error.find("PATH"), 4, path.string());
      EXPECT_EQ(read.error().message(), error);
    }
  }
  EXPECT_EQ(fileio::readRegularFile("/dev/null", 10).error().message(), "open /dev/null: not a regular file");
}

TEST_F(FileIO, ReplaceFileReplacesWhateverWasPlantedAtThePath) {
  const auto path = dir / "output";
  const auto precious = dir / "precious";
  struct Case {
    std::string name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"nothing", [] {}},
      {"an older, longer file", [&] { write(path, "an older and much longer content"); }},
      {"another user's writable file", [&] {
         write(path, "theirs");
         ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
         ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
       }},
      {"a link to another file", [&] { fs::create_symlink(precious, path); }},
      {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", path); }},
      {"a named pipe nobody reads", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
      {"a huge sparse file", [&] {
         write(path, "");
         fs::resize_file(path, std::uintmax_t{1} << 40);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    write(precious, "precious");
    c.plant();

    const auto replaced = fileio::replaceFile(path.string(), "new\ncontent", 0640);

    ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0640u & ~022u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(read(path), "new\ncontent");
    EXPECT_EQ(read(precious), "precious");
    EXPECT_EQ(entries(), (std::set<std::string>{"output", "precious"}));
  }
}

TEST_F(FileIO, ReplaceFileLeavesThePathAndNoTemporaryFileOnFailure) {
  const auto path = dir / "output";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string target;      // under the test's folder
    std::string errorStart;  // PATH stands for the test's "output"
    bool limitFileSize = false;
  };
  const Case cases[] = {
      {"a folder at the path", [&] { fs::create_directory(path); }, "output", "replace PATH: is a directory"},
      {"a write that fails", [&] { write(path, "earlier"); }, "output", "write PATH: file too large", true},
      {"a folder that does not exist", [] {}, "output/inside", "create temporary file PATH/inside.tmp-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    c.plant();
    const std::set<std::string> before = entries();
    const std::string target = (dir / c.target).string();

    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (c.limitFileSize) {
      const rlimit none{0, previousLimit.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    const auto replaced = fileio::replaceFile(target, "new", 0644);
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(replaced.has_value());
    std::string errorStart = c.errorStart;
    errorStart.replace(errorStart.find("PATH"), 4, path.string());
    EXPECT_TRUE(replaced.error().message().starts_with(errorStart)) << replaced.error().message();
    EXPECT_EQ(entries(), before);
    if (c.limitFileSize) {
      EXPECT_EQ(read(path), "earlier");
    }
  }
}

TEST_F(FileIO, ReplacementFileThatIsNotCommittedLeavesNothingBehind) {
  const auto path = dir / "output";
  {
    auto file = fileio::ReplacementFile::create(path.string(), 0644);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_TRUE(fileio::writeAll(file->fd(), "half", path.string()).has_value());
    EXPECT_EQ(entries().size(), 1u);
  }
  EXPECT_TRUE(entries().empty());
}

// What stood at a path comes back after the path was replaced, and a path
// that held nothing holds nothing again; either way no second name is left.
TEST_F(FileIO, FileBackupPutsBackWhatStoodAtThePath) {
  const auto path = dir / "names";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool restore;
    std::string expected;  // the path's content at the end; empty: nothing there
  };
  const Case cases[] = {
      {"a file, restored", [&] { write(path, "earlier"); }, true, "earlier"},
      {"a file, not restored", [&] { write(path, "earlier"); }, false, "new"},
      {"a link, restored", [&] {
         write(dir / "target", "through the link");
         fs::create_symlink(dir / "target", path);
       }, true, "through the link"},
      {"nothing, restored", [] {}, true, ""},
      {"nothing, not restored", [] {}, false, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path);
    fs::remove_all(dir / "target");
    c.plant();
    {
      auto kept = fileio::FileBackup::of(path.string());
      ASSERT_TRUE(kept.has_value()) << kept.error().message();
      ASSERT_TRUE(fileio::replaceFile(path.string(), "new", 0644).has_value());
      if (c.restore) {
        const errors::Status restored = kept->restore();
        EXPECT_TRUE(restored.has_value()) << restored.error().message();
      }
    }
    if (c.expected.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    } else {
      EXPECT_EQ(read(path), c.expected);
    }
    std::set<std::string> expected = {};
    if (!c.expected.empty()) expected.insert("names");
    if (fs::exists(dir / "target")) expected.insert("target");
    EXPECT_EQ(entries(), expected);
  }
}

}  // namespace
