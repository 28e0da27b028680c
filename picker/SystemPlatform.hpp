#pragma once

#include "picker/Platform.hpp"

namespace picker {

// The platform operations on top of Qt's file classes and POSIX calls.
class SystemPlatform final : public Platform {
 public:
  bool exists(const QString& path) override;
  errors::Status remove(const QString& path) override;
  errors::Result<QString> readText(const QString& path) override;
  errors::Status writeAtomically(const QString& path, const QString& text) override;
  void printLine(const QString& line) override;
  void quit() override;
};

}  // namespace picker
