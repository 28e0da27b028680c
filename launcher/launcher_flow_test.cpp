// The launcher's modes as flows over a fake of its steps: what each mode
// does, says and ends with for each answer of the machine, the fetch run,
// the picker, the install run and the dialogs. No scheduler, no display, no
// child process: the fake answers as the test case sets it up and records
// what was done.

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/modes.hpp"
#include "launcher/plain_messages.hpp"
#include "launcher/steps.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/selection_file.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The server a printer has unless a case moves it through FakeSteps::servers. queueFor and
// serverOf both build on it, so a queue from queueFor("Lab") has the address the service's offer
// leads to and counts as already installed.
constexpr const char* serverURL = "https://printsrv.example:9164";
// What enterWorkingFolder answers for a user who is not root. Expected outputs are put together
// from this same constant, so the folder can be changed here alone.
constexpr const char* work = "/home/user/.local/state/vantrosa-print-setup/20270104-120000.AbCd";
const std::string workLog = std::string(work) + "/installer.log";

// The CUPS library's words when no scheduler listens, as cupsqueues gives them.
const errors::Error schedulerStopped =
    errors::Error::wrap("cannot list the print queues: Bad file descriptor", cupsqueues::ErrSchedulerUnreachable);
// Expected sentences are made by the same plainmessages functions the program has, so these tests
// pin which sentence is chosen and where it goes, while its wording can change freely.
const std::string notRunning = plainmessages::queuesUnreadable(schedulerStopped, std::nullopt);
// A fetch run's log as the client leaves it when nothing listens at the port.
const std::string refusedMessage =
    "Fetching printers: Get \"https://h:9/servers\": Failed to connect to h port 9 after 0 ms: Couldn't connect to "
    "server";
// The message wrapped as a log line: a level in front and the source position as JSON behind. The
// launcher log is expected to hold refusedMessage without either, so the two strings are kept
// apart.
const std::string refusedLog = "ERROR: " + refusedMessage + " {\"src\":\"main.cpp:110\"}\n";
// Has to stay below refusedLog and workLog: namespace-scope objects of one file are initialized
// from top to bottom, and this one reads both.
const std::string refused = plainmessages::fetchFailed(refusedLog, workLog);

cupsqueues::Queue queueFor(const std::string& name) {
  return {handoff::queueName(name), handoff::cupsPrinterURI(serverURL, name)};
}

// The defaults describe a desktop user without CUPS rights whose run succeeds: the fetch works,
// Annex is picked, pkexec is there and the install makes the queue. A case changes just what it is
// about. State such as files, answered and pauses builds up during a run, so every run needs a
// fresh object.
class FakeSteps final : public launcher::Steps {
 public:
  // The machine and the session.
  bool root = false;
  // Has its effect through mayAdministerCups, where root alone is enough too; a case about missing
  // rights must leave both false.
  bool administrator = false;
  bool display = true;
  // Lets the picker be shown although display is false. Progress windows of this fake still depend
  // on display alone.
  bool qtPlatform = false;
  // Looked up by hasProgram, as what lies in programsFolder; erase a name to play an incomplete
  // installation.
  std::set<std::string> programs{"print-setup-client", "queue_picker", "install-as-root"};
  // Looked up by onSearchPath, apart from the programs above. Without zenity here, and with no
  // kdialog added, there is nothing to ask for an address with; without pkexec an ordinary user
  // cannot install.
  std::set<std::string> searchPath{"zenity", "pkexec"};
  std::optional<std::string> workingFolderProblem;
  // The fetch run: the status of each run in turn (0 once they are used up),
  // the installer log it leaves, the printers it lists.
  std::deque<int> fetchStatuses;
  // Returned by installerLog as it stands, whatever fetch did. A case with a failing status that
  // expects a particular reason must set the log as well; left empty, it plays a run that logged
  // no error line.
  std::string log;
  // When true, a run without an address goes straight to the fetch; when false, such a run has to
  // ask for one.
  bool installerImage = false;
  std::optional<std::string> recordsProblem;  // the printers file's
  std::map<std::string, std::string> servers;  // a printer's server when it is not serverURL
  std::vector<std::string> offered{"Lab [Basement]", "Annex [Building B]"};
  // The picker: the line it chooses (nothing: Cancel), or the status it ends
  // with before answering.
  std::optional<std::string> pickerChoice{"Annex [Building B]"};
  // Takes precedence over everything else about the picker: answer() then leaves no files, and
  // pickerEnded reports this status from the first look on.
  std::optional<int> pickerQuits;
  // With 0 the answer is there as soon as startPicker returns. With 3 it appears during the third
  // pause, so two looks after the start still find nothing.
  int pickerAnswersAfterPauses = 0;  // the user takes this many of the launcher's pauses
  bool pickerStaysOpen = false;      // it does not end after its answer
  // checkOwnAnswer refuses these paths before it looks whether the file exists.
  std::set<std::string> foreignFiles;  // another user's, at these paths
  std::set<std::string> stuckFiles;    // cannot be removed
  // The install run: the printers it makes a queue for, its status, what
  // install-as-root says.
  std::set<std::string> installable{"Lab", "Annex"};
  // Reported after the queues have been made, so a failing status does not by itself mean that no
  // queue appeared. To play a run that makes none, clear installable.
  int installStatus = 0;
  // When set, it replaces the root side's run as a whole: no step is told and no queue is made. A
  // case that wants success with such an answer must put the resulting queue into machineQueues
  // itself. The statuses 126 and 127 are pkexec's own, for a dismissed prompt and for refused
  // rights.
  std::optional<launcher::RootRun> rootRunAnswer;
  std::vector<cupsqueues::Queue> machineQueues;
  // Makes queues() fail; removeQueue and the install runs do not look at it.
  std::optional<errors::Error> schedulerProblem;
  // Removing one of these fails before anything is recorded, so no "remove ..." entry appears in
  // calls.
  std::set<std::string> unremovable;
  // The address prompt: its answers in turn, and the last address kept.
  std::deque<launcher::AddressAnswer> answers;
  // Serves both ways: a case sets it as the address an earlier run kept, and reads it afterwards
  // to see what this run kept.
  std::optional<std::string> keptAddress;
  // Progress and the outcome: whether a person reads standard error, whether
  // the user cancels the fetch, the queue chosen for a test page.
  bool terminal = false;
  // Works through fetchShowingProgress; a plain fetch call does not look at it.
  bool cancelFetch = false;
  std::optional<std::string> testPageChoice;
  bool testPagePrints = true;
  // Filled by three places in turn: the fetch's window, the opening text of an install window, and
  // its later steps with their percentage. Without a display it stays empty.
  std::vector<std::string> progress;  // what the progress windows showed, in turn

  // One string per recorded action, with its arguments in it. Expectations compare whole strings,
  // so an expected fetch must carry its options: "fetch" stands for a run with no options and does
  // not match "fetch printsrv.example".
  std::vector<std::string> calls;
  // The sum of the pauses asked for; no test really waits.
  std::chrono::milliseconds paused{0};
  // Kept apart from calls, which records just the address offered, because a question can carry
  // the trouble of the last try and is checked separately.
  std::vector<std::string> questions;
  std::ostringstream outText;
  std::ostringstream errText;
  // Each text kept ends with a line break here, so expected values need one too.
  std::string launcherLog;

  // True for an equal entry at any position. For the order of actions, use the done list of a
  // Case.
  bool called(const std::string& call) const { return std::ranges::find(calls, call) != calls.end(); }

  bool runsAsRoot() override { return root; }
  bool mayAdministerCups() override { return root || administrator; }
  bool hasDisplay() override { return display; }
  bool hasQtPlatform() override { return qtPlatform; }
  // Changes the same flag hasDisplay reads, so from here on openProgress returns null and
  // fetchShowingProgress records no window.
  void forgetDisplay() override { display = false; }
  std::string programsFolder() override { return "/usr/libexec/vantrosa"; }
  bool hasProgram(std::string_view name) override { return programs.contains(std::string(name)); }
  bool onSearchPath(std::string_view program) override { return searchPath.contains(std::string(program)); }
  // A problem set by the case becomes the error, word for word. Root gets a folder under /var/log
  // and everyone else the one in work, so texts built from work or workLog hold for runs that are
  // not root's.
  errors::Result<std::string> enterWorkingFolder() override {
    if (workingFolderProblem) return errors::fail(*workingFolderProblem);
    return root ? "/var/log/vantrosa-print-setup/20270104-120000-launcher.AbCd" : work;
  }
  std::ostream& out() override { return outText; }
  std::ostream& err() override { return errText; }
  void keepInLauncherLog(std::string_view text) override { launcherLog += std::string(text) + "\n"; }
  bool errIsTerminal() override { return terminal; }

