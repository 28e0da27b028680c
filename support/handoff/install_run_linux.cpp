/*
 * Runs a command with one end of a socket pair passed on to it, reads steps from the other end
 * until the stream closes, and only then collects the exit.
 */
#include "support/handoff/install_run_linux.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"

namespace handoff {

errors::Result<process::Exit> runTellingSteps(process::Command command,
                                              const std::function<void(const InstallStep&)>& onStep) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return errors::fail(errors::wrap("could not start", errors::fromErrno("socketpair", "its progress", errno)));
  }
  const fileio::UniqueFd ours(ends[0]);
  fileio::UniqueFd theirs(ends[1]);
  // An unset environment is filled in first, so that the push below adds to the current variables
  // instead of leaving the run with this one alone.
  if (!command.env) command.env = process::currentEnvironment();
  command.env->push_back(fmt::format("{}={}", installProgressVariable, theirs.get()));
  // The number in the variable means something to the run only if this same descriptor is passed
  // on.
  command.passedOn.push_back(theirs.get());
  auto started = process::start(command);
  if (!started) return errors::fail(errors::wrap("could not start", std::move(started.error())));
  // With this end's copy closed, the stream ends when the run (and every
  // program it started) has.
  theirs = fileio::UniqueFd();
  (void)readInstallSteps(ours.get(), onStep);
  auto exit = started->wait();
  if (!exit) return errors::fail(errors::wrap("could not be waited for", std::move(exit.error())));
  return exit;
}

}  // namespace handoff
