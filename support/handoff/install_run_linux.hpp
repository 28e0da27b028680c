#pragma once

#include <functional>

#include "support/errors/error.hpp"
#include "support/handoff/install_progress.hpp"
#include "support/process/process.hpp"

// Where the install run is started by the launcher or the root side, which
// exist on Linux only.
namespace handoff {

// Starts `command`, an install run, with a progress socket of its own (named
// in installProgressVariable, added to its environment, and passed on),
// hands each step it tells to `onStep` as it comes, and waits for it. Fails
// with "could not start: ..." or "could not be waited for: ...".
errors::Result<process::Exit> runTellingSteps(process::Command command,
                                              const std::function<void(const InstallStep&)>& onStep);

}  // namespace handoff
