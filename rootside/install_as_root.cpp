// install-as-root: the install run of vantrosa-print-setup with administrator
// rights. pkexec starts it for a user who may not change CUPS queues; root
// starts it directly. It takes no arguments and nothing from its caller's
// environment but the user it acts for (PKEXEC_UID; root when unset and root
// itself called). It
//   - opens each hand-off file once, without following a link or waiting on a
//     named pipe, and decides on the open file by the hand-off read rule;
//   - reads the printers file record by record, keeping only the chosen
//     printers' records, so that its memory does not grow with the file;
//   - decides on every chosen printer before anything is installed, and
//     refuses by name those it may not install (a queue name CUPS would not
//     take or that reads as an option, a server that is not http(s) or not on
//     the administrator's list, another queue of the machine, records too
//     large for one approval);
//   - runs the install run, with the system's search path, a fixed locale and
//     its own TMPDIR only, in a new root-owned folder under
//     /var/log/vantrosa-print-setup/, and in a mount namespace of its own
//     whose /tmp holds root's copies of what was checked: the install run
//     reads exactly those bytes, whatever the user does to their files.
// Prints each refused printer on standard error, then the path of the run's
// installer.log on standard output once the run starts, then a line for each
// printer as the run starts on it and as it ends (support/handoff's
// install_progress), and exits with the install run's status, or 1 when it
// refused a printer or installed nothing.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/handoff/file_access.hpp"
#include "support/handoff/install_progress.hpp"
#include "support/handoff/install_run_linux.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/selection_file.hpp"
#include "rootside/install_rules.hpp"
#include "support/cupsqueues/cupsqueues.hpp"
#include "support/fileio/fileio.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"

namespace {

constexpr const char* systemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* logRoot = "/var/log/vantrosa-print-setup";
constexpr const char* allowListPath = VANTROSA_ALLOWED_SERVERS_PATH;

[[noreturn]] void refuse(const std::string& reason) {
  std::fprintf(stderr, "install-as-root: %s\n", reason.c_str());
  std::exit(1);
}

[[noreturn]] void refuseFile(const std::string& reason) { refuse(reason + "; nothing was installed"); }

// The user the run acts for: PKEXEC_UID, or root when root itself called.
uid_t actingFor() {
  const char* pkexecUid = std::getenv("PKEXEC_UID");
  if (pkexecUid == nullptr) {
    if (getuid() != 0) refuse("must be started by root or through pkexec");
    return 0;
  }
  const std::string_view digits(pkexecUid);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    refuse(fmt::format("PKEXEC_UID is not a user id: {}", digits));
  }
  return static_cast<uid_t>(std::stoul(std::string(digits)));
}

// The hand-off file at `path`, opened once and judged on the open file:
// the user's own (root's only for root's own run), within `maxBytes`.
fileio::UniqueFd openHandoffFile(const std::string& path, uid_t user, std::size_t maxBytes) {
  auto file = handoff::openHandoffFile(path, {.user = user, .rootMayOwn = false, .maxBytes = maxBytes});
  if (!file) refuseFile(file.error().message());
  return std::move(*file);
}

// The administrator's list of allowed print servers; none when the file does
// not exist.
std::vector<rootside::ServerEntry> allowedServers() {
  auto content = fileio::readRegularFile(allowListPath, rootside::maxAllowListBytes);
  if (!content) {
    if (access(allowListPath, F_OK) != 0 && errno == ENOENT) return {};
    refuseFile(content.error().message());
  }
  auto servers = rootside::parseAllowedServers(*content);
  if (!servers) refuseFile(fmt::format("{}: {}", allowListPath, servers.error().message()));
  return std::move(*servers);
}

std::vector<cupsqueues::Queue> existingQueues() {
  auto queues = cupsqueues::List();
  if (!queues) refuseFile(queues.error().message());
  return std::move(*queues);
}

