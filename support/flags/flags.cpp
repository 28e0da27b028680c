#include "support/flags/flags.hpp"

#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "support/textfmt/textfmt.hpp"

namespace flags {

FlagSet::FlagSet(std::string name, ErrorHandling handling) : name_(std::move(name)), handling_(handling) {}

void FlagSet::Init(std::string name, ErrorHandling handling) {
  name_ = std::move(name);
  handling_ = handling;
}

void FlagSet::define(Flag flag) {
  const std::string name = flag.name;
  if (!formal_.emplace(name, std::move(flag)).second) {
    throw std::logic_error(fmt::format("{} flag redefined: {}", name_, name));
  }
}

bool* FlagSet::Bool(const std::string& name, bool value, const std::string& usage) {
  auto storage = std::make_unique<bool>(value);
  bool* pointer = storage.get();
  define(Flag{name, usage, value ? "true" : "false", std::move(storage)});
  return pointer;
}

std::string* FlagSet::String(const std::string& name, const std::string& value, const std::string& usage) {
  auto storage = std::make_unique<std::string>(value);
  std::string* pointer = storage.get();
  define(Flag{name, usage, value, std::move(storage)});
  return pointer;
}

std::optional<bool> parseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") {
    return false;
  }
  return std::nullopt;
}

namespace {

// Stores `text` into the flag; fails with the reason only for a bad boolean.
bool store(Flag& flag, const std::string& text) {
  if (flag.isBool()) {
    const auto parsed = parseBool(text);
    if (!parsed) return false;
    *std::get<0>(flag.value) = *parsed;
  } else {
    *std::get<1>(flag.value) = text;
  }
  return true;
}

}  // namespace

errors::Status FlagSet::Set(const std::string& name, const std::string& value) {
  const auto found = formal_.find(name);
  if (found == formal_.end()) return errors::fail(fmt::format("no such flag -{}", name));
  if (!store(found->second, value)) {
    return errors::fail(fmt::format("invalid boolean value {} for -{}: parse error", textfmt::quote(value), name));
  }
  return {};
}

const Flag* FlagSet::Lookup(const std::string& name) const {
  const auto found = formal_.find(name);
  return found == formal_.end() ? nullptr : &found->second;
}

std::string FlagSet::Arg(std::size_t i) const { return i < remaining_.size() ? remaining_[i] : std::string(); }

std::ostream& FlagSet::Output() const { return out_ != nullptr ? *out_ : std::cerr; }

void FlagSet::PrintDefaults() const {
  std::string listing;
  for (const auto& [name, flag] : formal_) {
    listing += "  -" + name;
    if (!flag.isBool()) listing += " string";
    listing += "\n    \t" + flag.usage;
    if (flag.isBool() && flag.defaultValue != "false") {
      listing += fmt::format(" (default {})", flag.defaultValue);
    } else if (!flag.isBool() && !flag.defaultValue.empty()) {
      listing += fmt::format(" (default {})", textfmt::quote(flag.defaultValue));
    }
    listing += "\n";
  }
  Output() << listing << std::flush;
}

void FlagSet::usage() const {
  if (usage_) {
    usage_();
    return;
  }
  Output() << (name_.empty() ? std::string("Usage:\n") : fmt::format("Usage of {}:\n", name_));
  PrintDefaults();
}

errors::Error FlagSet::fail(const std::string& message) {
  Output() << message << "\n";
  usage();
  return errors::Error(message);
}

errors::Result<bool> FlagSet::parseOne() {
  if (remaining_.empty()) return false;
  const std::string word = remaining_.front();
  if (word.size() < 2 || word[0] != '-') return false;
  std::size_t dashes = 1;
  if (word[1] == '-') {
    dashes = 2;
    if (word.size() == 2) {  // "--" ends the flags and is dropped
      remaining_.erase(remaining_.begin());
      return false;
    }
  }
  std::string name = word.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return std::unexpected(fail(fmt::format("bad flag syntax: {}", word)));
  }
  remaining_.erase(remaining_.begin());

  std::optional<std::string> value;
  if (const auto equals = name.find('='); equals != std::string::npos) {
    value = name.substr(equals + 1);
    name.resize(equals);
  }

  const auto found = formal_.find(name);
  if (found == formal_.end()) {
    if (name == "help" || name == "h") {
      usage();
      return std::unexpected(errors::Error(ErrHelp));
    }
    return std::unexpected(fail(fmt::format("flag provided but not defined: -{}", name)));
  }
  Flag& flag = found->second;

  if (flag.isBool()) {
    // A boolean flag never takes the next argument: alone it means true.
    if (!store(flag, value.value_or("true"))) {
      return std::unexpected(
          fail(fmt::format("invalid boolean value {} for -{}: parse error", textfmt::quote(*value), name)));
    }
    return true;
  }
  if (!value && !remaining_.empty()) {
    value = remaining_.front();
    remaining_.erase(remaining_.begin());
  }
  if (!value) return std::unexpected(fail(fmt::format("flag needs an argument: -{}", name)));
  store(flag, *value);
  return true;
}

ParseResult FlagSet::Parse(const std::vector<std::string>& arguments) {
  parsed_ = true;
  remaining_ = arguments;
  while (true) {
    const auto seen = parseOne();
    if (!seen) {
      ParseResult result{std::unexpected(seen.error()), std::nullopt};
      if (handling_ == ErrorHandling::ExitOnError) result.exitStatus = seen.error().is(ErrHelp) ? 0 : 2;
      return result;
    }
    if (!*seen) return ParseResult{};
  }
}

std::vector<std::string>& ProcessArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

void InitProcessArguments(int argc, const char* const* argv) {
  ProcessArguments().assign(argv, argv + argc);
  if (argc > 0) CommandLine().Init(argv[0], ErrorHandling::ExitOnError);
}

FlagSet& CommandLine() {
  // Never destroyed: packages keep pointers to their flags' values for the
  // whole life of the process.
  static FlagSet& set = *[] {
    auto* commandLine = new FlagSet(ProcessArguments().empty() ? std::string() : ProcessArguments().front(),
                                    ErrorHandling::ExitOnError);
    // Names the program as the process sees it now, not as it was when the
    // set was made.
    commandLine->SetUsage([] {
      FlagSet& self = CommandLine();
      const std::string program = ProcessArguments().empty() ? self.Name() : ProcessArguments().front();
      self.Output() << fmt::format("Usage of {}:\n", program);
      self.PrintDefaults();
    });
    return commandLine;
  }();
  return set;
}

}  // namespace flags
