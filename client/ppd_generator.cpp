#include "client/ppd_generator.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "client/ppd_gate.hpp"
#include "support/fileio/fileio.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/handoff/queue.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"
#include "support/textfmt/whitespace.hpp"

namespace client {
namespace {

constexpr std::string_view toolModelToken = "Unknown-AirPrint";
constexpr std::string_view ownModelToken = "Vantrosa-AirPrint";

// How many random names are tried before giving up on a crowded folder.
constexpr int maxTemporaryNameAttempts = 10000;

struct TemporaryFile {
  fileio::UniqueFd fd;  // closed on every way out of Generate
  std::string path;
};

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

// A new file "<dir>/vantrosa-client.<random decimal>.ppd", created
// exclusively with mode 0600 so that no existing file is ever reused.
errors::Result<TemporaryFile> createTemporaryPPD() {
  std::string dir = temporaryDirectory();
  if (!dir.ends_with('/')) dir += '/';
  const std::string prefix = dir + "vantrosa-client.";
  const std::string suffix = ".ppd";

  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::uint32_t> number;
  for (int attempt = 0; attempt < maxTemporaryNameAttempts; ++attempt) {
    std::string path = prefix + std::to_string(number(random)) + suffix;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TemporaryFile{fileio::UniqueFd(fd), std::move(path)};
    if (errno != EEXIST) return std::unexpected(errors::fromErrno("open", path, errno));
  }
  return std::unexpected(errors::fromErrno("createtemp", prefix + "*" + suffix, EEXIST));
}

}  // namespace

errors::Result<std::string> PPDGenerator::DeviceURI(const std::string& serverURL, const std::string& name) const {
  return handoff::toolDeviceURI(serverURL, name);
}

errors::Result<std::string> PPDGenerator::Generate(const std::vector<std::string>& arguments) const {
  auto file = createTemporaryPPD();
  if (!file) return std::unexpected(std::move(file.error()));

  bxlog::Devf("Calling {}: {}", textfmt::quote(toolPath), textfmt::list(arguments));

  std::string output;
  process::Head errorHead;
  process::Command command;
  command.argv = toolCommand(toolPath, arguments);
  command.in = process::NullInput{};
  const std::size_t maxOutput = budget != nullptr ? budget->ppdBytesLimit(maxPPDBytes) : maxPPDBytes;
  command.out = process::captureInto(output, maxOutput);
  command.err = process::captureHead(errorHead, maxToolErrorBytes);
  command.timeout = budget != nullptr ? budget->toolTimeLimit(timeout, InstallBudget::Clock::now()) : timeout;
  auto exit = process::run(command);
  if (budget != nullptr) {
    // A tool that printed more than it was allowed has used all of it.
    budget->spendPPDBytes(!exit && exit.error().is(process::ErrOutputTooLarge) ? maxOutput : output.size());
  }

  std::string errorOutput = std::move(errorHead.text);
  if (errorHead.dropped != 0) errorOutput += fmt::format(" [{} more bytes not kept]", errorHead.dropped);
  if (!errorOutput.empty()) bxlog::Devf("Stderr from {}: {}", textfmt::quote(toolPath), errorOutput);

  if (!exit || !exit->success()) {
    errors::Error cause = exit ? process::exitError(*exit) : std::move(exit.error());
    std::string message = fmt::format("command {} failed: {}; stderr: {}", textfmt::quote(toolPath),
                                      cause.message(), textfmt::trimSpace(errorOutput));
    return std::unexpected(errors::Error::wrap(std::move(message), std::move(cause)));
  }

  // Root hands the file to lpadmin: nothing the gate refuses is written.
  // (Empty output is writePPD's own error.)
  if (!output.empty()) {
    if (auto sound = checkPPD(patchPPD(output)); !sound) {
      return std::unexpected(errors::wrap(fmt::format("the PPD from {} is refused", textfmt::quote(toolPath)),
                                          std::move(sound.error())));
    }
  }
  if (auto written = writePPD(file->fd.get(), output); !written) {
    return std::unexpected(errors::wrap("failed to write PPD", std::move(written.error())));
  }
  return std::move(file->path);
}

std::string patchPPD(std::string_view content) { return textfmt::replaceAll(content, toolModelToken, ownModelToken); }

errors::Status writePPD(int fd, std::string_view content) {
  if (content.empty()) return errors::fail("PPD content from command is empty");
  const std::string patched = patchPPD(content);
  const ssize_t written = ::write(fd, patched.data(), patched.size());
  if (written < 0) return errors::fail(errors::fromErrno("write", errno));
  if (static_cast<std::size_t>(written) < patched.size()) return errors::fail("short write");
  return {};
}

}  // namespace client
