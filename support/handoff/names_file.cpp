#include "support/handoff/names_file.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/handoff/buffered_file_writer.hpp"

namespace handoff {
namespace {

// The names file goes out in small chunks; its write errors name the printer
// whose line filled the buffer.
constexpr std::size_t namesChunkBytes = 4096;

// "Name [Description]", the printer's line without its line feed.
void appendNamesLine(std::string& out, const PrinterJSON& printer) {
  out += printer.Name;
  out += " [";
  out += printer.Description;
  out += ']';
}

// The longest stretch of `line` between line feeds: what a reader of the
// selection file takes as one line, should the user choose it.
std::size_t longestSelectionLine(std::string_view line) {
  std::size_t longest = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find('\n', start);
    longest = std::max(longest, (end == std::string_view::npos ? line.size() : end) - start);
    if (end == std::string_view::npos) return longest;
    start = end + 1;
  }
}

// Fails, before anything is written, for a list that its readers would
// refuse: a file over maxNamesFileSize, or a line longer than a selection
// line may be. The error names the file, the limit and, for a line, the
// printer.
errors::Status checkNamesFileLimits(const std::vector<const PrinterJSON*>& sorted, const std::string& path) {
  std::size_t total = 0;
  std::string line;
  for (const PrinterJSON* printer : sorted) {
    line.clear();
    appendNamesLine(line, *printer);
    if (const std::size_t longest = longestSelectionLine(line); longest > maxNamesLineLength) {
      return errors::fail(fmt::format(
          "the line of printer {} in the names file {} is {} bytes long, more than the limit of {} bytes a line",
          printer->Name, path, longest, maxNamesLineLength));
    }
    total += line.size() + 1;
  }
  if (total > maxNamesFileSize) {
    return errors::fail(fmt::format("the names file {} would hold {} bytes, more than its limit of {} bytes", path,
                                    total, maxNamesFileSize));
  }
  return {};
}

}  // namespace

errors::Result<fileio::ReplacementFile> writePrinterNames(const std::vector<PrinterJSON>& printers,
                                                          const std::string& path) {
  // Sorted by reference: the records themselves are not copied.
  std::vector<const PrinterJSON*> sorted;
  sorted.reserve(printers.size());
  for (const PrinterJSON& printer : printers) sorted.push_back(&printer);
  // std::string compares as unsigned bytes: capitals first, prefixes first.
  // Equal names keep their order in the list, where the pointers ascend.
  std::sort(sorted.begin(), sorted.end(), [](const PrinterJSON* a, const PrinterJSON* b) {
    const int order = a->Name.compare(b->Name);
    return order != 0 ? order < 0 : std::less<>()(a, b);
  });

  if (const errors::Status fits = checkNamesFileLimits(sorted, path); !fits) return std::unexpected(fits.error());

  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0666);
  if (!file) return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), file.error()));

  detail::BufferedFileWriter writer(file->fd(), path, namesChunkBytes);
  std::string line;
  for (const PrinterJSON* printer : sorted) {
    line.clear();
    appendNamesLine(line, *printer);
    line += '\n';
    if (const errors::Status written = writer.write(line); !written) {
      return errors::fail(
          errors::wrap(fmt::format("failed to write line for printer {}", printer->Name), written.error()));
    }
  }
  // A short list never fills the buffer, so this last flush may be the only
  // real write: a failure here must not pass for a saved file.
  if (const errors::Status flushed = writer.flush(); !flushed) {
    return errors::fail(errors::wrap(fmt::format("failed to write file {}", path), flushed.error()));
  }
  return std::move(*file);
}

errors::Status placePrinterNames(fileio::ReplacementFile& file, const std::string& path) {
  if (const errors::Status committed = file.commit(); !committed) {
    return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), committed.error()));
  }
  return {};
}

errors::Status savePrinterNames(const std::vector<PrinterJSON>& printers, const std::string& path) {
  errors::Result<fileio::ReplacementFile> file = writePrinterNames(printers, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return placePrinterNames(*file, path);
}

}  // namespace handoff
