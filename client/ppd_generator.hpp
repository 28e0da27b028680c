#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

  // The printer's IPP address at its print server (handoff::toolDeviceURI:
  // one trailing "/" dropped). An empty server URL is an error.
  errors::Result<std::string> DeviceURI(const std::string& serverURL, const std::string& name) const;

  // Runs the tool with `arguments` and saves its patched output in a new
  // temporary file ("vantrosa-client.<number>.ppd" in TMPDIR, else /tmp),
  // whose path is returned; the caller removes it. On failure the file, if
  // it was made, is left behind.
  errors::Result<std::string> Generate(const std::vector<std::string>& arguments) const;
};

// `content` with every "Unknown-AirPrint" renamed "Vantrosa-AirPrint".
std::string patchPPD(std::string_view content);

// Writes the patched `content` to `fd` in one write. Empty content is an
// error, and so is a write that takes fewer bytes than given.
errors::Status writePPD(int fd, std::string_view content);

}  // namespace client
