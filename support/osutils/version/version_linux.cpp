#include "support/osutils/version/version_linux.hpp"

#include "support/fileio/fileio.hpp"
#include "support/textfmt/whitespace.hpp"

namespace version {
namespace {

bool isVariableName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// A value as the shell would read it: quotes removed, a backslash outside
// single quotes taking the next character literally (inside double quotes
// only before $ ` " and \). An unterminated quote runs to the end.
std::string unquote(std::string_view raw) {
  std::string value;
  char quote = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        value += c;
      }
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char escaped = raw[i + 1];
      if (quote == '"' && std::string_view("$`\"\\").find(escaped) == std::string_view::npos) {
        value += c;
      } else {
        value += escaped;
        ++i;
      }
    } else if (quote == '"' && c == '"') {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else {
      value += c;
    }
  }
  return value;
}

std::string valueOr(const std::map<std::string, std::string>& values, const std::string& name,
                    std::string fallback) {
  const auto found = values.find(name);
  return found != values.end() ? found->second : fallback;
}

}  // namespace

std::map<std::string, std::string> parseOSRelease(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const auto lineEnd = text.find('\n');
    const std::string_view line = textfmt::trimSpace(text.substr(0, lineEnd));
    text = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);

    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    if (!isVariableName(name)) continue;
    values[std::string(name)] = unquote(line.substr(equals + 1));
  }
  return values;
}

errors::Result<Data> linuxInfo(const ExecutorFactory& factory, const std::string& osReleasePath) {
  executil::Buffer output;
  const auto executor = factory(output);

  if (auto ran = executor->Run("uname", {"-m"}); !ran) {
    return errors::fail(errors::wrap("get system information", ran.error()));
  }
  std::string arch = convertArch(textfmt::trimSpace(output.text()));

  const auto osRelease = fileio::readFile(osReleasePath);
  if (!osRelease) return errors::fail(errors::wrap("get OS information", osRelease.error()));
  const auto values = parseOSRelease(*osRelease);

  return Data{
      .OS = "linux",
      .Number = valueOr(values, "VERSION_ID", ""),
      .Build = valueOr(values, "BUILD_ID", ""),
      .Name = valueOr(values, "PRETTY_NAME", "Linux"),
      .Arch = std::move(arch),
      .IsServer = false,
  };
}

errors::Result<Data> Info() { return linuxInfo(executorFactory, "/etc/os-release"); }

}  // namespace version
