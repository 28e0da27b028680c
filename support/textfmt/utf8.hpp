#pragma once

#include <cstddef>
#include <string_view>

namespace textfmt {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when its
// first byte does not begin one (shortest form only, no surrogates, at most
// U+10FFFF). `text` must not be empty.
std::size_t utf8SequenceLength(std::string_view text);

}  // namespace textfmt