// The folder for all runs: made by root, and refused when it is anything but
// root's own folder that only root can change, since root writes below it.
void checkLogRoot() {
  if (mkdir(logRoot, 0755) != 0 && errno != EEXIST) refuse(errors::fromErrno("mkdir", logRoot, errno).message());
  struct stat info {};
  if (lstat(logRoot, &info) != 0) refuse(errors::fromErrno("stat", logRoot, errno).message());
  if (!S_ISDIR(info.st_mode)) {
    refuse(fmt::format("{} is not a folder (a link or a file is in its place); remove it", logRoot));
  }
  if (info.st_uid != 0) {
    refuse(fmt::format("{} belongs to {}, not to root; remove it", logRoot, handoff::userText(info.st_uid)));
  }
  if ((info.st_mode & 022) != 0) {
    refuse(fmt::format("{} may be changed by others (mode {:o}); remove it", logRoot, info.st_mode & 07777));
  }
}

// A new folder for this run, 0755, made by mkdtemp (never an existing path).
std::string makeRunFolder() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string folder = fmt::format("{}/{}.XXXXXX", logRoot, stamp);
  if (mkdtemp(folder.data()) == nullptr) refuse(fmt::format("could not create a folder in {}", logRoot));
  if (chmod(folder.c_str(), 0755) != 0) refuse(errors::fromErrno("chmod", folder, errno).message());
  return folder;
}

void writeNewFile(const std::string& path, std::string_view content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) refuse(errors::fromErrno("open", path, errno).message());
  fileio::UniqueFd file(fd);
  if (auto written = fileio::writeAll(fd, content, path); !written) refuse(written.error().message());
  if (auto closed = file.close(path); !closed) refuse(closed.error().message());
}

// From here on this process and the install run see a /tmp of their own: a
// new tmpfs holding root's copies of the two hand-off files. An installation
// that itself lies under /tmp (a test's, or a checkout's) is mounted back at
// its place, so that its programs are still found.
void enterOwnTmp(const std::string& programs, const rootside::Plan& plan) {
  if (unshare(CLONE_NEWNS) != 0) refuse(errors::fromErrno("unshare", "mount namespace", errno).message());
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refuse(errors::fromErrno("mount", "/ (private)", errno).message());
  }
  std::string kept;
  fileio::UniqueFd held;
  if (programs.starts_with("/tmp/")) {
    kept = programs.substr(0, programs.find('/', 5));
    held = fileio::UniqueFd(open(kept.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held) refuse(errors::fromErrno("open", kept, errno).message());
  }
  if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=16m") != 0) {
    refuse(errors::fromErrno("mount", "/tmp", errno).message());
  }
  if (held) {
    const std::string source = fmt::format("/proc/self/fd/{}", held.get());
    if (mkdir(kept.c_str(), 0755) != 0 || mount(source.c_str(), kept.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      refuse(errors::fromErrno("mount", kept, errno).message());
    }
  }
  writeNewFile(handoff::selectedPrinterNamesPath, plan.selection);
  writeNewFile(handoff::printerDataPath, plan.printers);
}

std::string programsFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) refuse(errors::fromErrno("readlink", "/proc/self/exe", errno).message());
  const std::string self(buffer.data(), static_cast<std::size_t>(length));
  return self.substr(0, self.rfind('/'));
}

// The install run, telling this process of each printer through a socket of
// its own; each step it tells is passed on, checked and written anew, on
// standard output as it comes.
int runInstall(const std::string& programs, const std::string& work) {
  if (chdir(work.c_str()) != 0) refuse(errors::fromErrno("chdir", work, errno).message());
  const std::string outputPath = work + "/client-output.txt";
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (output < 0) refuse(errors::fromErrno("open", outputPath, errno).message());
  const fileio::UniqueFd outputFile(output);

  std::printf("%s/installer.log\n", work.c_str());
  std::fflush(stdout);
  process::Command command{.argv = {programs + "/print-setup-client"},
                           .env = std::vector<std::string>{std::string("PATH=") + systemPath, "LANG=C.UTF-8",
                                                           "TMPDIR=" + work}};
  command.in = process::NullInput{};
  command.out = process::FdOutput{output};
  command.err = process::SameAsStdout{};
  const auto exit = handoff::runTellingSteps(std::move(command), [](const handoff::InstallStep& step) {
    std::fputs(handoff::installStepLine(step).c_str(), stdout);
    std::fflush(stdout);
  });
  if (!exit) refuse("the install run " + exit.error().message());
  return exit->exited ? exit->code : 1;
}

}  // namespace

