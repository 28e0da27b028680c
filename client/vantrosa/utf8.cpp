#include "client/vantrosa/utf8.hpp"

#include <cstddef>

#include "support/textfmt/utf8.hpp"

namespace vantrosa {

std::string replaceInvalidUTF8(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = textfmt::utf8SequenceLength(text);
    if (length == 0) {
      result += replacement;
      text.remove_prefix(1);
    } else {
      result += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return result;
}

}  // namespace vantrosa