  // Joins the options to the name with single spaces: {"-useSSL=false", "printsrv.example"} is
  // recorded as "fetch -useSSL=false printsrv.example". The run is recorded before its status is
  // decided, so failed runs appear in calls as well.
  int fetch(const std::vector<std::string>& options) override {
    std::string call = "fetch";
    for (const std::string& option : options) call += " " + option;
    calls.push_back(call);
    if (fetchStatuses.empty()) {
      // Just whether the file is empty counts: namesFileHasContent looks at nothing else, and the
      // printers themselves come from offered. An empty offer therefore plays a fetch that
      // succeeds and lists no printer.
      files[handoff::printerNamesPath] = offered.empty() ? "" : "listed";
      return 0;
    }
    // Statuses are used up one per run. With {1, 0} the first fetch fails, the second succeeds,
    // and later ones succeed because the queue is empty.
    const int status = fetchStatuses.front();
    fetchStatuses.pop_front();
    // A failed run leaves the names file as it was, so a failure in the first run leaves none.
    if (status == 0) files[handoff::printerNamesPath] = offered.empty() ? "" : "listed";
    return status;
  }
  // Hands over to fetch() for the run itself, so a fetch looks the same in calls with or without a
  // window. The text is recorded before the cancel is considered, since the window is open by the
  // time a user can cancel.
  launcher::FetchEnd fetchShowingProgress(const std::vector<std::string>& options, const std::string& text) override {
    if (display) progress.push_back(text);
    if (cancelFetch) {
      calls.push_back("fetch cancelled");
      // The status is a failure as well, as for a run that was stopped early. The flow has to look
      // at cancelled first, or a cancel would be reported as a failed fetch.
      return {.status = 1, .cancelled = true};
    }
    return {.status = fetch(options)};
  }
  std::string installerLog() override { return log; }
  bool installerImageMounted() override { return installerImage; }
  // Reading with operator[] gives an empty string for a path not yet written, so the answer before
  // a successful fetch is false.
  bool namesFileHasContent() override { return !files[handoff::printerNamesPath].empty(); }
  errors::Result<std::vector<std::string>> listedLines() override { return offered; }
  // Derives the records from offered, so lines and records agree: "Annex [Building B]" gives a
  // record named Annex. Its server comes from serverOf, which is how a case plays a printer that
  // moved.
  errors::Result<std::vector<vantrosa::PrinterJSON>> printerRecords() override {
    if (recordsProblem) return errors::fail(*recordsProblem);
    std::vector<vantrosa::PrinterJSON> records;
    for (const std::string& line : offered) {
      const std::string name = handoff::getPrinterName(line);
      records.push_back({.Name = name, .ServerURL = serverOf(name)});
    }
    return records;
  }

  // A path with no file counts as removed, so a first run with nothing left over succeeds. Paths
  // in stuckFiles fail whether or not a file is there.
  errors::Status removeStale(const std::string& path) override {
    if (stuckFiles.contains(path)) return errors::fail(path + " cannot be removed");
    files.erase(path);
    return {};
  }
  // Returns at once, as for a program started in the background. The user's answer comes either
  // here or later, out of pause().
  errors::Status startPicker() override {
    calls.push_back("picker");
    if (pickerAnswersAfterPauses == 0) answer();
    return {};
  }
  // No value means the picker is still running. That holds until the answer is given, and for good
  // when pickerStaysOpen is set; otherwise an answered picker has ended with 0.
  std::optional<int> pickerEnded() override {
    if (pickerQuits) return pickerQuits;
    if (!answered || pickerStaysOpen) return std::nullopt;
    return 0;
  }
  // Recorded also for a picker that has already ended: the flow is expected to call it in both
  // situations.
  void stopPicker() override { calls.push_back("stop picker"); }
  bool exists(const std::string& path) override { return files.contains(path); }
  bool occupied(const std::string& path) override { return files.contains(path); }
  // Drives the fake user, as time passes just through this call. The counter is raised before the
  // comparison, so the first pause is number 1 and a setting of 0 can never match here and answer
  // a second time.
  void pause(std::chrono::milliseconds time) override {
    paused += time;
    if (++pauses == pickerAnswersAfterPauses) answer();
  }
  // Ownership is looked at first, so a case can name a foreign file without also creating it. A
  // missing file is an error too.
  errors::Status checkOwnAnswer(const std::string& path) override {
    if (foreignFiles.contains(path)) return errors::fail(path + " belongs to uid 4242, not to user (uid 1000)");
    if (!files.contains(path)) return errors::fail(path + ": no such file");
    return {};
  }
  // After a Cancel there is no selection, and this gives empty text rather than an error.
  errors::Result<std::string> readSelection() override { return files[handoff::selectedPrinterNamesPath]; }
  // Replaces what a picker or an earlier write left. The record keeps the line breaks of the text,
  // so expected entries must have the lines in the same order, with none after the last.
  errors::Status writeSelection(std::string_view text) override {
    calls.push_back("write selection " + std::string(text));
    files[handoff::selectedPrinterNamesPath] = text;
    return {};
  }

  // The queues are changed before the status is returned, so the flow can meet a failed status
  // together with a new queue.
  int installDirectly(const launcher::StepSeen& onStep) override {
    calls.push_back("install directly");
    install(onStep);
    return installStatus;
  }
  // Differs from installAsRoot in what is recorded; the run behind both is rootRun.
  launcher::RootRun installThroughPkexec(const launcher::StepSeen& onStep) override {
    calls.push_back("pkexec install-as-root");
    return rootRun(onStep);
  }
  // Each queue that may be taken over adds its own option: {"Old"} gives "install-as-root
  // --replace Old". The list is recorded, not acted on: install() replaces a queue of the same
  // name either way.
  launcher::RootRun installAsRoot(const std::vector<std::string>& replaceQueues,
                                  const launcher::StepSeen& onStep) override {
    std::string call = "install-as-root";
    for (const std::string& queue : replaceQueues) call += " --replace " + queue;
    calls.push_back(call);
    return rootRun(onStep);
  }
  // Hands out a copy of the present state. A flow that wants to know what an install run made has
  // to ask again afterwards.
  errors::Result<std::vector<cupsqueues::Queue>> queues() override {
    if (schedulerProblem) return std::unexpected(*schedulerProblem);
    return machineQueues;
  }
  // Removing a name that is not there succeeds and is still recorded; noticing a missing queue is
  // left to the flow. Names are compared exactly, unlike in install().
  errors::Status removeQueue(const std::string& queue) override {
    if (unremovable.contains(queue)) return errors::fail("exit status 1");
    calls.push_back("remove " + queue);
    std::erase_if(machineQueues, [&](const cupsqueues::Queue& each) { return each.name == queue; });
    return {};
  }

  void showError(const std::string& text) override { calls.push_back("error dialog: " + text); }
  // Kind, heading and text go into one string, with a single space between heading and text. An
  // expected entry therefore reads "error outcome: " followed by the heading and then the
  // sentence.
  void showOutcome(launcher::OutcomeKind kind, const std::string& heading, const std::string& text) override {
    calls.push_back(std::string(kind == launcher::OutcomeKind::Info ? "info" : "error") + " outcome: " + heading +
                    " " + text);
  }
  // Without a display there is no window and the result is null. The window writes into this
  // object's progress list, so it must not outlive the fake.
  std::unique_ptr<launcher::ProgressWindow> openProgress(const std::string& text) override {
    if (!display) return nullptr;
    progress.push_back(text);
    return std::make_unique<Window>(progress);
  }
  // The queues offered follow the text in brackets, separated by spaces: Lab and Annex would end
  // the entry with "[Lab Annex]". No value in the result means the window was closed without
  // asking for a page.
  std::optional<std::string> offerTestPage(const std::string& text, const std::vector<std::string>& queues) override {
    std::string call = "outcome: " + text + " [";
    for (const std::string& queue : queues) call += (queue == queues.front() ? "" : " ") + queue;
    calls.push_back(call + "]");
    return testPageChoice;
  }
  // A failed print leaves no entry, so "test page on ..." in calls means that a page was sent.
  errors::Status printTestPage(const std::string& queue) override {
    if (!testPagePrints) return errors::fail("lp: exit status 1");
    calls.push_back("test page on " + queue);
    return {};
  }
  // Once the prepared answers are used up, the user cancels. That ends a flow which keeps asking,
  // instead of letting a test run on without end.
  launcher::AddressAnswer askAddress(const std::string& offeredAddress, const std::string& question) override {
    calls.push_back("ask offering " + offeredAddress);
    questions.push_back(question);
    if (answers.empty()) return {.ending = launcher::AddressAnswer::Ending::Cancelled};
    const launcher::AddressAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<std::string> lastAddress() override { return keptAddress; }
  errors::Status rememberAddress(const std::string& address) override {
    keptAddress = address;
    return {};
  }

 private:
  // Refers to the fake's list instead of owning one, so what was shown can still be read after the
  // flow has closed the window.
  struct Window final : launcher::ProgressWindow {
    explicit Window(std::vector<std::string>& shown) : shown(shown) {}
    void show(const std::string& text, int percent) override {
      // The percentage is part of the entry, for example "Installing Annex (2 of 2) 50%".
      shown.push_back(text + " " + std::to_string(percent) + "%");
    }
    std::vector<std::string>& shown;
  };

  // What the picker leaves on answering. Choosing writes the selection and the done flag; Cancel
  // writes the flag alone, which is how the flow can tell a Cancel from a picker that has not
  // answered yet. A picker set to quit leaves neither.
  void answer() {
    if (pickerQuits) return;
    if (pickerChoice) files[handoff::selectedPrinterNamesPath] = *pickerChoice;
    files[handoff::doneFlagPath] = "";
    answered = true;
  }
  // The address the service gives for a printer. Records and newly made queues both use it, so
  // after an install run the queue of a moved printer matches its record.
  std::string serverOf(const std::string& name) const {
    const auto server = servers.find(name);
    return server == servers.end() ? serverURL : server->second;
  }
  // The queues of the chosen printers that the install run can make, each
  // in place of a queue of its name, told step by step.
  void install(const launcher::StepSeen& onStep) {
    // Works from the selection file, not from the picker's choice, so it installs what the flow
    // itself wrote when there was no picker. A line "Lab [Basement]" is cut down to the name Lab.
    std::vector<std::string> names;
    std::istringstream selection(files[handoff::selectedPrinterNamesPath]);
    for (std::string line; std::getline(selection, line);) names.push_back(handoff::getPrinterName(line));
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      using Kind = handoff::InstallStep::Kind;
      // Steps are numbered from 1. Every printer is announced before its result, and the progress
      // texts are made from this announcement.
      onStep({Kind::Starting, i + 1, names.size(), name, ""});
      if (!installable.contains(name)) {
        // Technical words on purpose: the flows are expected to turn them into "its description
        // could not be got from the print server". A failed printer is left before any queue is
        // touched, so an older queue of that name stays.
        onStep({Kind::Failed, i + 1, names.size(), name, "command \"ipp2ppd\" failed: exit status 1; stderr: "});
        continue;
      }
      onStep({Kind::Installed, i + 1, names.size(), name, handoff::queueName(name)});
      // Takes out a queue of the same name wherever it prints to, then adds the new one. This
      // keeps one queue per name and is what re-points a printer that moved to another server.
      std::erase_if(machineQueues, [&](const cupsqueues::Queue& queue) {
        return handoff::sameQueueName(queue.name, handoff::queueName(name));
      });
      machineQueues.push_back({handoff::queueName(name), handoff::cupsPrinterURI(serverOf(name), name)});
    }
  }
  // The root side's run behind both pkexec and install-as-root. A prepared answer ends it before
  // any step is told.
  launcher::RootRun rootRun(const launcher::StepSeen& onStep) {
    if (rootRunAnswer) return *rootRunAnswer;
    install(onStep);
    // The first line names the root side's own log, which the launcher passes on to the user. It
    // is given with a failing installStatus too; a run that stops before it has a log is played
    // through rootRunAnswer with an empty first line.
    return {.status = installStatus, .firstLine = "/var/log/vantrosa-print-setup/20270104-120001.XyZw/installer.log"};
  }