// The queues root's own run may replace although this program did not make
// them: "--replace NAME", as often as needed. A user's run, through pkexec,
// takes no arguments: which queues of the machine may be handed over is the
// administrator's choice alone.
rootside::Replacing replacingFor(uid_t user, const std::vector<std::string_view>& arguments) {
  if (user != 0) {
    if (!arguments.empty()) refuse("takes no arguments");
    return {};
  }
  rootside::Replacing replacing{.ownQueues = true, .named = {}};
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    if (arguments[i] != "--replace" || i + 1 == arguments.size()) refuse("takes only --replace QUEUE arguments");
    replacing.named.emplace_back(arguments[i + 1]);
  }
  return replacing;
}

// The client that root runs, and the IPP-to-PPD helper it runs, are root's,
// in a folder only root can change: checked by numbers on the open folder and
// the programs within it, so that no one else can change what root runs.
void checkPrograms(const std::string& programs) {
  const fileio::UniqueFd folder(open(programs.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) refuse(errors::fromErrno("open", programs, errno).message());
  for (const std::string_view name : {"", "print-setup-client", "ipp2ppd"}) {
    const std::string path = name.empty() ? programs : fmt::format("{}/{}", programs, name);
    struct stat info {};
    if (fstatat(folder.get(), std::string(name).c_str(), &info, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
      // A program that is missing cannot be run in root's place; the run
      // that needs it fails on its own.
      if (errno == ENOENT && !name.empty()) continue;
      refuse(errors::fromErrno("stat", path, errno).message());
    }
    if (info.st_uid != 0 || (info.st_mode & 022) != 0) {
      refuse(fmt::format("{} must belong to root and be changed by root alone (it belongs to {}, mode {:o}); "
                         "reinstall the package",
                         path, handoff::userText(info.st_uid), info.st_mode & 07777));
    }
  }
}

int main(int argc, char** argv) {
  umask(022);
  if (geteuid() != 0) refuse("must run as root (through pkexec)");
  const uid_t user = actingFor();
  const rootside::Replacing replacing = replacingFor(user, std::vector<std::string_view>(argv + 1, argv + argc));
  // Not one of the caller's variables is used below, and none reaches a
  // program or library: the scheduler asked is the system's own.
  clearenv();
  setenv("PATH", systemPath, 1);
  const std::string programs = programsFolder();
  checkPrograms(programs);

  const fileio::UniqueFd selectionFile =
      openHandoffFile(handoff::selectedPrinterNamesPath, user, rootside::maxSelectionFileBytes);
  const fileio::UniqueFd printersFile = openHandoffFile(handoff::printerDataPath, user, handoff::maxPrintersFileSize);
  const auto selection = handoff::readSelectionLines(selectionFile.get(), handoff::selectedPrinterNamesPath,
                                                     rootside::maxSelectionFileBytes);
  if (!selection) refuseFile(selection.error().message());
  const std::vector<rootside::ServerEntry> allowed = allowedServers();
  const rootside::PrinterSource printers = [&printersFile](const handoff::PrinterVisitor& visit) {
    return handoff::visitPrinters(printersFile.get(), handoff::printerDataPath, visit);
  };
  auto plan = rootside::planInstall(*selection, printers, allowed, existingQueues(), replacing);
  if (!plan) refuseFile(plan.error().message());
  for (const rootside::Refusal& refusal : plan->refused) {
    // The name quoted with every control character and line break escaped:
    // it cannot forge a line of this output or of a log that shows it.
    std::fprintf(stderr, "install-as-root: printer %s refused: %s\n", textfmt::quote(refusal.printer).c_str(),
                 refusal.reason.c_str());
  }
  if (plan->accepted == 0) refuse("no chosen printer may be installed; nothing was installed");

  checkLogRoot();
  const std::string work = makeRunFolder();
  enterOwnTmp(programs, *plan);
  const int status = runInstall(programs, work);
  return status == 0 && !plan->refused.empty() ? 1 : status;
}
