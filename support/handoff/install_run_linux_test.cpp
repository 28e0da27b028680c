#include "support/handoff/install_run_linux.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = handoff::InstallStep::Kind;

// The run gets a socket named in its environment and passed on, and what it
// tells there reaches the caller before the run is waited for.
TEST(RunTellingSteps, HandsOnWhatTheRunTellsAndItsExit) {
  const std::string line = handoff::installStepLine({Kind::Installed, 1, 1, "Lab", "Lab"});
  // bash, which takes a descriptor of more than one digit.
  process::Command command{.argv = {"bash", "-c", "printf '%s' \"$STEP\" >&\"$" +
                                                      std::string(handoff::installProgressVariable) + "\"; exit 3"},
                           .env = std::vector<std::string>{"PATH=/usr/bin:/bin", "STEP=" + line}};
  command.out = process::Discard{};
  std::vector<handoff::InstallStep> steps;
  const auto exit =
      handoff::runTellingSteps(command, [&](const handoff::InstallStep& step) { steps.push_back(step); });
  ASSERT_TRUE(exit.has_value()) << exit.error().message();
  EXPECT_EQ(exit->code, 3);
  EXPECT_EQ(steps, (std::vector<handoff::InstallStep>{{Kind::Installed, 1, 1, "Lab", "Lab"}}));
}

TEST(RunTellingSteps, ARunThatCannotStartSaysSo) {
  const auto exit = handoff::runTellingSteps({.argv = {"/nonexistent/install-run"}}, [](const auto&) {});
  ASSERT_FALSE(exit.has_value());
  EXPECT_TRUE(exit.error().message().starts_with("could not start: ")) << exit.error().message();
}

}  // namespace
