#pragma once

// The repairs that the printer decoder (printer_json.cpp) makes to a JSON
// text before reading it, so that stray bytes and lone surrogate escapes read
// as U+FFFD instead of failing the document.

#include <optional>
#include <string>
#include <string_view>

namespace handoff {

// The text with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD (EF BF BD): one replacement per stray byte, so a
// truncated three-byte sequence becomes two replacement characters.
// Surrogate halves and overlong forms count as invalid. Valid text comes back
// unchanged.
std::string replaceInvalidUTF8(std::string_view text);

// The UTF-16 unit that the four hex digits at the start of `text` spell, as
// in a JSON escape \uXXXX; none when there are not four.
std::optional<char32_t> hexUnit(std::string_view text);
bool isHighSurrogate(char32_t unit);  // U+D800..U+DBFF
bool isLowSurrogate(char32_t unit);   // U+DC00..U+DFFF

// Rewrites, inside the strings of a JSON text, every escape of a UTF-16
// surrogate half that is not part of a pair (a high half not followed at
// once by an escaped low half, or a low half on its own) as \ufffd, so that
// it reads as U+FFFD instead of failing the whole document. A high half
// followed by another high half gives U+FFFD for the first only. The text
// keeps its length, so positions in parse errors stay true.
void replaceLoneSurrogateEscapes(std::string& json);

}  // namespace handoff
