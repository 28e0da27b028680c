#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace textfmt {

// A text in double quotes with backslash escapes for quotes, backslashes,
// non-printable characters and bytes that are not UTF-8 (the "%q" of the
// log formats): \a \b \f \n \r \t \v, \xHH below U+0020, for DEL and for a
// stray byte, \uHHHH or \UHHHHHHHH for other non-printable characters.
std::string quote(std::string_view text);

// Where `text` first holds a character that ends or breaks a line for one
// of its readers: a C0 control character, DEL, U+0085 (next line), U+2028 or
// U+2029 (line and paragraph separators). CUPS writes a queue's texts into
// its configuration unescaped, and a log or a listing shows one record a
// line, so such a character in a printer's text could forge a line of its
// own. npos when there is none.
std::size_t findControlCharacter(std::string_view text);

// `text` with each character findControlCharacter finds escaped as quote()
// escapes it (\n, \x1b, \u2028); everything else unchanged.
std::string escapeControlCharacters(std::string_view text);
// The same appended to `out`.
void appendControlEscaped(std::string& out, std::string_view text);

// A text that a log line shows as escapeControlCharacters does, formatted by
// fmt without a copy when there is nothing to escape: a printer's text in a
// log cannot forge a line of its own.
struct ControlEscaped {
  std::string_view text;
};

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

template <>
struct fmt::formatter<textfmt::ControlEscaped> : fmt::formatter<std::string_view> {
  auto format(const textfmt::ControlEscaped& shown, fmt::format_context& context) const {
    if (textfmt::findControlCharacter(shown.text) == std::string_view::npos) {
      return fmt::formatter<std::string_view>::format(shown.text, context);
    }
    return fmt::formatter<std::string_view>::format(textfmt::escapeControlCharacters(shown.text), context);
  }
};
