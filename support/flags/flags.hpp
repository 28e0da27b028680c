#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/errors/error.hpp"

// Command-line flags: "-name", "--name", "-name=value", a text flag's value
// as the next argument, "--" to end the flags, the first non-flag argument
// ends them too. Messages, exit statuses and the listing layout are part of
// the programs' user interface.
namespace flags {

// Returned (inside ParseResult) when -h or -help was given and not defined.
inline const errors::Sentinel ErrHelp{"flag: help requested"};

enum class ErrorHandling {
  ContinueOnError,  // report the error to the caller
  ExitOnError,      // ask the caller to end the process: 0 after help, else 2
};

struct ParseResult {
  errors::Status status;
  // Set in exit-on-error mode after a failure: the status the process must
  // end with. The set has already written its message and usage text.
  std::optional<int> exitStatus;
};

// One registered flag: its name, help text, default (as text) and value.
struct Flag {
  std::string name;
  std::string usage;
  std::string defaultValue;
  std::variant<std::unique_ptr<bool>, std::unique_ptr<std::string>> value;

  bool isBool() const { return value.index() == 0; }
};

class FlagSet {
 public:
  FlagSet(std::string name, ErrorHandling handling);

  // Re-names the set and sets its error handling, keeping the flags.
  void Init(std::string name, ErrorHandling handling);

  // Registers a flag; the result points at its value and stays valid for the
  // set's lifetime. A name registered twice is a programming error (throws
  // std::logic_error at start-up).
  bool* Bool(const std::string& name, bool value, const std::string& usage);
  std::string* String(const std::string& name, const std::string& value, const std::string& usage);

  // Parses `arguments` (without the program name).
  ParseResult Parse(const std::vector<std::string>& arguments);

  // Sets a flag's value as if given on the command line.
  errors::Status Set(const std::string& name, const std::string& value);

  const Flag* Lookup(const std::string& name) const;

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return remaining_; }
  // The i-th remaining argument, or "" when there is none.
  std::string Arg(std::size_t i) const;

  const std::string& Name() const { return name_; }
  bool Parsed() const { return parsed_; }

  // Where messages and the listing go; standard error when never set.
  void SetOutput(std::ostream& out) { out_ = &out; }
  std::ostream& Output() const;

  // Called after an error message and for -h/-help. The default writes
  // "Usage of NAME:" (or "Usage:" for an unnamed set) and the listing.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  // Writes the listing of all flags, sorted by name, to Output().
  void PrintDefaults() const;

 private:
  // Registers `flag`; a name defined twice is a programming error.
  void define(Flag flag);
  // One flag word at the front of remaining_: true when one was consumed.
  errors::Result<bool> parseOne();
  errors::Error fail(const std::string& message);
  void usage() const;

  std::string name_;
  ErrorHandling handling_;
  std::map<std::string, Flag> formal_;
  std::vector<std::string> remaining_;
  bool parsed_ = false;
  std::ostream* out_ = nullptr;
  std::function<void()> usage_;
};

// The boolean words a flag accepts: 1 t T TRUE true True and 0 f F FALSE false False.
std::optional<bool> parseBool(std::string_view text);

// The process's argument list, program path first. Empty until
// InitProcessArguments runs at the start of main.
std::vector<std::string>& ProcessArguments();
void InitProcessArguments(int argc, const char* const* argv);

// The process-wide flag set, in exit-on-error mode, writing to standard
// error, named after the first process argument. Its usage writes
// "Usage of PROGRAM:" and the listing.
FlagSet& CommandLine();

}  // namespace flags
