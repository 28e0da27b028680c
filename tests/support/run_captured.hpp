#pragma once

// Runs a program from a test to its end and keeps what it printed: the one
// way the tests start the programs under test and the tools around them.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/process/process.hpp"

namespace testsupport {

struct Finished {
  process::Exit exit;
  std::string out;  // standard output, and standard error with it unless kept apart
  std::string err;  // standard error, when kept apart
  std::string all() const { return out + err; }
};

// Where the program's standard error goes.
enum class ErrorOutput {
  WithOut,  // into `out`, in order with standard output
  Apart,    // into `err`
  Shown,    // the test's own, for a person reading the test's output
};

// Runs `command` (its time limit and environment as set) with its output
// captured. A program that cannot be started fails the test, and the reason
// is kept where its error output would be.
inline Finished runCaptured(process::Command command, ErrorOutput errors = ErrorOutput::WithOut) {
  Finished finished;
  command.out = process::captureInto(finished.out);
  switch (errors) {
    case ErrorOutput::WithOut: command.err = process::SameAsStdout{}; break;
    case ErrorOutput::Apart: command.err = process::captureInto(finished.err); break;
    case ErrorOutput::Shown: command.err = process::Inherit{}; break;
  }
  const errors::Result<process::Exit> exit = process::run(command);
  if (!exit) {
    ADD_FAILURE() << exit.error().message();
    (errors == ErrorOutput::Apart ? finished.err : finished.out) += exit.error().message();
    return finished;
  }
  finished.exit = *exit;
  return finished;
}

}  // namespace testsupport
