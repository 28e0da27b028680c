/*
 * Makes text fit to stand on one line of a log or listing, plus a few small string helpers that
 * stand alone. There are two escaping paths: quote() decodes its text rune by rune and escapes
 * what isPrintable rejects, while appendControlEscaped jumps from one control character to the
 * next and copies the stretches between them untouched. Both end in appendEscaped, so a character
 * looks the same whichever path escaped it. Nothing is kept between calls.
 */
#include "support/textfmt/textfmt.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "support/textfmt/byte_words.hpp"
#include "support/textfmt/utf8.hpp"

namespace textfmt {
namespace {

struct Decoded {
  char32_t rune;
  std::size_t length;
};

// One UTF-8 sequence at the start of `text`, or nullopt for a byte that does
// not begin a valid one.
std::optional<Decoded> decodeRune(std::string_view text) {
  const std::size_t length = utf8SequenceLength(text);
  if (length == 0) return std::nullopt;
  static constexpr unsigned char leadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask strips the length marker from the lead byte, and each later byte adds six bits. For
  // C2 85, 0xC2 & 0x1F is 2, and (2 << 6) | 5 gives U+0085. Entry 0 of the table is a filler,
  // since length 0 has already returned.
  char32_t rune = static_cast<unsigned char>(text[0]) & leadMasks[length];
  for (std::size_t i = 1; i < length; ++i) rune = (rune << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return Decoded{rune, length};
}

// Characters shown as they are inside quotes: graphic characters and the
// ASCII space. Separators other than the space, format and private-use
// characters and non-characters are escaped so that nothing invisible hides
// in a quoted text.
bool isPrintable(char32_t rune) {
  if (rune < 0x20 || (rune >= 0x7F && rune < 0xA0)) return false;
  switch (rune) {
    case 0xA0: case 0xAD: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return false;
    default:
      break;
  }
  if (rune >= 0x2000 && rune <= 0x200F) return false;
  if (rune >= 0x202A && rune <= 0x202E) return false;
  if (rune >= 0x2060 && rune <= 0x206F) return false;
  if (rune >= 0xE000 && rune <= 0xF8FF) return false;
  if (rune >= 0xFDD0 && rune <= 0xFDEF) return false;
  // Matches the last two code points of each plane: U+FFFE, U+FFFF, U+1FFFE, U+1FFFF and so on.
  if ((rune & 0xFFFE) == 0xFFFE) return false;
  if (rune >= 0xFFF9 && rune <= 0xFFFB) return false;
  if (rune >= 0xF0000) return false;
  return true;
}

void appendEscaped(std::string& out, char32_t rune) {
  switch (rune) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (rune < 0x20 || rune == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<std::uint32_t>(rune));
  } else if (rune < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(rune));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(rune));
  }
}

// The length of the control character findControlCharacter means at the
// start of `text`, or 0.
std::size_t controlCharacterLength(std::string_view text) {
  // `text` must not be empty, as byte(0) is read unchecked. The later bytes are read only after a
  // size check, so a sequence cut off at the end of the text yields 0.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) < 0x20 || byte(0) == 0x7F) return 1;
  if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0x85) return 2;
  if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
  return 0;
}

// The bytes that can start a character findControlCharacter finds.
constexpr std::array<bool, 256> controlCharacterStarts = [] {
  std::array<bool, 256> starts{};
  for (int byte = 0; byte < 0x20; ++byte) starts[byte] = true;
  // 0xC2 and 0xE2 also lead harmless characters, such as U+00A0 (C2 A0), so a hit in this table
  // still needs controlCharacterLength to confirm it.
  starts[0x7F] = starts[0xC2] = starts[0xE2] = true;
  return starts;
}();

}  // namespace

std::size_t findControlCharacter(std::string_view text) {
  namespace words = bytewords;
  // A listing of 100,000 printers scans every text once: eight bytes at a
  // time while none can start one, then the bytes that can, one look each.
  std::size_t i = 0;
  while (i < text.size()) {
    while (text.size() - i >= words::wordBytes) {
      const std::uint64_t word = words::load(text.data() + i);
      if ((words::anyBelow(word, 0x20) | words::anyEqual(word, 0x7F) | words::anyHigh(word)) != 0) break;
      i += words::wordBytes;
    }
    // Looks at no more than eight bytes before the word steps are tried again, so one accented
    // letter does not slow down the rest of a long text. The same loop handles a tail shorter than
    // a word.
    for (const std::size_t stop = std::min(text.size(), i + words::wordBytes); i < stop; ++i) {
      // The substring runs to the end of the text, not to `stop`, so a character whose first byte
      // is the last of these eight is still recognised.
      if (controlCharacterStarts[static_cast<unsigned char>(text[i])] && controlCharacterLength(text.substr(i)) != 0) {
        return i;
      }
    }
  }
  return std::string_view::npos;
}

std::string escapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendControlEscaped(out, text);
  return out;
}

// `text` must not view into `out`, whose growth may move its storage.
void appendControlEscaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t at = findControlCharacter(text);
    // With npos this copies the whole remainder, and the loop then ends.
    out += text.substr(0, at);
    if (at == std::string_view::npos) break;
    const std::size_t length = controlCharacterLength(text.substr(at));
    // The dereference relies on controlCharacterLength accepting only complete, valid sequences,
    // which decodeRune can decode. A new character added there must keep to that.
    appendEscaped(out, decodeRune(text.substr(at, length))->rune);
    text.remove_prefix(at + length);
  }
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const auto decoded = decodeRune(text);
    if (!decoded) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
      // Only one byte is dropped, so decoding starts afresh at the next one and a valid character
      // right after a bad byte is kept.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = text.substr(0, decoded->length);
    // Tested before isPrintable, which accepts both characters and would let them through without
    // a backslash.
    if (decoded->rune == '"' || decoded->rune == '\\') {
      out += '\\';
      out += bytes;
    } else if (isPrintable(decoded->rune)) {
      out += bytes;
    } else {
      appendEscaped(out, decoded->rune);
    }
    text.remove_prefix(decoded->length);
  }
  out += '"';
  return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  // The search resumes after the match in the source, so text brought in by `to` is not searched
  // again. An empty `from` would match at `start` without moving it, and the loop would not end.
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    result.append(text.substr(start, at - start));
    result.append(to);
  }
  result.append(text.substr(start));
  return result;
}

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // The result views the storage of `path` and lives no longer than it. For "dir/" the position
  // equals the size, which substr allows, giving an empty view.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace textfmt
