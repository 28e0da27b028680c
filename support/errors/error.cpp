#include "support/errors/error.hpp"

#include <cctype>
#include <cstring>

namespace errors {
namespace {

// strerror's text with a lower-case first letter, so it reads naturally at
// the end of a wrapped message ("open x: no such file or directory").
std::string describe(int errnum) {
  std::string text = std::strerror(errnum);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

Error fromErrno(const std::string& operation, const std::string& path, int errnum) {
  return Error(operation + " " + path + ": " + describe(errnum));
}

Error fromErrno(const std::string& operation, int errnum) {
  return Error(operation + ": " + describe(errnum));
}

}  // namespace errors
