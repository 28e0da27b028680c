#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"
#include "support/executil/executil.hpp"

// The operating system and processor the program runs on, as the log's
// start-up banner reports them.
namespace version {

struct Data {
  std::string OS;      // "darwin" on macOS, "linux" on Linux
  std::string Number;  // the OS version, e.g. 14.5
  std::string Build;   // the OS build, e.g. 23F79 (empty where there is none)
  std::string Name;    // product name and release name, e.g. macOS Sonoma
  std::string Arch;    // the processor word, e.g. amd64 or arm64
  bool IsServer = false;

  bool operator==(const Data&) const = default;
};

// Shown by test failures.
inline std::ostream& operator<<(std::ostream& out, const Data& data) {
  return out << "{OS:" << data.OS << " Number:" << data.Number << " Build:" << data.Build << " Name:" << data.Name
             << " Arch:" << data.Arch << " IsServer:" << (data.IsServer ? "true" : "false") << "}";
}

// Runs one command; what it printed is in the buffer handed to the factory.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual errors::Status Run(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Makes the executor whose commands write into `output`.
using ExecutorFactory = std::function<std::unique_ptr<Executor>(executil::Buffer& output)>;

// By default: both output streams into the buffer, the buffer emptied before
// every command, and the C locale. Replaceable, e.g. for a stand-in.
extern ExecutorFactory executorFactory;

// The facts of this machine, gathered with executorFactory's executors.
errors::Result<Data> Info();

// --- the macOS rules; portable so that they are checked on every build ---------

// Runs `uname -m` and `sw_vers` through a factory's executor and reads the
// product name, version and build from what sw_vers printed.
errors::Result<Data> info(const ExecutorFactory& factory);

// The product name followed by the release name, or by the version when the
// release is not known.
std::string osName(std::string_view productName, std::string_view version);

// The processor word as the rest of the product names it: i386 is 386,
// x86_64 is amd64; anything else is kept.
std::string convertArch(std::string_view machine);

// The three raw values (rest of the line after each key, not trimmed) that
// the pattern
//   (?s:ProductName:\s+([^\n]+).*ProductVersion:\s+([^\n]+).*BuildVersion:\s+([^\n]+))
// takes from `text` with leftmost, greedy matching, or nullopt when it does
// not match. Runs in linear time and constant stack on any input.
std::optional<std::array<std::string, 3>> matchOSInformation(std::string_view text);

}  // namespace version