  // Stands for the file system, from path to content. The files shared by fetch, picker, flow and
  // install run all pass through it.
  std::map<std::string, std::string> files;
  bool answered = false;
  int pauses = 0;
};

// Taken after the run has ended, so that a test can look at the status and both output streams
// together.
struct Finished {
  int status;
  std::string out;
  std::string err;
};

// The whole way of a run, from the arguments to its output. The fake's streams keep growing, so a
// second launch on the same object would return the first run's text as well.
Finished launch(FakeSteps& steps, const std::vector<std::string>& args) {
  const launcher::CommandLine commandLine = launcher::readCommandLine(args, "1.2.3.4");
  EXPECT_TRUE(commandLine.request.has_value()) << commandLine.err;
  // EXPECT_TRUE does not end the function, so this return is needed: the next line takes the
  // request out of the optional, which must not be empty there.
  if (!commandLine.request) return {commandLine.status, commandLine.out, commandLine.err};
  const int status = launcher::run(steps, *commandLine.request);
  return {status, steps.outText.str(), steps.errText.str()};
}

// One row of a flow table. An empty setUp keeps the defaults, and the expected texts are parts of
// the output, so a row names just the words it is about.
struct Case {
  const char* name;
  std::function<void(FakeSteps&)> setUp;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> outHas;
  std::vector<std::string> errHas;
  std::vector<std::string> done;     // calls made, in this order among themselves
  std::vector<std::string> notDone;  // calls never made
};

// Runs one row on a fake of its own, so rows cannot influence each other and may stand in any
// order. The trace puts the row's name beside each failed expectation.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  FakeSteps steps;
  if (c.setUp) c.setUp(steps);
  const Finished run = launch(steps, c.args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  for (const std::string& text : c.outHas) EXPECT_THAT(run.out, HasSubstr(text));
  for (const std::string& text : c.errHas) EXPECT_THAT(run.err, HasSubstr(text));
  // Matches done as a subsequence: each search starts behind the last hit. For the calls fetch,
  // picker, stop picker, the list {picker, stop picker} passes and {stop picker, picker} fails,
  // while further calls in between do no harm.
  auto from = steps.calls.begin();
  for (const std::string& call : c.done) {
    const auto found = std::find(from, steps.calls.end(), call);
    EXPECT_NE(found, steps.calls.end()) << "not done (in order): " << call << "\n" << testing::PrintToString(steps.calls);
    // After a miss the position stays where it was, so the remaining entries are still searched
    // for and one missing call does not hide the others.
    if (found != steps.calls.end()) from = found + 1;
  }
  // Searched for in the whole list, whatever its place relative to the entries in done.
  for (const std::string& call : c.notDone) {
    EXPECT_FALSE(steps.called(call)) << "done: " << call << "\n" << testing::PrintToString(steps.calls);
  }
}

// Must stay equal to the first line that rootRun gives, as the expected outputs name this path for
// the log of the root side.
const std::string rootsLog = "/var/log/vantrosa-print-setup/20270104-120001.XyZw/installer.log";

