#pragma once

// The system's errno texts, for tests that check that a message meant for a
// person carries none of them: the words of a failed system call belong in
// a log, not in what the launcher says.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// The first errno text (strerror of 1 to 133, the C locale's) found
// in `text`; nothing when none is.
inline std::optional<std::string> errnoWordIn(std::string_view text) {
  for (int e = 1; e <= 133; ++e) {
    const std::string words = std::strerror(e);
    if (text.find(words) != std::string_view::npos) return words;
  }
  return std::nullopt;
}

}  // namespace testsupport
