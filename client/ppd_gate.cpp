#include "client/ppd_gate.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace client {
namespace {

// CUPS refuses a main keyword or option keyword of more than 40 bytes and a
// translation of more than 80.
constexpr std::size_t maxKeywordLength = 40;
constexpr std::size_t maxTranslationLength = 80;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// The characters of a main keyword: letters, digits and "-", "_", ".", as in
// every keyword the PPD format defines and every one the tools write
// ("Defaultprint-scaling", "fr.Translation").
bool isKeywordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}
// An option keyword: printable ASCII without space, ":", "/" or quote.
bool isOptionChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7f && c != ':' && c != '/' && c != '"';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A cursor over the PPD that counts lines as CUPS does: LF, CR and CRLF each
// end one line.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  bool atLineEnd() const { return atEnd() || isLineEnd(text_[pos_]); }
  char peek() const { return text_[pos_]; }
  std::size_t pos() const { return pos_; }
  std::size_t line() const { return line_; }
  void advance() { ++pos_; }
  void skipBlanks() {
    while (!atEnd() && isBlank(text_[pos_])) ++pos_;
  }
  // Steps over one line break (if any) at the cursor.
  void endLine() {
    if (atEnd()) return;
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }
  // The rest of the line, without its break; the cursor stays before it.
  std::string_view restOfLine() {
    const std::size_t start = pos_;
    while (!atLineEnd()) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  std::string_view slice(std::size_t start) const { return text_.substr(start, pos_ - start); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

errors::Error syntaxError(std::size_t line, std::string_view what) {
  return errors::Error(fmt::format("line {}: {}", line, what));
}

std::optional<char> firstControl(std::string_view text, bool allowTab) {
  for (const char c : text) {
    if (isControl(c) && !(allowTab && c == '\t')) return c;
  }
  return std::nullopt;
}

// Reads a quoted value: the cursor is on its opening quote. The value runs to
// the next quote, across line breaks, as CUPS reads it; only blanks may
// follow the closing quote on its line.
errors::Result<std::string_view> readQuoted(Reader& reader, std::size_t keywordLine, std::string_view keyword) {
  reader.advance();
  const std::size_t start = reader.pos();
  while (!reader.atEnd() && reader.peek() != '"') {
    const char c = reader.peek();
    if (isLineEnd(c)) {
      reader.endLine();
      continue;
    }
    if (isControl(c) && c != '\t') {
      return std::unexpected(syntaxError(
          reader.line(), fmt::format("the value of *{} holds the control character {:#04x}", keyword,
                                     static_cast<unsigned char>(c))));
    }
    reader.advance();
  }
  if (reader.atEnd()) {
    return std::unexpected(
        syntaxError(keywordLine, fmt::format("the quoted value of *{} is never closed", keyword)));
  }
  const std::string_view value = reader.slice(start);
  reader.advance();
  reader.skipBlanks();
  if (!reader.atLineEnd()) {
    return std::unexpected(
        syntaxError(reader.line(), fmt::format("text follows the closing quote of *{}", keyword)));
  }
  return value;
}

// Reads one main keyword line: the cursor is on its "*".
errors::Result<PPDEntry> readEntry(Reader& reader) {
  PPDEntry entry;
  entry.line = reader.line();
  reader.advance();
  const std::size_t keywordStart = reader.pos();
  while (!reader.atEnd() && isKeywordChar(reader.peek())) reader.advance();
  entry.keyword = reader.slice(keywordStart);
  if (entry.keyword.empty()) return std::unexpected(syntaxError(entry.line, "a line starts with \"*\" but no keyword"));
  if (entry.keyword.size() > maxKeywordLength) {
    return std::unexpected(syntaxError(entry.line, fmt::format("the keyword *{} is longer than {} bytes",
                                                               entry.keyword, maxKeywordLength)));
  }
  if (reader.atLineEnd()) return entry;  // "*End" and other keywords alone

  if (isBlank(reader.peek())) {
    reader.skipBlanks();
    const std::size_t optionStart = reader.pos();
    while (!reader.atEnd() && isOptionChar(reader.peek())) reader.advance();
    entry.option = reader.slice(optionStart);
    if (entry.option.empty() || entry.option.size() > maxKeywordLength) {
      return std::unexpected(syntaxError(entry.line, fmt::format("*{} has no option keyword of at most {} bytes",
                                                                 entry.keyword, maxKeywordLength)));
    }
    if (!reader.atEnd() && reader.peek() == '/') {
      reader.advance();
      const std::size_t translationStart = reader.pos();
      while (!reader.atLineEnd() && reader.peek() != ':' && reader.peek() != '"' && !isControl(reader.peek())) {
        reader.advance();
      }
      entry.translation = reader.slice(translationStart);
      if (entry.translation.size() > maxTranslationLength) {
        return std::unexpected(syntaxError(entry.line, fmt::format("the translation of *{} {} is longer than {} bytes",
                                                                   entry.keyword, entry.option,
                                                                   maxTranslationLength)));
      }
    }
  }
  if (reader.atEnd() || reader.peek() != ':') {
    return std::unexpected(syntaxError(
        entry.line, fmt::format("*{} is not followed by an option, a translation and a colon", entry.keyword)));
  }
  reader.advance();
  reader.skipBlanks();

  if (!reader.atEnd() && reader.peek() == '"') {
    auto value = readQuoted(reader, entry.line, entry.keyword);
    if (!value) return std::unexpected(std::move(value.error()));
    entry.kind = PPDEntry::Value::quoted;
    entry.value = *value;
    return entry;
  }

  std::string_view value = reader.restOfLine();
  while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
  // CUPS takes a quote anywhere after the colon as the start of a quoted
  // text that runs on over the next lines: an unquoted value holds none.
  if (value.find('"') != std::string_view::npos) {
    return std::unexpected(syntaxError(entry.line, fmt::format("the value of *{} has a stray quote", entry.keyword)));
  }
  if (const auto control = firstControl(value, true)) {
    return std::unexpected(syntaxError(entry.line, fmt::format("the value of *{} holds the control character {:#04x}",
                                                               entry.keyword, static_cast<unsigned char>(*control))));
  }
  entry.kind = value.starts_with('^') ? PPDEntry::Value::symbol : PPDEntry::Value::unquoted;
  entry.value = entry.kind == PPDEntry::Value::symbol ? value.substr(1) : value;
  return entry;
}

// "*PPD-Adobe: "4.x"": CUPS reads nothing else as a PPD.
bool isAdobeHeader(const PPDEntry& entry) {
  if (entry.line != 1 || entry.keyword != "PPD-Adobe" || !entry.option.empty() ||
      entry.kind != PPDEntry::Value::quoted) {
    return false;
  }
  const std::string_view version = entry.value;
  return version.size() >= 3 && version.starts_with("4.") &&
         std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- the rules ---------------------------------------------------------------

// The filter programs a PPD may name: "-" (the printer takes the format as
// it is) and the stock conversion filters of CUPS and cups-filters that the
// IPP-to-PPD tools name. Each one only converts the job; none runs a command
// line or a program that the PPD names. foomatic-rip, sys5ippprinter and the
// command filters are left out on purpose.
constexpr std::array<std::string_view, 9> stockFilterPrograms{
    "-",           "gstopxl",     "rastertopclx", "rastertopwg", "rastertopdf",
    "rastertopclm", "pdftopdf",   "pdftoraster",  "gstoraster",
};

// Why CUPS would act on a keyword of this name in a way the PPD chooses, or
// nothing. CUPS looks keywords up without regard to case.
std::optional<std::string_view> forbiddenReason(std::string_view name) {
  if (startsWithIgnoringCase(name, "Foomatic")) return "makes the printing system run a command (through foomatic-rip)";
  if (startsWithIgnoringCase(name, "JCL")) return "sends printer commands of the PPD's choosing";
  if (equalsIgnoringCase(name, "cupsPreFilter") || equalsIgnoringCase(name, "cupsPortMonitor")) {
    return "makes the printing system run a program";
  }
  if (equalsIgnoringCase(name, "APPrinterIconPath") || equalsIgnoringCase(name, "cupsICCProfile")) {
    return "makes the printing system read a file";
  }
  return std::nullopt;
}

bool isFilterKeyword(std::string_view name) {
  return equalsIgnoringCase(name, "cupsFilter") || equalsIgnoringCase(name, "cupsFilter2");
}

// "super/type" as CUPS's MIME types are written.
bool isMIMEType(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+' ||
           c == '.' || c == '_' || c == '/';
  });
}

std::vector<std::string_view> splitBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

// "*cupsFilter: "source/type cost program"" and
// "*cupsFilter2: "source/type destination/type cost program"". CUPS takes
// the program as the rest of the value, so the value must be exactly these
// fields, and the program a stock one.
errors::Status checkFilter(const PPDEntry& entry) {
  const auto refuse = [&](std::string_view why) {
    return errors::fail(fmt::format("line {}: *{} {}", entry.line, entry.keyword, why));
  };
  if (entry.kind != PPDEntry::Value::quoted) return refuse("is not a quoted filter line");
  const std::string_view value = entry.value;
  if (value.empty() || isBlank(value.front()) || isBlank(value.back())) return refuse("is not a filter line");
  const std::vector<std::string_view> fields = splitBlanks(value);
  const std::size_t typeCount = equalsIgnoringCase(entry.keyword, "cupsFilter2") ? 2 : 1;
  if (fields.size() != typeCount + 2) return refuse("is not a filter line");
  for (std::size_t i = 0; i < typeCount; ++i) {
    if (!isMIMEType(fields[i])) return refuse("is not a filter line");
  }
  const std::string_view cost = fields[typeCount];
  if (!std::all_of(cost.begin(), cost.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return refuse("is not a filter line");
  }
  const std::string_view program = fields.back();
  if (std::find(stockFilterPrograms.begin(), stockFilterPrograms.end(), program) == stockFilterPrograms.end()) {
    return refuse(fmt::format("makes the printing system run the program \"{}\", which is not a stock filter",
                              program));
  }
  return {};
}

// Keywords whose value is one line whatever the PPD declares: the printer's
// names (the tool copies the printer's own text into them), the filter
// lines, and the versions and file names the scheduler reads.
constexpr std::array<std::string_view, 13> oneLineKeywords{
    "Manufacturer", "ModelName",   "NickName", "ShortNickName", "Product",    "PCFileName", "cupsFilter",
    "cupsFilter2",  "FormatVersion", "FileVersion", "PSVersion",  "LanguageLevel", "cupsVersion",
};

bool isAlwaysOneLine(std::string_view keyword) {
  return std::any_of(oneLineKeywords.begin(), oneLineKeywords.end(),
                     [&](std::string_view name) { return equalsIgnoringCase(name, keyword); });
}

// A value may span lines only where a line break belongs: the code an
// option's choice sends to the printer ("*PageSize A4: "...""), that of its
// custom choice, and the lists of options and choices that presets and
// constraints hold, which CUPS reads word by word. Everywhere else a line
// break has no meaning to CUPS and is how a printer's text would pass for
// lines of the PPD's own.
bool mayBeMultiLine(std::string_view keyword, std::span<const std::string_view> options) {
  if (isAlwaysOneLine(keyword)) return false;
  if (keyword == "APPrinterPreset" || keyword == "cupsUIConstraints" || keyword == "cupsUIResolver") return true;
  return std::any_of(options.begin(), options.end(), [&](std::string_view option) {
    return keyword == option || (keyword.starts_with("Custom") && keyword.substr(6) == option);
  });
}

}  // namespace

errors::Result<std::vector<PPDEntry>> parsePPD(std::string_view ppd) {
  if (const std::size_t nul = ppd.find('\0'); nul != std::string_view::npos) {
    Reader counter(ppd.substr(0, nul));
    while (!counter.atEnd()) {
      if (isLineEnd(counter.peek())) {
        counter.endLine();
      } else {
        counter.advance();
      }
    }
    return std::unexpected(syntaxError(counter.line(), "the PPD holds a NUL byte"));
  }

  const auto notAPPD = [] { return std::unexpected(syntaxError(1, "the first line is not *PPD-Adobe: \"4.x\"")); };
  std::vector<PPDEntry> entries;
  Reader reader(ppd);
  while (!reader.atEnd()) {
    const std::size_t line = reader.line();
    const std::size_t start = reader.pos();
    reader.skipBlanks();
    if (reader.atLineEnd()) {
      if (line == 1) return notAPPD();
      reader.endLine();
      continue;
    }
    if (reader.pos() != start || reader.peek() != '*') {
      if (line == 1) return notAPPD();
      return std::unexpected(syntaxError(line, "the line is neither a keyword line, a comment nor blank"));
    }
    if (ppd.substr(start).starts_with("*%")) {
      if (line == 1) return notAPPD();
      if (const auto control = firstControl(reader.restOfLine(), true)) {
        return std::unexpected(syntaxError(line, fmt::format("a comment holds the control character {:#04x}",
                                                             static_cast<unsigned char>(*control))));
      }
      reader.endLine();
      continue;
    }
    auto entry = readEntry(reader);
    if (!entry) {
      if (line == 1) return notAPPD();
      return std::unexpected(std::move(entry.error()));
    }
    if (line == 1 && !isAdobeHeader(*entry)) return notAPPD();
    reader.endLine();
    if (entry->keyword != "End") entries.push_back(*entry);
  }
  if (entries.empty()) return notAPPD();
  return entries;
}

std::vector<std::string_view> declaredOptions(std::span<const PPDEntry> entries) {
  std::vector<std::string_view> options;
  for (const PPDEntry& entry : entries) {
    if (entry.keyword != "OpenUI") continue;
    std::string_view name = entry.option;
    if (name.starts_with('*')) name.remove_prefix(1);
    options.push_back(name);
  }
  return options;
}

errors::Status checkPPDEntries(std::span<const PPDEntry> entries) {
  const std::vector<std::string_view> options = declaredOptions(entries);
  for (const PPDEntry& entry : entries) {
    // A localised keyword ("fr.cupsFilter2") is its own keyword to CUPS, but
    // nothing that reads like a dangerous one has a place in a PPD.
    const std::size_t dot = entry.keyword.find('.');
    const std::string_view base = dot == std::string_view::npos ? entry.keyword : entry.keyword.substr(dot + 1);
    for (const std::string_view name : {entry.keyword, base}) {
      if (const auto reason = forbiddenReason(name)) {
        return errors::fail(fmt::format("line {}: *{} {}", entry.line, entry.keyword, *reason));
      }
    }
    if (isFilterKeyword(entry.keyword)) {
      if (auto filter = checkFilter(entry); !filter) return filter;
    } else if (isFilterKeyword(base)) {
      return errors::fail(fmt::format("line {}: *{} reads as a filter line", entry.line, entry.keyword));
    }

    // An option takes its choices' lines as "*Name Choice: code": an option
    // named like a dangerous keyword makes exactly those lines.
    if (entry.keyword == "OpenUI") {
      std::string_view name = entry.option;
      if (name.starts_with('*')) name.remove_prefix(1);
      if (const auto reason = forbiddenReason(name)) {
        return errors::fail(fmt::format("line {}: *OpenUI declares the option *{}, which {}", entry.line, name,
                                        *reason));
      }
      if (isFilterKeyword(name) || isAlwaysOneLine(name)) {
        return errors::fail(fmt::format("line {}: *OpenUI declares the option *{}, which is not an option",
                                        entry.line, name));
      }
    }

    if (entry.kind == PPDEntry::Value::quoted && entry.value.find_first_of("\r\n") != std::string_view::npos &&
        !mayBeMultiLine(entry.keyword, options)) {
      return errors::fail(fmt::format("line {}: the value of *{} spans lines, which it must not", entry.line,
                                      entry.keyword));
    }
  }
  return {};
}

errors::Status checkPPD(std::string_view ppd) {
  if (ppd.size() > maxPPDSize) {
    return errors::fail(fmt::format("the PPD has {} bytes, more than the {} a PPD may have", ppd.size(), maxPPDSize));
  }
  auto entries = parsePPD(ppd);
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (auto common = checkPPDEntries(*entries); !common) return common;
  return checkSystemKeywords(*entries);
}

}  // namespace client