// Rows that set nothing, or nothing about rights, take the way through pkexec with Annex as the
// one printer chosen. Administrator rows install directly, and their messages name the log in the
// working folder instead of the root side's.
TEST(WindowFlow, FromTheFetchRunThroughThePickerToTheInstallRun) {
  const Case cases[] = {
      {"Cancel in the picker installs nothing", [](FakeSteps& s) { s.pickerChoice.reset(); }, {"printsrv.example"}, 0,
       {"working folder " + std::string(work) + " (installer.log is there)\n", "fetching the printer list\n",
        "waiting for the choice of printers\n", "no printers chosen; nothing was installed\n"},
       {}, {"fetch printsrv.example", "picker", "stop picker"}, {"install directly", "pkexec install-as-root"}},
      {"a CUPS administrator installs directly", [](FakeSteps& s) { s.administrator = true; }, {"printsrv.example"}, 0,
       {"installing the chosen printers\n", "done; the log is " + std::string(work) + "/installer.log\n"}, {},
       {"picker", "install directly"}, {"pkexec install-as-root"}},
      {"a failed direct install run", [](FakeSteps& s) {
         // The fake still makes the queue for Annex here and then reports 1. The expected outcome
         // says that no printer was installed, so the failed status counts for more than the
         // queue.
         s.administrator = true;
         s.installStatus = 1;
       }, {"printsrv.example"}, 1, {},
       {"No printers could be installed.\n", "the printers could not all be installed; see " + std::string(work) +
        "/installer.log"},
       {"install directly", "error outcome: Vantrosa Print Setup No printers could be installed."}, {}},
      {"everyone else through pkexec, with the outcome shown", nullptr, {"--http", "printsrv.example"}, 0,
       {"installing the chosen printers (administrator rights asked through pkexec)\n",
        "1 printer successfully installed.\n", "done; the log is " + rootsLog + "\n"},
       {}, {"fetch -useSSL=false printsrv.example", "pkexec install-as-root",
            "outcome: 1 printer is installed:\n    Annex\n\nTo check one, print a test page on it. [Annex]"},
       {"install directly"}},
      {"no queue after the root side's run", [](FakeSteps& s) { s.installable.clear(); }, {"printsrv.example"}, 1,
       {"done; the log is " + rootsLog}, {"No printers could be installed.\n", "not installed: Annex: its description could not be got from the print server\n"},
       {"error outcome: Vantrosa Print Setup No printers could be installed.\nThis printer was not installed:\n    "
        "Annex: its description could not be got from the print server"}, {}},
      {"a failed root side's run counts no queue", [](FakeSteps& s) {
         // Annex has its queue before the run and after it. The row makes sure that a queue which
         // is merely there is not reported as this run's success when the run has failed.
         s.installStatus = 3;
         s.machineQueues = {queueFor("Annex")};
       }, {"printsrv.example"}, 1, {}, {"No printers could be installed.\n", "the install run ended with status 3\n"},
       {"error outcome: Vantrosa Print Setup No printers could be installed."}, {}},
      {"a dismissed password prompt", [](FakeSteps& s) { s.rootRunAnswer = launcher::RootRun{126, "", {}}; },
       {"printsrv.example"}, 1, {}, {*plainmessages::rightsRefused(126) + "\n"},
       {"error dialog: " + *plainmessages::rightsRefused(126)}, {"install directly"}},
      {"refused administrator rights", [](FakeSteps& s) { s.rootRunAnswer = launcher::RootRun{127, "", {"Not authorized"}}; },
       {"printsrv.example"}, 1, {}, {*plainmessages::rightsRefused(127) + "\n"},
       {"error dialog: " + *plainmessages::rightsRefused(127)}, {"install directly"}},
      {"install-as-root stopping before its log", [](FakeSteps& s) { s.rootRunAnswer = launcher::RootRun{1, "", {}}; },
       {"printsrv.example"}, 1, {}, {"install-as-root ended with status 1; nothing was installed\n"}, {}, {}},
      {"the root side's refusals are shown", [](FakeSteps& s) {
         // The prepared answer skips the fake's install, so the queue that makes this a success is
         // put in place on the next line. The refusal is expected on standard error although the
         // status is 0.
         s.rootRunAnswer = launcher::RootRun{0, rootsLog, {"install-as-root: Lab: refused"}};
         s.machineQueues = {queueFor("Annex")};
       }, {"printsrv.example"}, 0, {"1 printer successfully installed."}, {"install-as-root: Lab: refused\n"}, {}, {}},
      {"no pkexec", [](FakeSteps& s) { s.searchPath.erase("pkexec"); }, {"printsrv.example"}, 1, {},
       {"installing printers needs administrator rights, and pkexec is not installed"}, {}, {"pkexec install-as-root"}},
      {"a scheduler that is not running", [](FakeSteps& s) { s.schedulerProblem = schedulerStopped; },
       {"printsrv.example"}, 1, {}, {notRunning + "\n"}, {"pkexec install-as-root", "error dialog: " + notRunning},
       {"error outcome: Error No printers could be installed."}},
      {"a failed fetch run, in plain words", [](FakeSteps& s) {
         // Status and log belong together: the status makes the fetch fail, and the log is where
         // the plain sentence gets its reason from.
         s.fetchStatuses = {1};
         s.log = refusedLog;
       }, {"printsrv.example"}, 1, {}, {refused + "\n"}, {"fetch printsrv.example", "error dialog: " + refused},
       {"picker"}},
      {"a failed fetch run without an error line", [](FakeSteps& s) { s.fetchStatuses = {1}; }, {"printsrv.example"}, 1,
       {}, {plainmessages::fetchFailed("", workLog) + "\n"}, {}, {"picker"}},
      {"no printers offered", [](FakeSteps& s) { s.offered.clear(); }, {"printsrv.example"}, 1, {},
       {plainmessages::noPrinters("", workLog) + "\n"}, {}, {"picker"}},
      {"a picker that ends without an answer", [](FakeSteps& s) { s.pickerQuits = 3; }, {"printsrv.example"}, 1, {},
       {"the printer list closed without an answer (exit status 3); see " + std::string(work) + "/picker-output.txt\n"},
       {"picker", "error dialog: the printer list closed without an answer (exit status 3); see " + std::string(work) +
                      "/picker-output.txt"}, {"pkexec install-as-root"}},
      {"another user's done flag", [](FakeSteps& s) { s.foreignFiles = {handoff::doneFlagPath}; }, {"printsrv.example"},
       1, {}, {std::string(handoff::doneFlagPath) +
               " belongs to uid 4242, not to user (uid 1000): another user answered in your place; nothing was installed"},
       {}, {"pkexec install-as-root"}},
      {"another user's selection", [](FakeSteps& s) { s.foreignFiles = {handoff::selectedPrinterNamesPath}; },
       {"printsrv.example"}, 1, {}, {"another user answered in your place; nothing was installed"}, {},
       {"pkexec install-as-root"}},
      {"an earlier run's flag that cannot be removed", [](FakeSteps& s) { s.stuckFiles = {handoff::doneFlagPath}; },
       {"printsrv.example"}, 1, {},
       {std::string(handoff::doneFlagPath) + " is left over from another user's run and cannot be removed; remove it as "
                                             "root and try again"}, {}, {"picker"}},
      {"no display", [](FakeSteps& s) { s.display = false; }, {"printsrv.example"}, 1, {},
       {"no display to show the printer list on; start it from a desktop session\n"}, {}, {"fetch printsrv.example"}},
      {"a Qt platform instead of a display", [](FakeSteps& s) {
         // No display alone would stop the run before the fetch; the Qt platform is what lets it
         // go on to the picker.
         s.display = false;
         s.qtPlatform = true;
       }, {"printsrv.example"}, 0, {"1 printer successfully installed."}, {}, {"picker"}, {}},
      {"the picker missing", [](FakeSteps& s) { s.programs.erase("queue_picker"); }, {}, 1, {},
       {"the programs are missing from /usr/libexec/vantrosa; reinstall the package\n"}, {}, {"fetch"}},
      {"root gets no window and starts nothing", [](FakeSteps& s) { s.root = true; }, {"printsrv.example"}, 1, {},
       {"the printer list is not shown to root; start vantrosa-print-setup as the desktop user, who is asked for the "
        "administrator's password when needed, or install as root with --all or --printer\n"},
       {}, {"fetch printsrv.example", "picker"}},
      {"an address given is kept", nullptr, {"printsrv.example_9164"}, 0, {}, {}, {"fetch printsrv.example_9164"}, {}},
  };
  for (const Case& c : cases) check(c);
}

// Once the run has its working folder, the technical words behind a plain
// sentence go to launcher.log there, and only the sentence to standard error.
TEST(PlainMessages, KeepTheTechnicalWordsInTheLauncherLog) {
  // One failure with both of its texts: the sentence meant for the user and the technical words
  // meant for launcher.log.
  struct Kept {
    const char* what;
    std::function<void(FakeSteps&)> setUp;
    std::vector<std::string> args;
    std::string sentence;
    std::string launcherLog;
  };
  const Kept cases[] = {
      {"the window, the scheduler not running", [](FakeSteps& s) { s.schedulerProblem = schedulerStopped; },
       {"printsrv.example"}, notRunning, "cannot list the print queues: Bad file descriptor\n"},
      {"the window, rights refused",
       [](FakeSteps& s) {
         // The last member holds what the root side said. It is expected in the launcher log and
         // not beside the sentence, unlike the refusals of a run that got as far as installing.
         s.rootRunAnswer = launcher::RootRun{127, "", {"Error executing command as another user: Not authorized"}};
       },
       {"printsrv.example"}, *plainmessages::rightsRefused(127),
       "Error executing command as another user: Not authorized\n"},
      {"the window, a failed fetch run", [](FakeSteps& s) {
         s.fetchStatuses = {1};
         s.log = refusedLog;
       }, {"printsrv.example"}, refused, refusedMessage + "\n"},
      {"--all, a failed fetch run", [](FakeSteps& s) {
         // Needed so that the run reaches the fetch: without CUPS rights, --all stops earlier with
         // another message.
         s.administrator = true;
         s.fetchStatuses = {1};
         s.log = refusedLog;
       }, {"--all"}, refused, refusedMessage + "\n"},
      {"--list --json, the scheduler not running", [](FakeSteps& s) { s.schedulerProblem = schedulerStopped; },
       {"--list", "--json"}, notRunning, "cannot list the print queues: Bad file descriptor\n"},
  };
  for (const Kept& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    // Called without a test for null, so each row here must bring a setUp.
    c.setUp(steps);
    const Finished run = launch(steps, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("vantrosa-print-setup: " + c.sentence + "\n"));
    // A removal with the same scheduler failure does print a "details:" line to standard error;
    // for the runs in this table it has to be absent.
    EXPECT_THAT(run.err, Not(HasSubstr("details")));
    // Equality instead of a substring, so nothing further may be written to the log.
    EXPECT_EQ(steps.launcherLog, c.launcherLog);
  }
}

// The picker runs in the background; the launcher looks for the done flag
// every 200 ms, and gives a picker that stays open after its answer 5 s to
// end before it stops it.
TEST(WindowFlow, WaitsForTheDoneFlagThenForThePickerToEnd) {
  // The expected time is the sum of all pauses in a run, those before the answer and those spent
  // waiting for the picker to end.
  struct Wait {
    const char* what;
    int answerAfterPauses;
    bool staysOpen;
    std::chrono::milliseconds paused;
  };
  // Three looks of 200 ms make the 600 ms of the second row. In the first row the flag is there at
  // once and the picker has ended, so not one pause is allowed.
  const Wait cases[] = {
      {"an answer at once, the picker ends", 0, false, 0ms},
      {"an answer after three looks", 3, false, 600ms},
      {"an answer at once, the picker stays open", 0, true, 5000ms},
  };
  for (const Wait& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.pickerAnswersAfterPauses = c.answerAfterPauses;
    steps.pickerStaysOpen = c.staysOpen;
    const Finished run = launch(steps, {"printsrv.example"});
    EXPECT_EQ(run.status, 0) << run.err;
    // An exact sum: one pause too many on either wait would fail here.
    EXPECT_EQ(steps.paused, c.paused);
    EXPECT_TRUE(steps.called("stop picker"));
    EXPECT_TRUE(steps.called("pkexec install-as-root"));
  }
}

