#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"

// The gate every PPD passes before root hands it to lpadmin. A PPD is code
// for the printing system: its filter lines name programs that CUPS runs for
// every job, and the IPP-to-PPD tool copies texts that the printer chose (its
// make and model) into it without escaping quotes or line breaks. So the
// tool's output is read here the way CUPS reads it, and accepted only when it
// is sound, small, and names nothing that would run a program, read a file or
// send printer commands of the PPD's choosing.
namespace client {

// The largest PPD accepted. A PPD the tool makes for a printer is a few KiB
// (about 4.4 KiB for ippeveprinter's, with five sizes and four trays), and
// some tens of KiB for a printer with many media; more is not a printer's
// description.
inline constexpr std::size_t maxPPDSize = std::size_t{256} << 10;

// One main keyword line of a PPD, as CUPS splits it:
//   *Keyword Option/Translation: value
// The views point into the text that was parsed.
struct PPDEntry {
  enum class Value {
    none,      // "*Keyword" alone, as "*End"
    quoted,    // "text", which may span lines
    unquoted,  // the rest of the line, as "PickOne" or "*PageSize"
    symbol,    // ^Name, a reference to a *SymbolValue
  };

  std::size_t line = 0;           // 1-based line of the keyword
  std::string_view keyword;       // without the "*"
  std::string_view option;        // "" when absent
  std::string_view translation;   // "" when absent
  Value kind = Value::none;
  std::string_view value;         // without its quotes
};

// Splits `ppd` into its main keyword lines, or says where and why it is not
// sound PPD syntax: the first line must be *PPD-Adobe with a "4.x" version;
// every line is a keyword line, a "*%" comment or blank; a quoted value ends
// in a closing quote followed by nothing but blanks; lines end in LF, CR or
// CRLF; keywords, options and translations stay within CUPS's lengths and
// hold no quote; there is no NUL or other control character outside a
// quoted value (tabs aside). Comments and "*End" lines are not returned.
[[nodiscard]] errors::Result<std::vector<PPDEntry>> parsePPD(std::string_view ppd);

// The rules common to every system, on parsed entries: one-line values,
// no keyword that runs a program, reads a file or sends printer commands,
// and filter lines naming only the stock filters.
[[nodiscard]] errors::Status checkPPDEntries(std::span<const PPDEntry> entries);

// This system's own rule on top of the common ones. On Linux every main
// keyword must be one that the IPP-to-PPD tool (driverless) writes; on macOS
// the system's own tool writes keywords that cannot be listed here, so the
// common rules are the whole gate. Per operating system.
[[nodiscard]] errors::Status checkSystemKeywords(std::span<const PPDEntry> entries);

// The whole gate: size, syntax, the common rules and the system's rule. The
// error says why in plain words and names the line and keyword.
[[nodiscard]] errors::Status checkPPD(std::string_view ppd);

// The names that "*OpenUI *Name" lines declare, without their "*": the
// options whose choices the PPD then lists as "*Name Choice: code".
[[nodiscard]] std::vector<std::string_view> declaredOptions(std::span<const PPDEntry> entries);

}  // namespace client
