#pragma once

#include <string>
#include <string_view>

#include "launcher/modes.hpp"
#include "launcher/steps.hpp"

// The launcher's modes, each over the steps, as the mode table runs them.
namespace launcher {

// The launcher's messages: in its name on standard output or error, and
// a failure also in a dialog where there is a display.
class Messages {
 public:
  explicit Messages(Steps& steps) : steps_(steps) {}
  void say(std::string_view text);
  void warn(std::string_view text);
  // Says what went wrong and gives the exit status 1.
  int fail(const std::string& text);
  std::string missingPrograms();

 private:
  Steps& steps_;
};

int showWindow(Steps& steps, const Request& request);
int listPrinters(Steps& steps, const Request& request);
int installAll(Steps& steps, const Request& request);
int installNamed(Steps& steps, const Request& request);
int followService(Steps& steps, const Request& request);
int removeNamed(Steps& steps, const Request& request);
int removeAll(Steps& steps, const Request& request);

}  // namespace launcher
