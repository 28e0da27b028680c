// The client's entry: start-up values, the log file, and the choice between
// the fetch run and the install run.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "client/commandline/commandline.hpp"
#include "client/executable_path.hpp"
#include "client/runs.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"
#include "support/flags/flags.hpp"
#include "support/osutils/netutils.hpp"
#include "support/osutils/version/version.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"

namespace client {
namespace {

constexpr const char* kLogFileName = "installer.log";

// "2026/03/05 14:07:09 ": the local date and time in front of a line on
// standard error.
std::string diagnosticTimePrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Opens installer.log for appending. On failure says so on standard error
// and returns nothing; the log then stays on standard output. A link in its
// place is refused, never followed: when the client runs as root in a
// folder that another user could write to, such a link would let that user
// choose the file root appends to.
fileio::UniqueFd createLogFile() {
  fileio::UniqueFd file(::open(kLogFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) {
    const errors::Error failure = errors::fromErrno("open", kLogFileName, errno);
    bxlog::FdWriter(STDERR_FILENO)
        .write(diagnosticTimePrefix() + "Failed to open the log file: " + failure.message() + "\n");
    return file;
  }
  bxlog::FdWriter(STDOUT_FILENO).write("Logging to " + textfmt::quote(kLogFileName));
  return file;
}

// The IPP-to-PPD tool's path: a relative one names a file beside this
// executable, so that the installed client finds the tool installed with it.
// When that file cannot be located the path stays empty: every printer then
// fails, rather than a program of the same name found elsewhere being run.
std::string ppdToolAtStart(std::string_view configured) {
  const errors::Result<std::string> located = besideRunningExecutable(configured);
  if (located) return *located;
  bxlog::FdWriter(STDERR_FILENO)
      .write(diagnosticTimePrefix() + "Failed to locate the IPP-to-PPD tool " + textfmt::quote(configured) +
             ": " + located.error().message() + "\n");
  return "";
}

// The fetch run's banner, then what the host is and how the client was called.
void logFetchBanner(const commandline::Options& options) {
  bxlog::Supportf("--- Starting Brindlex Vantrosa Client (Build:{}) ---", buildNumber);
  const auto host = version::Info();
  if (!host) return;
  const auto& arguments = flags::ProcessArguments();
  bxlog::Supportf("Running {}", textfmt::quote(textfmt::baseName(arguments.empty() ? std::string() : arguments.front())));
  bxlog::Supportf("Running on {} ({}/{})", textfmt::quote(host->Name), host->Number, host->Arch);
  std::error_code cwdError;
  const std::filesystem::path cwd = std::filesystem::current_path(cwdError);
  if (!cwdError) bxlog::Supportf("Running in: {}", cwd.string());
  if (const auto addresses = osutils::GetIPAddresses()) {
    bxlog::Supportf("IP Addresses: {}", textfmt::list(*addresses));
  }
  bxlog::Supportf("Options: {}", options);
}

// Everything from the forced log level to the end of the chosen run; the
// result is the process's exit status.
int entry() {
  // Before parsing: the level flags then never change the level.
  bxlog::SetLevel(bxlog::Level::Dev);
  const commandline::CLI cli{buildNumber, &std::cout};
  const commandline::Options options = cli.Parse(flags::ProcessArguments());

  // Closed when the entry routine returns; ending the process early skips
  // that and the operating system releases the file.
  const fileio::UniqueFd logFile = createLogFile();
  if (logFile) bxlog::SetOutput(std::make_shared<bxlog::FdWriter>(logFile.get()));

  if (options.FetchPrinters()) {
    logFetchBanner(options);
    if (const auto fetched = fetchPrinters(options); !fetched) {
      bxlog::Errorf("Fetching printers: {}", fetched.error().message());
      std::exit(1);
    }
  } else if (const auto installed = installPrinters(options); !installed) {
    bxlog::Errorf("Installing printers: {}", installed.error().message());
    std::exit(1);
  }
  return 0;
}

}  // namespace
}  // namespace client

int main(int argc, char** argv) {
  // Whatever the installer left SIGCHLD at, and before any child starts.
  process::handleTerminationSignals();
  client::ppdToolPath = client::ppdToolAtStart(VANTROSA_PPD_TOOL_PATH);
  flags::InitProcessArguments(argc, argv);
  return client::entry();
}
