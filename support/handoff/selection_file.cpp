/*
 * Reads the selection file through one line splitter, forEachLine, which enforces the size and
 * line limits and passes each line to a callback. readSelectedPrinters reduces the lines to names
 * with getPrinterName, and readSelectionLines keeps them as they are. Lines may have been
 * collected before an error turns up; both functions then return the error and drop them.
 */
#include "support/handoff/selection_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/textfmt/whitespace.hpp"

namespace handoff {
namespace {

const errors::Sentinel errLineTooLong{"token too long"};

// Hands each line of the file to `onLine`: a line ends at a line feed, one
// carriage return before it is dropped, and a last line without a line feed
// still counts. A file longer than `maxBytes` is refused.
template <class OnLine>
errors::Status forEachLine(int fd, const std::string& path, std::size_t maxBytes, OnLine onLine) {
  // Lives across reads, so a line split between two buffers is put together here. The callback
  // sees this same string, cleared afterwards, and must copy what it keeps.
  std::string line;
  char buffer[8192];
  std::size_t total = 0;
  auto deliver = [&] {
    if (line.ends_with('\r')) line.pop_back();
    onLine(line);
    line.clear();
  };
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errors::fromErrno("read", path, errno));
    }
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
    // Counts the bytes actually read, so the limit holds even if the file grows after it was
    // opened.
    if (total > maxBytes) return std::unexpected(fileio::tooLarge(path, maxBytes));
    for (std::string_view chunk(buffer, static_cast<std::size_t>(count)); !chunk.empty();) {
      const std::size_t newline = chunk.find('\n');
      line.append(chunk.substr(0, newline));
      // Checked before the carriage return is dropped, so that byte counts towards the length.
      if (line.size() > maxSelectionLineLength) return std::unexpected(errors::Error(errLineTooLong));
      if (newline == std::string_view::npos) break;
      deliver();
      chunk.remove_prefix(newline + 1);
    }
  }
  if (!line.empty()) deliver();
  return {};
}

}  // namespace

errors::Result<std::vector<std::string>> getSelectedPrinters(const std::string& path) {
  // The descriptor stays open until this result goes out of scope, after the reading is done.
  const errors::Result<fileio::UniqueFd> file = fileio::openRegularFile(path, maxSelectionFileSize);
  if (!file) return std::unexpected(errors::wrap(fmt::format("failed to open file {}", path), file.error()));
  return readSelectedPrinters(file->get(), path);
}

errors::Result<std::vector<std::string>> readSelectedPrinters(int fd, const std::string& path) {
  std::vector<std::string> names;
  auto scanned = forEachLine(fd, path, maxSelectionFileSize, [&names](const std::string& line) {
    // A line such as "[Basement]" has nothing before its group and is skipped.
    if (std::string name = getPrinterName(line); !name.empty()) names.push_back(std::move(name));
  });
  if (!scanned) return std::unexpected(errors::wrap(fmt::format("error scanning file {}", path), scanned.error()));
  return names;
}

errors::Result<std::vector<std::string>> readSelectionLines(int fd, const std::string& path, std::size_t maxBytes) {
  std::vector<std::string> lines;
  auto scanned = forEachLine(fd, path, maxBytes, [&lines](const std::string& line) { lines.push_back(line); });
  if (!scanned) return std::unexpected(errors::wrap(fmt::format("error scanning file {}", path), scanned.error()));
  return lines;
}

std::string getPrinterName(std::string_view line) {
  const std::string_view trimmed = textfmt::trimSpace(line);
  if (trimmed.empty() || trimmed.back() != ']') return std::string(trimmed);

  int depth = 0;
  // Starts just before the closing bracket, whose own "[" is the one that takes depth to -1. In
  // "Lab [A [b]]" the inner pair goes to 1 and back to 0, then the outer "[" ends the search and
  // leaves "Lab"; "Lab [x] [y]" gives "Lab [x]".
  for (std::size_t at = trimmed.size() - 1; at-- > 0;) {
    if (trimmed[at] == ']') {
      ++depth;
    } else if (trimmed[at] == '[' && --depth == -1) {
      return std::string(textfmt::trimSpace(trimmed.substr(0, at)));
    }
  }
  return std::string(trimmed);
}

}  // namespace handoff