// The display is left on, so a dialog would be possible; the empty list of calls shows that none
// is opened. As no address is given either, it also shows that root is turned away before being
// asked for one.
TEST(WindowFlow, RootGetsNoWindowAndTheErrorNoDialog) {
  FakeSteps steps;
  steps.root = true;
  const Finished run = launch(steps, {});
  EXPECT_EQ(run.out, "");
  // Compared in full, so no second line may follow the refusal.
  EXPECT_EQ(run.err,
            "vantrosa-print-setup: the printer list is not shown to root; start vantrosa-print-setup as the desktop "
            "user, who is asked for the administrator's password when needed, or install as root with --all or "
            "--printer\n");
  EXPECT_TRUE(steps.calls.empty()) << testing::PrintToString(steps.calls);
}

// Shortens the rows that answer the address prompt. The text goes in as typed, without any check,
// so an invalid address can be played too.
launcher::AddressAnswer typed(const std::string& address) {
  return {.ending = launcher::AddressAnswer::Ending::Answered, .address = address};
}

TEST(AddressPrompt, AsksUntilAnAddressWorksAndKeepsIt) {
  const std::string question = "Address of the print server: its host name, with the port after a colon when it is "
                               "not the usual one, for example printsrv.example or printsrv.example:9164";
  FakeSteps steps;
  // Offered in the first question. After that, each question offers what was typed last, so that a
  // mistake can be corrected instead of typed anew.
  steps.keptAddress = "old.example";
  steps.answers = {typed("not an address"), typed("127.0.0.1_9"), typed("printsrv.example")};
  steps.fetchStatuses = {1, 0};
  steps.log = refusedLog;
  const Finished run = launch(steps, {"--http"});
  EXPECT_EQ(run.status, 0) << run.err;
  // An assertion that ends the test, because the lines below index into the list.
  ASSERT_EQ(steps.questions.size(), 3u);
  EXPECT_EQ(steps.questions[0], question);
  // The trouble of the last try above the question.
  EXPECT_THAT(steps.questions[1], testing::StartsWith("\"not an address\" is not a print server's address"));
  EXPECT_THAT(steps.questions[1], testing::EndsWith("\n\n" + question));
  EXPECT_EQ(steps.questions[2], refused + "\n\n" + question);
  // Checks that these calls were made and leaves their order open; further calls, such as the
  // picker's, are allowed.
  EXPECT_THAT(steps.calls, testing::IsSupersetOf({"ask offering old.example", "ask offering not an address",
                                                  "fetch -useSSL=false 127.0.0.1_9", "ask offering 127.0.0.1_9",
                                                  "fetch -useSSL=false printsrv.example"}));
  EXPECT_THAT(run.err, HasSubstr("vantrosa-print-setup: " + refused + "\n"));
  // Just the failed fetch leaves technical words. The refused address adds nothing to the log.
  EXPECT_EQ(steps.launcherLog, refusedMessage + "\n");
  EXPECT_THAT(run.out, HasSubstr("fetching the printer list from printsrv.example\n"));
  // The two addresses that did not work must not replace the kept one; the new value is the one
  // whose fetch succeeded.
  EXPECT_EQ(steps.keptAddress, "printsrv.example");
}

