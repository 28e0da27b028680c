#include "support/handoff/json_text.hpp"

#include <cstddef>
#include <optional>

#include "support/textfmt/utf8.hpp"

namespace handoff {

std::string replaceInvalidUTF8(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = textfmt::utf8SequenceLength(text);
    if (length == 0) {
      result += replacement;
      // Only one byte is skipped, so the next one is tried afresh as the start of a sequence.
      text.remove_prefix(1);
    } else {
      result += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return result;
}

std::optional<char32_t> hexUnit(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  char32_t unit = 0;
  for (const char c : text.substr(0, 4)) {
    char32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void replaceLoneSurrogateEscapes(std::string& json) {
  constexpr std::size_t escapeLength = 6;  // \uXXXX
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      inString = !inString;
      continue;
    }
    if (!inString || c != '\\') continue;
    if (i + 1 >= json.size() || json[i + 1] != 'u') {
      ++i;  // a one-character escape: its character is not a quote that ends the string
      continue;
    }
    const std::optional<char32_t> unit = hexUnit(std::string_view(json).substr(i + 2));
    if (!unit) continue;  // malformed: the parser reports it
    // Four digits were found, so i + escapeLength is at most json.size(); compare throws for a
    // position beyond that.
    if (isHighSurrogate(*unit) && json.compare(i + escapeLength, 2, "\\u") == 0) {
      const auto next = hexUnit(std::string_view(json).substr(i + escapeLength + 2));
      if (next && isLowSurrogate(*next)) {
        // The loop's ++i adds the last step: a pair starting at 2 fills 2 to 13, i becomes 13, and
        // the scan goes on at 14.
        i += 2 * escapeLength - 1;  // a proper pair
        continue;
      }
    }
    if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) json.replace(i + 2, 4, "fffd");
    i += escapeLength - 1;
  }
}

}  // namespace handoff
