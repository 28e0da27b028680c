#pragma once

// Tests of eight bytes at once, for scans over long runs of plain text: a
// word with none of the bytes a scan stops at is passed over in one step.
// Each test may also flag a word that holds none of its bytes (a borrow
// between bytes), never the other way round, so a flagged word goes to the
// scan's byte-by-byte loop, which decides.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textfmt::bytewords {

constexpr std::size_t wordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

// The eight bytes from `at`, which need no alignment.
inline std::uint64_t load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Nonzero when some byte of `word` may be below `bound` (at most 0x80).
constexpr std::uint64_t anyBelow(std::uint64_t word, std::uint64_t bound) {
  return (word - ones * bound) & ~word & highBits;
}

// Nonzero when some byte of `word` may be `byte`.
constexpr std::uint64_t anyEqual(std::uint64_t word, unsigned char byte) { return anyBelow(word ^ (ones * byte), 1); }

// Nonzero when some byte of `word` is not ASCII.
constexpr std::uint64_t anyHigh(std::uint64_t word) { return word & highBits; }

}  // namespace textfmt::bytewords