// What is typed is read as the command line reads it, and kept as typed.
TEST(AddressPrompt, TakesTheFormsPeopleType) {
  // Pairs what is typed with the fetch call it must lead to.
  struct Typed {
    std::string address;
    std::string fetch;
  };
  // The client takes the port after an underscore, so the colon before it is changed, while the
  // colons inside [::1] stay. An http address turns TLS off, and its scheme and closing slash are
  // dropped.
  const Typed cases[] = {
      {"printsrv.example:9164", "fetch printsrv.example_9164"},
      {" [::1]:9164 ", "fetch [::1]_9164"},
      {"http://printsrv.example:9163/", "fetch -useSSL=false printsrv.example_9163"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.address);
    FakeSteps steps;
    steps.answers = {typed(c.address)};
    const Finished run = launch(steps, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(steps.called(c.fetch)) << testing::PrintToString(steps.calls);
    // Even the spaces around the second address are kept, although the fetch gets it without them.
    EXPECT_EQ(steps.keptAddress, c.address);
  }
}

TEST(AddressPrompt, EndsOnCancelOrAFailedDialogOrWithoutADialogProgram) {
  // Cancel is the user's decision and ends with 0; a dialog that fails, or none to show, ends with
  // 1. The expected "ask offering " closes with a space because no earlier address is kept and
  // nothing follows it.
  const Case cases[] = {
      {"Cancel", [](FakeSteps& s) { s.answers = {{.ending = launcher::AddressAnswer::Ending::Cancelled}}; }, {}, 0,
       {"no print server address given; nothing was installed\n"}, {}, {"ask offering "}, {"fetch", "picker"}},
      {"a dialog that cannot open",
       [](FakeSteps& s) { s.answers = {{.ending = launcher::AddressAnswer::Ending::Failed, .status = 255}}; }, {}, 1, {},
       {"the dialog asking for the print server's address ended with status 255\n"}, {}, {"picker"}},
      {"no dialog program", [](FakeSteps& s) { s.searchPath = {"pkexec"}; }, {}, 1, {},
       {"no installer image is mounted and no dialog program (zenity, kdialog) can ask for the print server's "
        "address; start vantrosa-print-setup with the address (host_port)\n"}, {}, {"ask offering "}},
      {"an installer image: nothing asked", [](FakeSteps& s) { s.installerImage = true; }, {}, 0, {}, {}, {"fetch"},
       {"ask offering "}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Unattended, ListsAndInstallsWithoutAWindow) {
  // Annex comes before Lab although offered has them the other way round. The selection text is
  // compared as a whole, so this order is part of what is checked.
  const std::vector<std::string> missingBoth = {
      "write selection Annex [Building B]\nLab [Basement]", "install directly"};
  // Rows that install directly set administrator, because --all and --printer refuse other users
  // before the fetch. The last line of an install run, "changed" or "unchanged", tells a calling
  // program whether any queue was touched.
  const Case cases[] = {
      {"--list prints the lines escaped, nothing else",
       [](FakeSteps& s) { s.offered = {"Lab\r [x]", "Annex [B]"}; }, {"--list", "printsrv.example"}, 0,
       {"Lab\\r [x]\nAnnex [B]\n"}, {}, {"fetch printsrv.example"}, {"picker"}},
      {"--all as an administrator", [](FakeSteps& s) { s.administrator = true; }, {"--all", "printsrv.example"}, 0,
       {"working folder " + std::string(work) + " (installer.log is there)\n",
        "installing the chosen printers without a queue (2 of 2)\n",
        "made the queue Annex for \"Annex\"\nvantrosa-print-setup: made the queue Lab for \"Lab\"\n",
        "done, every chosen printer has its queue (2); the log is " + std::string(work) + "/installer.log\nchanged\n"},
       {}, missingBoth, {"picker", "pkexec install-as-root"}},
      {"--all with every queue there already", [](FakeSteps& s) {
         // Both queues have just the addresses the service gives, so there is nothing left to
         // install and the install run is not started.
         s.administrator = true;
         s.machineQueues = {queueFor("Lab"), queueFor("Annex")};
       }, {"--all"}, 0,
       {"done, every chosen printer already has its queue (2); nothing was changed\nunchanged\n"}, {}, {},
       {"install directly"}},
      {"--printer installs only what is missing", [](FakeSteps& s) {
         // Lab is complete, so of the two printers asked for just Annex goes into the selection,
         // and the count reads "1 of 2".
         s.administrator = true;
         s.machineQueues = {queueFor("Lab")};
       }, {"--printer", "Lab", "--printer", "Annex"}, 0,
       {"installing the chosen printers without a queue (1 of 2)\n", "changed\n"}, {},
       {"write selection Annex [Building B]", "install directly"}, {}},
      {"--printer with a name not offered", [](FakeSteps& s) { s.administrator = true; },
       {"--printer", "Lab", "--printer", "Nowhere"}, 2, {},
       {"the print service offers no printer named \"Nowhere\"; nothing was installed\n"}, {}, {"install directly"}},
      {"--all offering none", [](FakeSteps& s) {
         s.administrator = true;
         s.offered.clear();
       }, {"--all"}, 1, {}, {plainmessages::noPrinters("", workLog) + "\n"}, {}, {"install directly"}},
      {"root installs through install-as-root with its --replace", [](FakeSteps& s) { s.root = true; },
       {"--all", "--replace", "Old", "printsrv.example"}, 0,
       {"done, every chosen printer has its queue (2); the log is " + rootsLog + "\nchanged\n"}, {},
       {"install-as-root --replace Old"}, {"install directly"}},
      {"root without install-as-root", [](FakeSteps& s) {
         // Root has the rights for a direct install, yet the run is expected to end before the
         // fetch when the separate program is not there.
         s.root = true;
         s.programs.erase("install-as-root");
       }, {"--all"}, 1, {}, {"the programs are missing from /usr/libexec/vantrosa; reinstall the package\n"}, {},
       {"fetch"}},
      {"a printer left without its queue", [](FakeSteps& s) {
         // Lab gets its queue and Annex does not. The run has changed something and still ends
         // with 1, because a printer asked for is without its queue.
         s.administrator = true;
         s.installable = {"Lab"};
       }, {"--all"}, 1, {"changed\n"},
       {"no queue for printer \"Annex\": its description could not be got from the print server\n", "1 of 2 chosen printers could not be installed; see " + std::string(work) +
                                                 "/installer.log\n"}, {}, {"error dialog: "}},
      {"a failed install run that made none", [](FakeSteps& s) {
         // With no queue made, the report is "unchanged" in spite of the install run having been
         // started. The message gives the run's own status, 4, while the launcher ends with 1.
         s.administrator = true;
         s.installable.clear();
         s.installStatus = 4;
       }, {"--all"}, 1, {"unchanged\n"},
       {"the install run ended with exit status 4; see " + std::string(work) + "/installer.log\n"}, {}, {}},
      {"a scheduler that is not running", [](FakeSteps& s) {
         s.administrator = true;
         s.schedulerProblem = schedulerStopped;
       }, {"--all"}, 1, {}, {"vantrosa-print-setup: " + notRunning + "\n"}, {}, {"install directly"}},
      {"a printers file that cannot be read", [](FakeSteps& s) {
         // The records tell which server each printer belongs to. Without them a present queue
         // cannot be told from an outdated one, so the run is expected to stop instead of
         // installing on a guess.
         s.administrator = true;
         s.recordsProblem = "/tmp/installer-printers.json is not valid JSON";
       }, {"--all"}, 1, {},
       {"vantrosa-print-setup: the printer records cannot be read: /tmp/installer-printers.json is not valid JSON\n",
        "could not tell which chosen printers already have their queue; nothing was installed\n"}, {},
       {"install directly"}},
      {"--all for a user without CUPS rights", nullptr, {"--all"}, 1, {},
       {"installing printers without a window needs root or membership of a CUPS administrators' group (lpadmin); "
        "nothing was installed\n"}, {}, {"fetch", "error dialog: "}},
      {"a failed fetch run", [](FakeSteps& s) {
         s.administrator = true;
         s.fetchStatuses = {1};
       }, {"--all"}, 1, {}, {plainmessages::fetchFailed("", workLog) + "\n"}, {}, {"install directly"}},
      {"no working folder", [](FakeSteps& s) {
         // Plays root because the message is about root's folder. The error is expected to reach
         // the user word for word, and the fetch must not start without a folder to work in.
         s.root = true;
         s.workingFolderProblem = "/var/log/vantrosa-print-setup is not a folder (a link or a file is in its place); remove it";
       }, {"--list"}, 1, {}, {"/var/log/vantrosa-print-setup is not a folder (a link or a file is in its place); remove it\n"},
       {}, {"fetch"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Unattended, RemovesOnlyTheQueuesThisProductMade) {
  // Gives back a setUp for either kind of user. The flag is captured by value, as the returned
  // function is called after this one has ended.
  const auto withQueues = [](bool administrator) {
    return [administrator](FakeSteps& s) {
      s.administrator = administrator;
      // Two queues with the product's addresses and one without. The address decides: Other must
      // survive --remove-all, and naming it in --remove stops the run before Lab is touched.
      s.machineQueues = {queueFor("Lab"), queueFor("Annex"), {"Other", "ipp://elsewhere/printers/Other"}};
    };
  };
  const Case cases[] = {
      {"--remove by printer's name", withQueues(true), {"--remove", "Lab"}, 0,
       {"removed the queue Lab\nvantrosa-print-setup: done, no queue asked for is left\nchanged\n"}, {}, {"remove Lab"},
       {"remove Annex"}},
      {"--remove of a queue not there", withQueues(true), {"--remove", "Nowhere"}, 0,
       {"done, no queue asked for is left\nunchanged\n"}, {"there is no queue \"Nowhere\" to remove\n"}, {}, {}},
      {"--remove of another's queue removes nothing", withQueues(true), {"--remove", "Lab", "--remove", "Other"}, 2, {},
       {"the queue \"Other\" was not made by Vantrosa Print Setup (it prints to \"ipp://elsewhere/printers/Other\"); "
        "nothing was removed\n"}, {}, {"remove Lab"}},
      {"--remove-all", withQueues(true), {"--remove-all"}, 0,
       {"removed the queue Lab\nvantrosa-print-setup: removed the queue Annex\nvantrosa-print-setup: done, no queue "
        "asked for is left\nchanged\n"}, {}, {},
       {"remove Other"}},
      {"a queue that cannot be removed", [&](FakeSteps& s) {
         // Makes the common setUp and applies it at once, then adds what is special to this row.
         withQueues(true)(s);
         // Lab fails and Annex is still removed, so the run reports "changed" together with status
         // 1: one failure does not stop the rest.
         s.unremovable = {"Lab"};
       }, {"--remove-all"}, 1, {"removed the queue Annex\nchanged\n"},
       {"the queue \"Lab\" could not be removed: exit status 1\n", "not every queue asked for could be removed\n"}, {},
       {}},
      {"a scheduler that is not running, the details after the sentence", [](FakeSteps& s) {
         // Rights are given so that the run reaches the scheduler. The technical words are
         // expected on standard error here, on a line of their own after the plain sentence.
         s.administrator = true;
         s.schedulerProblem = schedulerStopped;
       }, {"--remove-all"}, 1, {},
       {"vantrosa-print-setup: " + notRunning + "\nvantrosa-print-setup: details: cannot list the print queues: Bad "
        "file descriptor\n"}, {}, {}},
      {"another failure of the scheduler, the details after the sentence", [](FakeSteps& s) {
         s.administrator = true;
         // An error that does not wrap ErrSchedulerUnreachable, so the sentence about a scheduler
         // that is not running does not fit and the general one is expected.
         s.schedulerProblem = errors::Error("cannot list the print queues: Forbidden");
       }, {"--remove", "Lab"}, 1, {},
       {plainmessages::queuesUnreadable(errors::Error(""), std::nullopt) +
        "\nvantrosa-print-setup: details: cannot list the print queues: Forbidden\n"}, {}, {}},
      {"without CUPS rights", withQueues(false), {"--remove", "Lab"}, 1, {},
       {"removing queues needs root or membership of a CUPS administrators' group (lpadmin); nothing was removed\n"},
       {}, {"remove Lab"}},
  };
  for (const Case& c : cases) check(c);
}

// The fetch run's log as the client writes it, asking `servers` in turn;
// those in `unreadable` fail.
std::string fetchLog(const std::vector<std::string>& servers, const std::set<std::string>& unreadable = {}) {
  // A sync run learns from this log which servers make up the service and which of them failed;
  // the rows below change the log alone to play a server that could not be read.
  std::string log = "DEV: All servers=[...] {\"src\":\"fetch.cpp:67\"}\n";
  for (const std::string& server : servers) {
    log += "DEV: Getting printers from " + server + " ... {\"src\":\"fetch.cpp:72\"}\n";
    // The error line names no server. It belongs to the "Getting printers from" line just above
    // it, so the two must stay next to each other.
    if (unreadable.contains(server)) log += "ERROR: Could not retrieve printers: refused {\"src\":\"fetch.cpp:75\"}\n";
  }
  return log;
}

// The second server of the service, where Annex lives in the sync tests.
constexpr const char* otherServer = "https://south.example:9164";

TEST(Unattended, SyncFollowsTheServiceAndChangesNothingWhenItCannotBeAsked) {
  // Its address is on serverURL, a server of the service, but offered has no such printer: that
  // combination is what makes a queue retired.
  const cupsqueues::Queue retired = queueFor("Retired");
  const cupsqueues::Queue foreign = {"Office", "socket://10.1.2.3:9100"};
  // Has the form of the product's own addresses but leads to a server the fetch log does not name.
  // The form alone must not be enough for a sync to remove a queue.
  const cupsqueues::Queue atOtherService = {"Far", handoff::cupsPrinterURI("https://elsewhere.example:9164", "Far")};
  // Lab is there already, Annex moved to the other server, Retired is no
  // longer offered; Office and Far are not the service's to change.
  const auto machine = [=](bool administrator) {
    // Copies everything it needs, since the rows call it long after machine() has returned.
    return [=](FakeSteps& s) {
      s.administrator = administrator;
      s.log = fetchLog({serverURL, otherServer});
      // The service now gives Annex at the other server while the machine's queue, made by
      // queueFor, still points to serverURL. The name is the same, so the queue has to be made
      // anew at the new address.
      s.servers = {{"Annex", otherServer}};
      s.machineQueues = {queueFor("Lab"), queueFor("Annex"), retired, foreign, atOtherService};
    };
  };
  const Case cases[] = {
      {"re-points what moved, removes what was retired, leaves the rest", machine(true), {"--sync"}, 0,
       {"removed the queue Retired, whose printer the service no longer offers\n", "changed\n"}, {},
       {"write selection Annex [Building B]", "install directly", "remove Retired"},
       {"remove Office", "remove Far", "remove Lab"}},
      {"as root through install-as-root", [=](FakeSteps& s) {
         // Starts from a user without rights and then sets root, so that the rights come from root
         // alone.
         machine(false)(s);
         s.root = true;
       }, {"--sync"}, 0, {"changed\n"}, {}, {"install-as-root", "remove Retired"}, {"install directly"}},
      {"a second run changes nothing", [=](FakeSteps& s) {
         // The state a successful first run leaves: Annex at its new address and Retired gone.
         // Doing it all again must find nothing to do.
         machine(true)(s);
         s.machineQueues = {queueFor("Lab"), {"Annex", handoff::cupsPrinterURI(otherServer, "Annex")}, foreign};
       }, {"--sync"}, 0, {"unchanged\n"}, {}, {}, {"install directly"}},
      {"the queues of a server that could not be read are kept", [=](FakeSteps& s) {
         // Retired points to serverURL, which failed. Its absence from the offer proves nothing
         // then, so the queue stays, while Annex on the readable server is still re-pointed and
         // the run reports "changed".
         machine(true)(s);
         s.log = fetchLog({serverURL, otherServer}, {serverURL});
       }, {"--sync"}, 0, {"changed\n"}, {}, {"install directly"}, {"remove Retired"}},
      {"a failed fetch changes nothing", [=](FakeSteps& s) {
         machine(true)(s);
         s.fetchStatuses = {1};
       }, {"--sync"}, 1, {}, {plainmessages::fetchFailed("", workLog) + "\nvantrosa-print-setup: nothing was changed\n"},
       {}, {"install directly", "remove Retired"}},
      {"an empty offer changes nothing", [=](FakeSteps& s) {
         // An empty offer would make every queue of the service look retired. It is treated as a
         // failure, so a print service that lists nothing for a while does not cost users their
         // queues.
         machine(true)(s);
         s.offered.clear();
       }, {"--sync"}, 1, {}, {plainmessages::noPrinters("", workLog) + "\nvantrosa-print-setup: nothing was changed\n"},
       {}, {"install directly", "remove Retired"}},
      {"a scheduler that is not running changes nothing", [=](FakeSteps& s) {
         machine(true)(s);
         s.schedulerProblem = schedulerStopped;
       }, {"--sync"}, 1, {}, {notRunning + "\nvantrosa-print-setup: nothing was changed\n"}, {},
       {"install directly", "remove Retired"}},
      {"a printer named like a queue of the machine's own is a failure, and the rest is done", [=](FakeSteps& s) {
         // The machine already has a queue Office that prints to a socket address. It is left
         // alone and costs the run its success, but Annex and Retired are still dealt with.
         machine(true)(s);
         s.offered.push_back("Office [Level 1]");
       }, {"--sync"}, 1, {"changed\n"},
       {"the printer \"Office\" gets no queue: the queue \"Office\" is not one this product made for the service"},
       {"remove Retired"}, {"remove Office"}},
      {"a queue that cannot be removed is a failure", [=](FakeSteps& s) {
         // The re-pointed Annex is the change reported here; the queue that stayed is the reason
         // for the 1.
         machine(true)(s);
         s.unremovable = {"Retired"};
       }, {"--sync"}, 1, {"changed\n"}, {"the queue \"Retired\" could not be removed: exit status 1\n"}, {}, {}},
      {"without CUPS rights", machine(false), {"--sync"}, 1, {},
       {"installing printers without a window needs root or membership of a CUPS administrators' group"}, {},
       {"fetch"}},
      {"--dry-run prints the plan, needs no rights and changes nothing", machine(false), {"--sync", "--dry-run"}, 0,
       {"keep Lab\nre-point Annex " + handoff::cupsPrinterURI(serverURL, "Annex") + " -> " +
        handoff::cupsPrinterURI(otherServer, "Annex") + "\nremove Retired\n"},
       {}, {"fetch"}, {"install directly", "remove Retired"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Unattended, DryRunsPrintThePlanAndChangeNothing) {
  // Sets no rights, which shows that a plan can be printed by an ordinary user.
  const auto machine = [](FakeSteps& s) {
    // Lab is as the service wants it. Annex has the right name and a foreign address, and what the
    // plan says about it depends on who asks: a user's --all re-points it, root reports a
    // conflict.
    s.machineQueues = {queueFor("Lab"), {"Annex", "socket://10.1.2.3:9100"}};
  };
  const Case cases[] = {
      {"--all as a user", machine, {"--all", "--dry-run"}, 0,
       {"re-point Annex socket://10.1.2.3:9100 -> " + handoff::cupsPrinterURI(serverURL, "Annex") + "\nkeep Lab\n"},
       {}, {"fetch"}, {"install directly", "install-as-root"}},
      {"--printer as root, who takes over no other queue", [=](FakeSteps& s) {
         machine(s);
         s.root = true;
       }, {"--printer", "Annex", "--dry-run"}, 0, {"conflict Annex\n"}, {}, {}, {"install-as-root"}},
      {"--printer as root, handed the queue", [=](FakeSteps& s) {
         // Handing the queue over with --replace turns root's conflict into a re-pointing. It is
         // given as "annex" for the queue Annex, so the difference in case must not matter.
         machine(s);
         s.root = true;
       }, {"--printer", "Annex", "--replace", "annex", "--dry-run"}, 0, {"re-point Annex "}, {}, {},
       {"install-as-root --replace annex"}},
      {"--remove-all", [](FakeSteps& s) { s.machineQueues = {queueFor("Lab"), {"Other", "usb://x"}}; },
       {"--remove-all", "--dry-run"}, 0, {"remove Lab\n"}, {}, {}, {"remove Lab"}},
      {"--remove of another's queue", [](FakeSteps& s) { s.machineQueues = {{"Other", "usb://x"}}; },
       {"--remove", "Other", "--dry-run"}, 2, {}, {"was not made by Vantrosa Print Setup"}, {}, {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Unattended, ListsAsJSONWithEachQueuesState) {
  const Case cases[] = {
      {"each printer with its queue's state", [](FakeSteps& s) {
         // The same name is not enough to be "installed": Lab has the address the service gives,
         // while Annex prints to a socket and is reported as "elsewhere".
         s.machineQueues = {queueFor("Lab"), {"Annex", "socket://10.1.2.3:9100"}};
       }, {"--list", "--json"}, 0,
       {"\"name\": \"Lab\"", "\"state\": \"installed\"", "\"name\": \"Annex\"", "\"state\": \"elsewhere\""},
       {}, {"fetch"}, {}},
      {"a scheduler that is not running", [](FakeSteps& s) { s.schedulerProblem = schedulerStopped; },
       {"--list", "--json"}, 1, {}, {notRunning + "\n"}, {}, {}},
  };
  for (const Case& c : cases) check(c);
}

// Fleet tools read the last line as "changed" or "unchanged" only when the
// run got as far as the queues.
TEST(Unattended, ARunThatStopsBeforeTouchingAQueuePrintsNeitherLine) {
  // A row needs no expected text, as all of them share the same two expectations.
  struct Stop {
    const char* name;
    std::function<void(FakeSteps&)> setUp;
    std::vector<std::string> args;
  };
  // The rights are set in this setUp and the next, so that the run ends for the reason meant and
  // not already for want of rights.
  const auto schedulerDown = [](FakeSteps& s) {
    s.administrator = true;
    s.schedulerProblem = schedulerStopped;
  };
  const auto fetchFails = [](FakeSteps& s) {
    s.administrator = true;
    s.fetchStatuses = {1};
  };
  // The last two rows have no setUp: the default user lacks CUPS rights, and that is what stops
  // them.
  const Stop stops[] = {
      {"--remove-all, the scheduler down", schedulerDown, {"--remove-all"}},
      {"--remove, the scheduler down", schedulerDown, {"--remove", "Lab"}},
      {"--all, the scheduler down", schedulerDown, {"--all"}},
      {"--sync, the scheduler down", schedulerDown, {"--sync"}},
      {"--all, the fetch failed", fetchFails, {"--all"}},
      {"--printer, the fetch failed", fetchFails, {"--printer", "Lab"}},
      {"--sync, the fetch failed", fetchFails, {"--sync"}},
      {"--remove-all without rights", nullptr, {"--remove-all"}},
      {"--sync without rights", nullptr, {"--sync"}},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    FakeSteps steps;
    if (stop.setUp) stop.setUp(steps);
    const Finished run = launch(steps, stop.args);
    // Any failing status will do; the other tables check the exact ones.
    EXPECT_NE(run.status, 0);
    // One search covers both words, because "unchanged" followed by a line break ends in the same
    // characters as "changed".
    EXPECT_THAT(run.out, Not(HasSubstr("changed\n"))) << run.out;
  }
}

TEST(CommandLine, TakesTheServersAddressInTheFormsPeopleType) {
  // Looks at the reading of the arguments alone, without a fake or a run.
  struct AddressCase {
    std::vector<std::string> args;
    std::vector<std::string> fetchOptions;
  };
  // The last row shows that https in the address does not undo --http: the option to leave TLS off
  // is still passed on.
  const AddressCase cases[] = {
      {{"--list", "printsrv.example:9164"}, {"printsrv.example_9164"}},
      {{"--list", "printsrv.example_9164"}, {"printsrv.example_9164"}},
      {{"--list", "[::1]:9164"}, {"[::1]_9164"}},
      {{"--list", "http://printsrv.example:9163/"}, {"-useSSL=false", "printsrv.example_9163"}},
      {{"--http", "--list", "https://printsrv.example"}, {"-useSSL=false", "printsrv.example"}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const launcher::CommandLine commandLine = launcher::readCommandLine(c.args, "1.2.3.4");
    // Ends the test on a refused line, since the next one reads through the optional.
    ASSERT_TRUE(commandLine.request.has_value()) << commandLine.err;
    // Compares the whole list, so -useSSL=false has to come before the address.
    EXPECT_EQ(commandLine.request->fetchOptions, c.fetchOptions);
  }
}

TEST(CommandLine, RefusesWrongUsageWithStatus64) {
  // A wrong command line and the words it has to be refused with.
  struct Usage {
    std::vector<std::string> args;
    std::string problem;
  };
  // An option that lacks its value is reported as such before it is asked whether the option fits:
  // --replace alone needs a name, and --replace Q is then told where it belongs.
  const Usage cases[] = {
      {{"--list", "--all"}, "--all does not go with --list"},
      {{"--printer"}, "--printer needs a printer's name"},
      {{"--remove"}, "--remove needs a printer's name"},
      {{"--replace"}, "--replace needs a queue's name"},
      {{"--list", "--replace", "Q"}, "--replace goes with --all or --printer"},
      {{"--replace", "Q"}, "--replace goes with --all or --printer"},
      {{"--remove", "Lab", "--http"}, "--remove asks no print server: it takes no --http or host_port"},
      {{"--remove-all", "printsrv.example"}, "--remove-all asks no print server: it takes no --http or host_port"},
      {{"-x"}, "unknown option -x"},
      {{"-"}, "unknown option -"},
      {{"a", "b"}, "one host_port at most"},
      {{"--dry-run"}, "--dry-run goes with --all, --printer, --sync, --remove or --remove-all"},
      {{"--list", "--dry-run"}, "--dry-run goes with --all, --printer, --sync, --remove or --remove-all"},
      {{"--all", "--json"}, "--json goes with --list"},
      {{"--sync", "--replace", "Q"}, "--replace goes with --all or --printer"},
      {{"--list", "printsrv.example:port"},
       "\"printsrv.example:port\" is not a print server's address. Type its host name, with the port after a colon "
       "when it is not the usual one, for example printsrv.example or printsrv.example:9164."},
  };
  for (const Usage& c : cases) {
    SCOPED_TRACE(c.problem);
    const launcher::CommandLine line = launcher::readCommandLine(c.args, "1.2.3.4");
    // Without a request there is nothing for launcher::run to work on, so wrong usage cannot start
    // a flow.
    EXPECT_FALSE(line.request.has_value());
    EXPECT_EQ(line.status, 64);
    EXPECT_EQ(line.out, "");
    // Problem and usage both go to standard error, which keeps standard output empty for programs
    // that read it. Just the beginning is compared, leaving the rest of the usage text free to
    // change.
    EXPECT_THAT(line.err, testing::StartsWith("vantrosa-print-setup: " + c.problem +
                                              "\nusage: vantrosa-print-setup [--http] [host_port]\n"));
  }
}

TEST(CommandLine, HelpAndVersionEndAtOnce) {
  // The unknown -x after --version brings no complaint: reading stops at --version, and the --list
  // before it has no effect either.
  const launcher::CommandLine version = launcher::readCommandLine({"--list", "--version", "-x"}, "1.2.3.4");
  EXPECT_EQ(version.out, "vantrosa-print-setup 1.2.3.4\n");
  EXPECT_EQ(version.status, 0);
  const launcher::CommandLine help = launcher::readCommandLine({"--help"}, "1.2.3.4");
  EXPECT_THAT(help.out, testing::StartsWith("usage: vantrosa-print-setup [--http] [host_port]\n"));
  EXPECT_THAT(help.out, HasSubstr("\n\nSets up CUPS queues for the printers of a Vantrosa print service."));
  EXPECT_THAT(help.out, testing::EndsWith("Cancel in the window ends with 0 and changes nothing.\n"));
  // Help is an answer in itself. No request means that the caller just prints the text and ends
  // with the status.
  EXPECT_FALSE(help.request.has_value());
}

// The long steps as a person sees them: a pulsing window while the printer
// list is fetched, one step per printer while they are installed, then the
// outcome with the offer of a test page on a new queue.
TEST(WindowFlow, ShowsProgressAndTheOutcomeWithATestPage) {
  FakeSteps steps;
  // Two lines, as for two printers ticked in the picker; the fake installs them in this order.
  steps.pickerChoice = "Lab [Basement]\nAnnex [Building B]";
  // Lab succeeds and Annex fails, so one run shows both halves of the outcome.
  steps.installable = {"Lab"};
  steps.testPageChoice = "Lab";
  const Finished run = launch(steps, {"printsrv.example"});
  // One installed printer is enough for 0 in the window, where the outcome names the one that
  // failed. The same result ends with 1 under --all.
  EXPECT_EQ(run.status, 0) << run.err;
  // The percentage counts the printers already dealt with: 0 of 2 when Lab starts, 1 of 2 when
  // Annex starts, so the last step shows 50%. A printer's result adds no entry of its own.
  EXPECT_EQ(steps.progress, (std::vector<std::string>{"Asking printsrv.example for its printers…",
                                                      "Installing the chosen printers…", "Installing Lab (1 of 2) 0%",
                                                      "Installing Annex (2 of 2) 50%"}));
  // The brackets hold the queues a test page is offered for. Annex has no new queue and must be
  // missing there.
  EXPECT_TRUE(steps.called("outcome: 1 printer is installed:\n    Lab\n\nThis printer was not installed:\n    Annex: "
                           "its description could not be got from the print server\n\nTo check one, print a test page on it. [Lab]"))
      << testing::PrintToString(steps.calls);
  EXPECT_TRUE(steps.called("test page on Lab"));
  EXPECT_THAT(run.out, HasSubstr("a test page was sent to Lab\n"));
  EXPECT_THAT(run.err, HasSubstr("not installed: Annex: its description could not be got from the print server\n"));
}

TEST(WindowFlow, TheTestPageIsOnlyPrintedWhenAskedAndAFailureIsShown) {
  // Hides the Case of the file within this test, as these rows vary the user's choice and the
  // printing; check() cannot take them, so the loop below does the work.
  struct Case {
    const char* name;
    std::optional<std::string> choice;
    bool prints;
    std::vector<std::string> done;
    std::vector<std::string> notDone;
  };
  const Case cases[] = {
      {"closed", std::nullopt, true, {}, {"test page on Annex"}},
      {"printed", "Annex", true, {"test page on Annex"}, {}},
      {"lp failing", "Annex", false,
       {"error dialog: The test page could not be printed on Annex: check that the printer is on, then try again "
        "from the printer settings."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSteps steps;
    steps.testPageChoice = c.choice;
    steps.testPagePrints = c.prints;
    const Finished run = launch(steps, {"printsrv.example"});
    // Also expected when lp fails: the printers are installed by then, and a page that did not
    // print does not undo that.
    EXPECT_EQ(run.status, 0);
    for (const std::string& call : c.done) EXPECT_TRUE(steps.called(call)) << call;
    for (const std::string& call : c.notDone) EXPECT_FALSE(steps.called(call)) << call;
  }
}

// Cancel in the fetch's window stops there: no picker, nothing changed, and
// no failure.
TEST(WindowFlow, CancellingTheFetchEndsTheRunWithNothingChanged) {
  FakeSteps steps;
  // The default picker would choose Annex, so a run that ignored the cancel would go on and
  // install it.
  steps.cancelFetch = true;
  const Finished run = launch(steps, {"printsrv.example"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("the printer list was not fetched (cancelled); nothing was changed\n"));
  EXPECT_FALSE(steps.called("picker"));
  // An address is kept once its fetch has worked. A cancelled fetch has not shown that, so the
  // address given is not kept.
  EXPECT_FALSE(steps.keptAddress.has_value());
}

// Without a window each printer's start goes to standard error only when a
// person reads it; a fleet tool's log stays as it was.
TEST(Unattended, ShowsEachPrintersStartOnATerminalOnly) {
  // Both passes are the same run but for the terminal, so a difference in standard error can come
  // from nothing else.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a fleet tool's log");
    FakeSteps steps;
    steps.administrator = true;
    // Rules out progress windows, so the texts can appear on standard error or nowhere.
    steps.display = false;
    steps.terminal = terminal;
    const Finished run = launch(steps, {"--all", "printsrv.example"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares whether the text is there with whether it should be, so the same line demands it on
    // a terminal and forbids it elsewhere.
    EXPECT_EQ(run.err.find("Asking printsrv.example for its printers…\n") != std::string::npos, terminal) << run.err;
    // The two lines must follow each other directly: no percentage and no result may come between
    // them.
    EXPECT_EQ(run.err.find("Installing Annex (1 of 2)\nInstalling Lab (2 of 2)\n") != std::string::npos, terminal)
        << run.err;
    EXPECT_TRUE(steps.progress.empty());
  }
}

}  // namespace
