#pragma once

#include <string_view>

namespace textfmt {

// `text` without the white space at either end, where white space is every
// character with the Unicode White_Space property (ASCII space and the
// controls tab to carriage return, next line, no-break space, the Unicode
// spaces and the line and paragraph separators). Bytes that are not UTF-8
// are never white space.
std::string_view trimSpace(std::string_view text);

}  // namespace textfmt
