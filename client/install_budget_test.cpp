#include "client/install_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace client {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const InstallBudget::Clock::time_point start{};

TEST(InstallBudget, TheToolsLimitIsThePrintersOwnUntilTheRunsTimeRunsShort) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::chrono::nanoseconds limit;
  };
  const Case cases[] = {
      {0s, 10s}, {50s, 10s}, {55s, 5s}, {59s + 500ms, 500ms}, {60s, 0s}, {90s, 0s},
  };
  const InstallBudget budget(start, 60s, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    EXPECT_EQ(budget.toolTimeLimit(10s, start + c.elapsed), c.limit);
  }
}

TEST(InstallBudget, ThePPDBytesLeftCapTheNextPrinterAndSpendingThemAllEndsTheRun) {
  InstallBudget budget(start, 60s, 1000);
  EXPECT_EQ(budget.ppdBytesLimit(300), 300u);
  EXPECT_EQ(budget.spent(start), std::nullopt);
  budget.spendPPDBytes(800);
  EXPECT_EQ(budget.ppdBytesLimit(300), 200u);
  EXPECT_EQ(budget.spent(start), std::nullopt);
  budget.spendPPDBytes(500);
  EXPECT_EQ(budget.ppdBytesLimit(300), 0u);
  ASSERT_TRUE(budget.spent(start));
  EXPECT_THAT(*budget.spent(start), HasSubstr("the run's 1000 bytes"));
}

TEST(InstallBudget, TheRunsTimeEndsTheRun) {
  const InstallBudget budget(start, 60s, 1000);
  EXPECT_EQ(budget.spent(start + 59s), std::nullopt);
  ASSERT_TRUE(budget.spent(start + 60s));
  EXPECT_THAT(*budget.spent(start + 60s), HasSubstr("its 60 seconds"));
}

}  // namespace
}  // namespace client
