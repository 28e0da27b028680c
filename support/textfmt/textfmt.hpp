#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textfmt {

// A text in double quotes with backslash escapes for quotes, backslashes,
// non-printable characters and bytes that are not UTF-8 (the "%q" of the
// log formats): \a \b \f \n \r \t \v, \xHH below U+0020, for DEL and for a
// stray byte, \uHHHH or \UHHHHHHHH for other non-printable characters.
std::string quote(std::string_view text);

// A list as its items separated by single spaces inside square brackets
// (the "%v" of a list): [a b c], or [] when empty.
std::string list(const std::vector<std::string>& items);

// `text` with every non-overlapping occurrence of `from`, scanning from the
// start, replaced by `to`. `from` must not be empty.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The part of a path after its last "/" (all of it when there is none).
std::string_view baseName(std::string_view path);

// "true" or "false" (the "%t" of the log formats).
inline const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace textfmt
