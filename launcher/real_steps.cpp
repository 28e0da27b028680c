#include "launcher/real_steps.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "client/server_address.hpp"
#include "launcher/dialog_commands.hpp"
#include "launcher/handoff_text.hpp"
#include "launcher/host_rules.hpp"
#include "launcher/translation.hpp"
#include "launcher/zenity_progress.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/file_access.hpp"
#include "support/handoff/install_progress.hpp"
#include "support/handoff/install_run_linux.hpp"
#include "support/handoff/names_file.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/handoff/selection_file.hpp"

namespace launcher {
namespace {

constexpr const char* clientOutput = "client-output.txt";

// A variable's value; empty when it is unset.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string variableOr(const char* name, const std::string& fallback) {
  const std::string value = variable(name);
  return value.empty() ? fallback : value;
}

// The search path of the programs that change queues: lpadmin is in the
// system's folders, which an ordinary user's PATH may lack.
std::string administratorsPath() { return variable("PATH") + ":/usr/sbin:/sbin"; }

std::vector<std::string> administratorsEnvironment() {
  std::vector<std::string> environment = process::currentEnvironment();
  environment.push_back("PATH=" + administratorsPath());  // the last value wins
  return environment;
}

// As a shell gives a command's status.
int shellStatus(const errors::Result<process::Exit>& ran) {
  if (!ran) return 127;
  return ran->exited ? ran->code : 128 + ran->signal;
}

errors::Result<fileio::UniqueFd> openAppending(const std::string& path) {
  fileio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (!fd) return errors::fail(errors::fromErrno("open", path, errno));
  return fd;
}

// A line in the launcher's name at the end of a record in the working folder.
// The record is for a person reading it later: one that cannot be written is
// no reason to stop the run.
void note(const std::string& file, const std::string& text) {
  if (auto fd = openAppending(file)) (void)fileio::writeAll(fd->get(), "vantrosa-print-setup: " + text + "\n", file);
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

// A new folder of this user's alone, named `start` and four random letters.
errors::Result<std::string> makeOwnFolder(const std::string& start) {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = start;
    for (int i = 0; i < 4; ++i) path += letters[pick(random)];
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) break;
  }
  return errors::fail(errors::fromErrno("mkdir", start, errno));
}

errors::Result<std::string> enter(const errors::Result<std::string>& folder, const std::string& failure) {
  if (!folder || ::chdir(folder->c_str()) != 0) return errors::fail(failure);
  return *folder;
}

// Root's working folder is new, under the root side's own folder that only
// root can change, never under a HOME or XDG_STATE_HOME that a user could
// have handed over: a user's link there would lead root's writes anywhere.
errors::Result<std::string> enterRootsWorkingFolder() {
  const std::string root = hostrules::rootsLogRoot;
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    if (::mkdir(root.c_str(), 0755) == 0) ::chmod(root.c_str(), 0755);
    if (::lstat(root.c_str(), &info) != 0) return errors::fail("could not create " + root);
  }
  const hostrules::FolderFacts facts{S_ISLNK(info.st_mode), S_ISDIR(info.st_mode), info.st_uid, info.st_mode};
  if (const errors::Status fit = hostrules::checkRootsLogFolder(facts); !fit) return std::unexpected(fit.error());
  return enter(makeOwnFolder(root + "/" + timestamp() + "-launcher."), "could not create a working folder in " + root);
}

std::string lastAddressFile() {
  return variableOr("XDG_CONFIG_HOME", variable("HOME") + "/.config") + "/vantrosa-print-setup/last-address";
}

// The names of this process's groups, a number for a group without one.
std::vector<std::string> groupNames() {
  std::vector<gid_t> groups{::getegid()};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, more.data());
    if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
  }
  std::vector<std::string> names;
  for (const gid_t group : groups) {
    const struct group* entry = ::getgrgid(group);
    names.push_back(entry != nullptr ? entry->gr_name : std::to_string(group));
  }
  return names;
}

std::vector<std::string> nonEmptyLines(std::string_view text) {
  std::vector<std::string> lines = handofftext::splitLines(text);
  std::erase(lines, "");
  return lines;
}

// A dialog program run to its end, its output discarded. A dialog that
// cannot be shown changes nothing: what it says is on standard output or
// error too.
void showDialog(std::vector<std::string> argv) {
  (void)process::run({.argv = std::move(argv), .out = process::Discard{}, .err = process::Discard{}});
}

}  // namespace

bool RealSteps::runsAsRoot() { return ::geteuid() == 0; }

