#include "support/errors/error.hpp"

#include <cerrno>
#include <expected>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

const errors::Sentinel errFirst{"first"};
const errors::Sentinel errSameText{"first"};

TEST(Error, SentinelMatchesThroughAnyWrappingByIdentity) {
  const errors::Error plain = errFirst;
  const errors::Error once = errors::wrap("reading", plain);
  const errors::Error twice = errors::Error::wrap("outer (reading: first) end", once);

  EXPECT_TRUE(plain.is(errFirst));
  EXPECT_TRUE(once.is(errFirst));
  EXPECT_TRUE(twice.is(errFirst));
  EXPECT_FALSE(twice.is(errSameText)) << "matching must not go by text";
  EXPECT_FALSE(errors::Error("first").is(errFirst));
}

TEST(Error, WrapKeepsTheCausesMessageAndChain) {
  const errors::Error cause("no such file or directory");
  const errors::Error wrapped = errors::wrap("failed to read file /tmp/x", cause);
  EXPECT_EQ(wrapped.message(), "failed to read file /tmp/x: no such file or directory");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "no such file or directory");
  EXPECT_EQ(cause.cause(), nullptr);
}

TEST(Error, CopiesShareTheirChain) {
  const errors::Error original = errors::wrap("outer", errFirst);
  const errors::Error copy = original;  // NOLINT: the copy is the point
  EXPECT_TRUE(copy.is(errFirst));
  EXPECT_EQ(copy.message(), "outer: first");
}

TEST(Error, ErrnoTextReadsLikeASentence) {
  EXPECT_EQ(errors::fromErrno("open", "installer.log", EACCES).message(),
            "open installer.log: permission denied");
  EXPECT_EQ(errors::fromErrno("pipe", EMFILE).message(), "pipe: too many open files");
}

TEST(Result, CarriesEitherValueOrError) {
  const errors::Result<int> good = 3;
  const errors::Result<int> bad = errors::fail("broken");
  const errors::Status done{};
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "broken");
  EXPECT_TRUE(done.has_value());
}

// The results are std::expected but for [[nodiscard]]: they pass wherever a
// std::expected is taken, and a std::expected becomes one, value or error.
TEST(Result, IsAStdExpectedBothWays) {
  static_assert(std::is_base_of_v<std::expected<int, errors::Error>, errors::Result<int>>);
  static_assert(std::is_base_of_v<std::expected<void, errors::Error>, errors::Status>);

  const auto plain = [](const std::expected<int, errors::Error>& result) { return result.value_or(0); };
  EXPECT_EQ(plain(errors::Result<int>(4)), 4);

  const errors::Result<std::string> fromValue = std::expected<std::string, errors::Error>("Lab");
  const errors::Status fromError = std::expected<void, errors::Error>(errors::fail("gone"));
  EXPECT_EQ(*fromValue, "Lab");
  ASSERT_FALSE(fromError.has_value());
  EXPECT_EQ(fromError.error().message(), "gone");

  errors::Status status;
  status = errors::fail("later");
  EXPECT_EQ(status.error().message(), "later");
  status = {};
  EXPECT_TRUE(status.has_value());
}

}  // namespace
