#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hand-off files' text as the picker reads and writes it, for the
// launcher: the names file's lines as the picker lists them, and the
// selection file its OK writes. Text that is not valid UTF-8 is refused, as
// the picker refuses such a names file.
namespace handofftext {

// The names file's lines as the picker lists them, in its order, duplicates
// kept; nothing for text that is not UTF-8.
std::optional<std::vector<std::string>> listedLines(std::string_view namesFile);

// The selection file's text for the chosen lines, as the picker's OK writes
// it: each line once, in the picker's order, no final line feed; nothing for
// lines that are not UTF-8.
std::optional<std::string> selectionText(const std::vector<std::string>& chosenLines);

// The lines of a text, split at line feeds; no empty last line for a final
// line feed.
std::vector<std::string> splitLines(std::string_view text);

// Lines for a person to read, one a line, each with its control characters
// and line breaks escaped (\r, \x1b, \u2028): a printer's text cannot forge a
// line of the listing.
std::string listing(const std::vector<std::string>& lines);

}  // namespace handofftext
