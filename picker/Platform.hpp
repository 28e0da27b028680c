#pragma once

#include <QString>

#include "support/errors/error.hpp"

namespace picker {

// The few operating-system services the picker's model uses. They sit behind
// this interface so the model runs without a window and tests can make any
// one of them fail.
class Platform {
 public:
  virtual ~Platform() = default;

  // True when anything (file, folder, live symbolic link) is at `path`.
  virtual bool exists(const QString& path) = 0;
  virtual errors::Status remove(const QString& path) = 0;
  // The whole file as text; fails when it cannot be read, is not a regular
  // file (a symbolic link is not followed), holds more than a few MiB or is
  // not UTF-8.
  virtual errors::Result<QString> readText(const QString& path) = 0;
  // Replaces `path` in one step with `text` encoded as UTF-8, so a reader
  // sees either the earlier file or the complete new one.
  virtual errors::Status writeAtomically(const QString& path, const QString& text) = 0;
  // Writes `line` and one LF to standard output.
  virtual void printLine(const QString& line) = 0;
  // Ends the application normally with exit status 0.
  virtual void quit() = 0;
};

}  // namespace picker
