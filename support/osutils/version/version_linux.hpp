#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/errors/error.hpp"
#include "support/osutils/version/version.hpp"

// Host facts on Linux: the processor from `uname -m`, the distribution from
// the os-release file.
namespace version {

// The NAME=value assignments of an os-release file, values unquoted the way
// a shell would. Comments, blank lines and malformed lines are skipped; a
// later assignment of a name wins.
std::map<std::string, std::string> parseOSRelease(std::string_view text);

// OS "linux"; Name from PRETTY_NAME (os-release's default "Linux" when
// unset), Number from VERSION_ID, Build from BUILD_ID; Arch as on macOS.
errors::Result<Data> linuxInfo(const ExecutorFactory& factory, const std::string& osReleasePath);

}  // namespace version
