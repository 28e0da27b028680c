#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// Files that ship beside the client's executable (the dialog icon, the
// IPP-to-PPD helper on Linux) are found from the executable's own path, so
// that the installed program works wherever it was installed.
namespace client {

// An executable path as the system reported it, made absolute against the
// directory the process started in: a relative path loses a leading "./"
// (only when it is longer than those two characters) and is put after the
// starting directory. Fails when there is no path, or when it is relative
// and the starting directory is unknown.
errors::Result<std::string> absoluteExecutablePath(std::string_view reported,
                                                   const std::optional<std::string>& startingDirectory);

// A path reduced to its shortest lexical form: no doubled separators, no "."
// elements, ".." resolved where possible, no trailing separator.
std::string cleanPath(std::string_view path);

// `path` as it stands when it is absolute; otherwise put in the executable's
// directory, as a cleaned path.
std::string besideExecutable(std::string_view path, std::string_view executablePath);

// besideExecutable for the running executable. Fails only for a relative
// `path` whose executable's path cannot be had.
errors::Result<std::string> besideRunningExecutable(std::string_view path);

// --- platform -----------------------------------------------------------------

// The running executable's path as the system reports it (possibly relative).
errors::Result<std::string> reportedExecutablePath();

}  // namespace client
