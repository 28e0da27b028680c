#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/modes.hpp"
#include "launcher/steps.hpp"

// The launcher's modes, each over the steps, as the mode table runs them.
namespace launcher {

// The launcher's messages: in its name on standard output or error, and
// a failure also in a dialog where there is a display. The technical words
// behind a plain sentence are kept apart from it: in launcher.log of the
// working folder once the run has one, else on standard error, on a line of
// their own after the sentence, for the fleet tool's log.
class Messages {
 public:
  explicit Messages(Steps& steps) : steps_(steps) {}
  void say(std::string_view text);
  void warn(std::string_view text);
  // Says what went wrong and gives the exit status 1.
  int fail(const std::string& text);
  // The same for an error whose message is a plain sentence, with the
  // technical words of its cause kept apart.
  int fail(const errors::Error& error);
  void keepDetails(std::string_view details);
  // From here on the details go to launcher.log in `folder`, the working
  // folder just entered.
  void workIn(const std::string& folder) { launcherLog_ = folder + "/launcher.log"; }
  // Where the details are kept; nothing before the run has a working folder.
  const std::optional<std::string>& launcherLog() const { return launcherLog_; }
  std::string missingPrograms();

 private:
  Steps& steps_;
  std::optional<std::string> launcherLog_;
};

// The scheduler's queues; when they cannot be read, an error whose message
// is the plain sentence and whose cause is the library's words.
errors::Result<std::vector<cupsqueues::Queue>> schedulerQueues(Steps& steps, const Messages& messages);

// The plain sentence of a fetch run's trouble with the message of its log's
// last error line, when there is one, as the cause.
errors::Error withFetchDetails(Steps& steps, std::string sentence);

int showWindow(Steps& steps, const Request& request);
int listPrinters(Steps& steps, const Request& request);
int installAll(Steps& steps, const Request& request);
int installNamed(Steps& steps, const Request& request);
int followService(Steps& steps, const Request& request);
int removeNamed(Steps& steps, const Request& request);
int removeAll(Steps& steps, const Request& request);

}  // namespace launcher
