#include "support/fileio/fileio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

class FileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "fileio-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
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

}  // namespace
