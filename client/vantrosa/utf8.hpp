#pragma once

#include <string>
#include <string_view>

namespace vantrosa {

// The text with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD (EF BF BD): one replacement per stray byte, so a
// truncated three-byte sequence becomes two replacement characters.
// Surrogate halves and overlong forms count as invalid. Valid text comes back
// unchanged.
std::string replaceInvalidUTF8(std::string_view text);

}  // namespace vantrosa
