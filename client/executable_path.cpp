#include "client/executable_path.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

namespace client {
namespace {

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// Taken once at start-up: a relative executable path is relative to the
// directory the process was started in, not to wherever it is now.
const std::optional<std::string> startingDirectory = currentDirectory();

}  // namespace

errors::Result<std::string> absoluteExecutablePath(std::string_view reported,
                                                   const std::optional<std::string>& startingDirectory) {
  if (reported.empty()) return errors::fail("the system reported no executable path");
  if (reported.front() == '/') return std::string(reported);
  if (!startingDirectory) return errors::fail("the starting directory of the process is unknown");
  if (reported.size() > 2 && reported.starts_with("./")) reported.remove_prefix(2);
  return *startingDirectory + "/" + std::string(reported);
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string cleaned = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string besideExecutable(std::string_view path, std::string_view executablePath) {
  if (path.starts_with('/')) return std::string(path);
  const size_t slash = executablePath.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view(".") : executablePath.substr(0, slash + 1);
  return cleanPath(fmt::format("{}/{}", directory, path));
}

errors::Result<std::string> besideRunningExecutable(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  errors::Result<std::string> executable = reportedExecutablePath();
  if (executable) executable = absoluteExecutablePath(*executable, startingDirectory);
  if (!executable) return errors::fail(executable.error());
  return besideExecutable(path, *executable);
}

}  // namespace client