bool RealSteps::mayAdministerCups() {
  const auto conf = fileio::readFile(variableOr("CUPS_SERVERROOT", "/etc/cups") + "/cups-files.conf");
  return hostrules::mayAdministerCups(::geteuid(), groupNames(),
                                      conf ? std::optional<std::string_view>(*conf) : std::nullopt);
}

bool RealSteps::hasDisplay() { return !(variable("DISPLAY") + variable("WAYLAND_DISPLAY")).empty(); }

bool RealSteps::hasQtPlatform() { return !variable("QT_QPA_PLATFORM").empty(); }

void RealSteps::forgetDisplay() {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

bool RealSteps::hasProgram(std::string_view name) { return ::access(program(name).c_str(), X_OK) == 0; }

bool RealSteps::onSearchPath(std::string_view name) {
  return process::lookPath(std::string(name), process::searchPath()).has_value();
}

errors::Result<std::string> RealSteps::enterWorkingFolder() {
  if (runsAsRoot()) return enterRootsWorkingFolder();
  const std::string state = variableOr("XDG_STATE_HOME", variable("HOME") + "/.local/state") + "/vantrosa-print-setup";
  std::error_code error;
  std::filesystem::create_directories(state, error);
  if (error) return errors::fail("could not create " + state);
  return enter(makeOwnFolder(state + "/" + timestamp() + "."), "could not create a working folder in " + state);
}

std::ostream& RealSteps::out() { return std::cout; }
std::ostream& RealSteps::err() { return std::cerr; }
bool RealSteps::errIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool RealSteps::canShowWindows() { return hasDisplay() && onSearchPath("zenity"); }

// The working folder is the current one once entered.
void RealSteps::keepInLauncherLog(std::string_view text) { note("launcher.log", std::string(text)); }

process::Command RealSteps::fetchCommand(const std::vector<std::string>& options, int output) const {
  process::Command command{.argv = {program(clientProgram), "-fetch"}};
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  command.in = process::FdInput{STDIN_FILENO};
  command.out = process::FdOutput{output};
  command.err = process::SameAsStdout{};
  return command;
}

int RealSteps::fetch(const std::vector<std::string>& options) {
  auto output = openAppending(clientOutput);
  if (!output) return 1;
  const auto ran = process::run(fetchCommand(options, output->get()));
  if (!ran) note(clientOutput, ran.error().message());
  return shellStatus(ran);
}

FetchEnd RealSteps::fetchShowingProgress(const std::vector<std::string>& options, const std::string& text) {
  if (!canShowWindows()) return {.status = fetch(options)};
  auto output = openAppending(clientOutput);
  if (!output) return {.status = 1};
  auto started = process::start(fetchCommand(options, output->get()));
  if (!started) {
    note(clientOutput, started.error().message());
    return {.status = 127};
  }
  const std::unique_ptr<ZenityProgress> window = ZenityProgress::open(text, true);
  while (true) {
    const auto ended = started->finished();
    if (!ended) return {.status = 127};
    if (*ended) return {.status = shellStatus(**ended)};
    if (window && window->closedByTheUser()) {
      // The fetch run puts its files in place only once both are written,
      // by two renames: stopped before, it leaves the earlier ones as they
      // were.
      (void)started->stop();
      note(clientOutput, "the fetch run was cancelled");
      return {.status = 1, .cancelled = true};
    }
    pause(std::chrono::milliseconds(100));
  }
}

std::string RealSteps::installerLog() { return fileio::readFile("installer.log").value_or(""); }

bool RealSteps::installerImageMounted() {
  // The client's own listing, with the system's folders on the search path.
  const std::string path = variable("PATH");
  ::setenv("PATH", administratorsPath().c_str(), 1);
  const errors::Result<std::string> listing = client::listInstallerImages();
  ::setenv("PATH", path.c_str(), 1);
  return listing && !listing->empty();
}

bool RealSteps::namesFileHasContent() {
  struct stat info {};
  return ::stat(handoff::printerNamesPath, &info) == 0 && info.st_size > 0;
}

errors::Result<std::vector<std::string>> RealSteps::listedLines() {
  const auto bytes = fileio::readRegularFile(handoff::printerNamesPath, handoff::maxNamesFileSize);
  const auto lines = bytes ? handofftext::listedLines(*bytes) : std::nullopt;
  if (!lines) {
    const std::string reason =
        bytes ? std::string(handoff::printerNamesPath) + " is not valid UTF-8 text" : bytes.error().message();
    note(clientOutput, reason);
    return errors::fail(reason);
  }
  // A record for a person, which the run does not need: the lines as the
  // picker lists them.
  (void)fileio::replaceFile("printer-lines.txt", handofftext::listing(*lines), 0666);
  return *lines;
}

errors::Result<std::vector<vantrosa::PrinterJSON>> RealSteps::printerRecords() {
  return handoff::getAllPrinters(handoff::printerDataPath);
}

errors::Status RealSteps::removeStale(const std::string& path) {
  ::unlink(path.c_str());
  if (occupied(path)) return errors::fail(path + " cannot be removed");
  return {};
}

errors::Status RealSteps::startPicker() {
  auto output = openAppending("picker-output.txt");
  if (!output) return std::unexpected(output.error());
  process::Command command{.argv = {program(pickerProgram)}};
  command.out = process::FdOutput{output->get()};
  command.err = process::SameAsStdout{};
  auto started = process::start(command);
  if (!started) {
    note("picker-output.txt", started.error().message());
    return std::unexpected(started.error());
  }
  picker_.emplace(std::move(*started));
  return {};
}

std::optional<int> RealSteps::pickerEnded() {
  if (!picker_) return 127;
  const auto ended = picker_->finished();
  if (!ended) return 127;
  if (!*ended) return std::nullopt;
  return shellStatus(**ended);
}

void RealSteps::stopPicker() { picker_.reset(); }

bool RealSteps::exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool RealSteps::occupied(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void RealSteps::pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

errors::Status RealSteps::checkOwnAnswer(const std::string& path) {
  const handoff::ReadRule rule{.user = ::getuid(), .rootMayOwn = false, .maxBytes = handoff::maxSelectionFileSize};
  const auto file = handoff::openHandoffFile(path, rule);
  if (!file) return std::unexpected(file.error());
  return {};
}

errors::Result<std::string> RealSteps::readSelection() { return fileio::readFile(handoff::selectedPrinterNamesPath); }

errors::Status RealSteps::writeSelection(std::string_view text) {
  if (const errors::Status free = handoff::checkReplaceable(handoff::selectedPrinterNamesPath); !free) return free;
  // The picker's mode for the files it writes.
  if (const errors::Status written = fileio::replaceFile(handoff::selectedPrinterNamesPath, text, 0666); !written) {
    return written;
  }
  // A record for a person, which the run does not need: the choice as it
  // was put in place.
  (void)fileio::replaceFile("selection.txt", text, 0666);
  return {};
}

int RealSteps::installDirectly(const StepSeen& onStep) {
  auto output = openAppending(clientOutput);
  if (!output) return 1;
  // The launcher tells the outcome: the install run, with no session to
  // show a dialog in, only logs its own.
  std::vector<std::string> environment;
  for (std::string& entry : administratorsEnvironment()) {
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "DBUS_SESSION_BUS_ADDRESS" &&
        name != "XDG_RUNTIME_DIR") {
      environment.push_back(std::move(entry));
    }
  }
  process::Command command{.argv = {program(clientProgram)}, .env = std::move(environment)};
  command.in = process::FdInput{STDIN_FILENO};
  command.out = process::FdOutput{output->get()};
  command.err = process::SameAsStdout{};
  const auto ran = handoff::runTellingSteps(std::move(command), onStep);
  if (!ran) note(clientOutput, ran.error().message());
  return shellStatus(ran);
}

RootRun RealSteps::runRootSide(process::Command command, bool errorsToClientOutput, const StepSeen& onStep) {
  std::string firstLine;
  bool first = true;
  handoff::LineSplitter lines([&](std::string_view line) {
    if (first) {
      firstLine = line;
      first = false;
    } else if (const auto step = handoff::readInstallStepLine(line)) {
      onStep(*step);
    }
  });
  std::string errors;
  command.in = process::FdInput{STDIN_FILENO};
  command.out = process::SinkOutput{[&](std::string_view bytes) -> errors::Status {
    lines.feed(bytes);
    return {};
  }};
  auto log = errorsToClientOutput ? openAppending(clientOutput) : errors::Result<fileio::UniqueFd>{};
  if (errorsToClientOutput) {
    command.err = log ? process::Output{process::FdOutput{log->get()}} : process::Output{process::Discard{}};
  } else {
    command.err = process::captureInto(errors);
  }
  const auto ran = process::run(command);
  if (!ran) errors += ran.error().message();
  return RootRun{shellStatus(ran), firstLine, nonEmptyLines(errors)};
}

RootRun RealSteps::installThroughPkexec(const StepSeen& onStep) {
  return runRootSide({.argv = {"pkexec", program(installAsRootProgram)}}, false, onStep);
}

RootRun RealSteps::installAsRoot(const std::vector<std::string>& replaceQueues, const StepSeen& onStep) {
  process::Command command{.argv = {program(installAsRootProgram)}};
  for (const std::string& queue : replaceQueues) command.argv.insert(command.argv.end(), {"--replace", queue});
  return runRootSide(std::move(command), true, onStep);
}

errors::Result<std::vector<cupsqueues::Queue>> RealSteps::queues() { return cupsqueues::List(); }

errors::Status RealSteps::removeQueue(const std::string& queue) {
  const std::string lpadmin = process::lookPath("lpadmin", administratorsPath()).value_or("lpadmin");
  const auto ran = process::run({.argv = {lpadmin, "-x", queue}, .env = administratorsEnvironment(),
                                 .out = process::Discard{}});
  if (ran && ran->success()) return {};
  return errors::fail(ran ? process::exitError(*ran) : ran.error());
}

void RealSteps::showError(const std::string& text) {
  if (onSearchPath("zenity")) showDialog(dialogs::errorDialog(text));
}

void RealSteps::showOutcome(OutcomeKind kind, const std::string& heading, const std::string& text) {
  const std::string icon = programs_ + "/notif-icon.png";
  if (onSearchPath("zenity")) {
    showDialog(dialogs::outcomeDialog(dialogs::Program::Zenity, kind, heading, text, icon));
  } else if (onSearchPath("kdialog")) {
    showDialog(dialogs::outcomeDialog(dialogs::Program::Kdialog, kind, heading, text, icon));
  }
}

std::unique_ptr<ProgressWindow> RealSteps::openProgress(const std::string& text) {
  if (!canShowWindows()) return nullptr;
  return ZenityProgress::open(text, false);
}

std::optional<std::string> RealSteps::offerTestPage(const std::string& text, const std::vector<std::string>& queues) {
  if (!hasDisplay() || queues.empty()) return std::nullopt;
  dialogs::Program program = dialogs::Program::Zenity;
  if (!onSearchPath("zenity")) {
    if (!onSearchPath("kdialog")) return std::nullopt;
    program = dialogs::Program::Kdialog;
  }
  std::string chosen;
  const auto ran = process::run({.argv = dialogs::testPageChooser(program, text, queues),
                                 .out = process::captureInto(chosen),
                                 .err = process::Discard{}});
  if (shellStatus(ran) != 0) return std::nullopt;
  while (chosen.ends_with('\n')) chosen.pop_back();
  // Only a queue that was offered is printed on.
  if (std::ranges::find(queues, chosen) == queues.end()) return std::nullopt;
  return chosen;
}

errors::Status RealSteps::printTestPage(const std::string& queue) {
  const std::string page = variableOr("CUPS_DATADIR", "/usr/share/cups") + "/data/testprint";
  const std::string lp = process::lookPath("lp", administratorsPath()).value_or("lp");
  const auto ran = process::run({.argv = {lp, "-d", queue, "-t", _("Test page"), page}, .out = process::Discard{},
                                 .err = process::Discard{}});
  if (ran && ran->success()) return {};
  return errors::fail(ran ? process::exitError(*ran) : ran.error());
}

AddressAnswer RealSteps::askAddress(const std::string& offered, const std::string& question) {
  const dialogs::Program program = onSearchPath("zenity") ? dialogs::Program::Zenity : dialogs::Program::Kdialog;
  std::string typed;
  const auto ran = process::run({.argv = dialogs::addressPrompt(program, offered, question),
                                 .out = process::captureInto(typed),
                                 .err = process::Discard{}});
  const int status = shellStatus(ran);
  if (status == 1) return {.ending = AddressAnswer::Ending::Cancelled};
  if (status != 0) return {.ending = AddressAnswer::Ending::Failed, .status = status};
  while (typed.ends_with('\n')) typed.pop_back();
  return {.ending = AddressAnswer::Ending::Answered, .address = typed};
}

std::optional<std::string> RealSteps::lastAddress() {
  const auto text = fileio::readFile(lastAddressFile());
  if (!text) return std::nullopt;
  return text->substr(0, text->find('\n'));
}

errors::Status RealSteps::rememberAddress(const std::string& address) {
  const std::string file = lastAddressFile();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  if (error || !fileio::replaceFile(file, address + "\n", 0666)) {
    return errors::fail("could not keep the address in " + file);
  }
  return {};
}

}  // namespace launcher
