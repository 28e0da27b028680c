/*
 * Validates one UTF-8 sequence at the front of a byte string: the lead byte fixes the length and
 * the range of the second byte, and the remaining bytes are then checked against those limits.
 */
#include "support/textfmt/utf8.hpp"

namespace textfmt {

std::size_t utf8SequenceLength(std::string_view text) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong below U+0800
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates U+D800..U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // overlong below U+10000
    if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past a truncated sequence.
  if (text.size() < length) return 0;
  // For ED A0 80, secondHigh is 9F and A0 exceeds it, so the result is 0.
  if (at(1) < secondLow || at(1) > secondHigh) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace textfmt
