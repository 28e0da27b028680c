#include "support/executil/executil.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"

namespace executil {
namespace {

errors::Status noopReset() { return {}; }

bool isEnvEntry(const std::string& entry) {
  const auto equals = entry.find('=');
  return equals != std::string::npos && equals > 0;
}

std::string joinCommand(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& word : argv) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// Where a child's stream goes for `writer`: a file writer's descriptor is
// handed to the child; anything else gets the output copied in as it
// arrives, and the first write failure is kept for the end of the run.
process::Output destinationFor(Writer* writer, std::optional<errors::Error>& writeError) {
  if (auto* file = dynamic_cast<FileWriter*>(writer)) {
    return process::FdOutput{file->fd()};
  }
  return process::SinkOutput{[writer, &writeError](std::string_view chunk) -> errors::Status {
    if (writeError) return {};
    if (auto written = writer->write(chunk); !written) writeError = written.error();
    return {};
  }};
}

}  // namespace

errors::Status Buffer::write(std::string_view data) {
  text_.append(data);
  return {};
}

void Buffer::Reset() { text_.clear(); }

errors::Status FileWriter::write(std::string_view data) {
  return fileio::writeAll(fd_, data, name_);
}

errors::Status FileWriter::Truncate(std::int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    return errors::fail(errors::fromErrno("truncate", name_, errno));
  }
  return {};
}

errors::Result<std::int64_t> FileWriter::Seek(std::int64_t offset, int origin) {
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), origin);
  if (position < 0) {
    return errors::fail(errors::fromErrno("seek", name_, errno));
  }
  return static_cast<std::int64_t>(position);
}

FileWriter& Stdout() {
  static FileWriter writer(STDOUT_FILENO, "/dev/stdout");
  return writer;
}

FileWriter& Stderr() {
  static FileWriter writer(STDERR_FILENO, "/dev/stderr");
  return writer;
}

ResetFunc resetFunc(Writer& writer) {
  if (auto* buffer = dynamic_cast<BufferReset*>(&writer)) {
    return [buffer]() -> errors::Status {
      buffer->Reset();
      return {};
    };
  }
  if (auto* file = dynamic_cast<FileTruncation*>(&writer)) {
    return [file]() -> errors::Status {
      if (auto truncated = file->Truncate(0); !truncated) {
        return errors::fail(errors::wrap("reset writer", truncated.error()));
      }
      if (auto rewound = file->Seek(0, SEEK_SET); !rewound) {
        return errors::fail(errors::wrap("reset writer", rewound.error()));
      }
      return {};
    };
  }
  return noopReset;
}

Executor::Executor()
    : stdout_(&Stdout()),
      stderr_(&Stderr()),
      resetStdout_(noopReset),
      resetStderr_(noopReset),
      env_(process::currentEnvironment()) {}

Executor NewExecutor(const std::vector<Option>& options) {
  Executor executor;
  for (const auto& option : options) option(executor);
  return executor;
}

Option Output(Writer* out, Writer* err) {
  return [out, err](Executor& executor) {
    executor.stdout_ = out != nullptr ? out : &Stdout();
    executor.stderr_ = err != nullptr ? err : &Stderr();
    if (executor.isEnableAutoResetCalled_) {
      executor.resetStdout_ = resetFunc(*executor.stdout_);
      executor.resetStderr_ = resetFunc(*executor.stderr_);
    } else {
      executor.resetStdout_ = noopReset;
      executor.resetStderr_ = noopReset;
    }
  };
}

Option EnableAutoReset() {
  return [](Executor& executor) {
    executor.resetStdout_ = resetFunc(*executor.stdout_);
    executor.resetStderr_ = resetFunc(*executor.stderr_);
    executor.isEnableAutoResetCalled_ = true;
  };
}

Option SetEnv(const std::vector<std::string>& entries) {
  return [entries](Executor& executor) {
    for (const auto& entry : entries) {
      if (isEnvEntry(entry)) executor.env_.push_back(entry);
    }
  };
}

Option ResetLocale() { return SetEnv({"LC_ALL=C", "LANG=C", "SOFTWARE="}); }

errors::Status Executor::Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return RunWithPipe({std::move(command)});
}

errors::Status Executor::RunWithPipe(const std::vector<std::vector<std::string>>& commands) {
  if (commands.empty()) return errors::fail("no command to run");
  for (const auto& command : commands) {
    if (command.empty() || command.front().empty()) {
      return errors::fail("command without a program name");
    }
  }
  return runCmds(commands);
}

std::string Executor::String() const {
  return fmt::format("{{commands:{} env:{}}}", commandLine_.commands, textfmt::list(commandLine_.env));
}

void Executor::saveCommandline(const std::vector<std::vector<std::string>>& commands) {
  std::string line;
  for (const auto& command : commands) {
    if (!line.empty()) line += " | ";
    line += joinCommand(command);
  }
  commandLine_ = commandLine{std::move(line), env_};
}

errors::Status Executor::runCmds(const std::vector<std::vector<std::string>>& commands) {
  saveCommandline(commands);

  if (auto reset = resetStdout_(); !reset) {
    return errors::fail(errors::wrap("reset writer for stdout", reset.error()));
  }
  if (auto reset = resetStderr_(); !reset) {
    return errors::fail(errors::wrap("reset writer for stderr", reset.error()));
  }

  std::optional<errors::Error> writeError;
  std::vector<process::Command> children;
  children.reserve(commands.size());
  for (const auto& argv : commands) {
    process::Command child;
    child.argv = argv;
    child.env = env_;
    child.err = destinationFor(stderr_, writeError);
    children.push_back(std::move(child));
  }
  // One writer for both streams: the last command writes both into one
  // stream so that its output keeps the order in which it was written.
  children.back().out = destinationFor(stdout_, writeError);
  if (stderr_ == stdout_) children.back().err = process::SameAsStdout{};

  const auto start = std::chrono::steady_clock::now();
  auto exits = process::runPipeline(children);
  elapsed_ = std::chrono::steady_clock::now() - start;
  if (!exits) return errors::fail(exits.error());

  for (const auto& exit : *exits) {
    if (!exit.success()) {
      exitCode_ = exit.exited ? exit.code : -1;
      return errors::fail(process::exitError(exit));
    }
  }
  if (writeError) return errors::fail(*writeError);
  return {};
}

}  // namespace executil
