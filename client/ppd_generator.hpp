#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/install_budget.hpp"
#include "client/ppd_gate.hpp"
#include "support/errors/error.hpp"

// Every queue needs a PPD. The client does not write PPDs itself: it has the
// system's IPP-to-PPD tool describe the printer at its print server and saves
// that description, with the tool's placeholder model token renamed, in a
// temporary file for lpadmin.
namespace client {

// The tool's path and the longest one run of it may take. A small value,
// copied freely.
struct PPDGenerator {
  std::string toolPath;
  std::chrono::nanoseconds timeout{};
  // The install run's budget, which lowers the time limit and the PPD size
  // cap when less is left of it, and is charged with each PPD; none outside
  // an install run.
  InstallBudget* budget = nullptr;

  // The printer's IPP address at its print server (handoff::toolDeviceURI:
  // one trailing "/" dropped). An empty server URL is an error.
  errors::Result<std::string> DeviceURI(const std::string& serverURL, const std::string& name) const;

  // Runs the tool (toolCommand) with `arguments`, taking at most maxPPDBytes
  // of its output and keeping the first maxToolErrorBytes of its error output
  // for the log, and saves its patched output in a new temporary file ("vantrosa-client.<number>.ppd" in TMPDIR, else /tmp),
  // whose path is returned; the caller removes it. Output that the PPD gate
  // (checkPPD) refuses is never written: the error says why. On failure the
  // file, if it was made, is left behind empty.
  errors::Result<std::string> Generate(const std::vector<std::string>& arguments) const;
};

// The most of the tool's output that is taken: the largest PPD the gate
// accepts, so what a printer answers never fills the install run's folder
// or memory.
inline constexpr std::size_t maxPPDBytes = maxPPDSize;
// The tool's error output is logged (twice when it fails), for each of up to
// a few hundred printers in one run: its first 8 KiB tell what went wrong,
// and keep one run's log within a few MiB.
inline constexpr std::size_t maxToolErrorBytes = std::size_t{8} << 10;

// The command that runs the tool at `toolPath` with `arguments`. The tool
// asks a printer at a server that the user chose, so when this process runs
// as root it never runs with root's rights: an IPP library running as root
// would answer that server's request for local authentication with the
// scheduler's root certificate. Per operating system.
std::vector<std::string> toolCommand(const std::string& toolPath, const std::vector<std::string>& arguments);

// `content` with every "Unknown-AirPrint" renamed "Vantrosa-AirPrint".
std::string patchPPD(std::string_view content);

// Writes the patched `content` to `fd` in one write. Empty content is an
// error, and so is a write that takes fewer bytes than given.
errors::Status writePPD(int fd, std::string_view content);

}  // namespace client
