#include "support/handoff/names_file.hpp"

#include <algorithm>
#include <span>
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

// A printer and its place in the lists it came in: the lists lie apart in
// memory, so only the place tells their order, which equal names keep.
struct Placed {
  const PrinterView* printer;
  std::size_t place;
};

// The line's pieces: "Name [Description]" without its line feed.
constexpr std::string_view openDescription = " [";
constexpr std::string_view closeDescription = "]";

std::size_t namesLineLength(const PrinterView& printer) {
  return printer.Name.size() + openDescription.size() + printer.Description.size() + closeDescription.size();
}

// The longest stretch of the printer's line between line feeds: what a
// reader of the selection file takes as one line, should the user choose it.
std::size_t longestSelectionLine(const PrinterView& printer) {
  // Nearly every line is one line: its whole length, found without building it.
  if (printer.Name.find('\n') == std::string_view::npos && printer.Description.find('\n') == std::string_view::npos) {
    return namesLineLength(printer);
  }
  std::string line;
  line.append(printer.Name).append(openDescription).append(printer.Description).append(closeDescription);
  std::size_t longest = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find('\n', start);
    longest = std::max(longest, (end == std::string::npos ? line.size() : end) - start);
    if (end == std::string::npos) return longest;
    start = end + 1;
  }
}

// Fails, before anything is written, for a list that its readers would
// refuse: a file over maxNamesFileSize, or a line longer than a selection
// line may be. The error names the file, the limit and, for a line, the
// printer.
errors::Status checkNamesFileLimits(const std::vector<Placed>& sorted, const std::string& path) {
  std::size_t total = 0;
  for (const auto& [printer, place] : sorted) {
    if (const std::size_t longest = longestSelectionLine(*printer); longest > maxNamesLineLength) {
      return errors::fail(fmt::format(
          "the line of printer {} in the names file {} is {} bytes long, more than the limit of {} bytes a line",
          printer->Name, path, longest, maxNamesLineLength));
    }
    total += namesLineLength(*printer) + 1;
  }
  if (total > maxNamesFileSize) {
    return errors::fail(fmt::format("the names file {} would hold {} bytes, more than its limit of {} bytes", path,
                                    total, maxNamesFileSize));
  }
  return {};
}

}  // namespace

errors::Result<fileio::ReplacementFile> writePrinterNames(PrinterLists printers, const std::string& path) {
  // Sorted by reference: the records themselves are not copied.
  std::size_t count = 0;
  for (const std::span<const PrinterView> list : printers) count += list.size();
  std::vector<Placed> sorted;
  sorted.reserve(count);
  for (const std::span<const PrinterView> list : printers) {
    for (const PrinterView& printer : list) sorted.push_back({&printer, sorted.size()});
  }
  // Names compare as unsigned bytes: capitals first, prefixes first. Print
  // servers tend to list their printers by name, so a list already in order
  // is found in one pass and not sorted again.
  const auto before = [](const Placed& a, const Placed& b) {
    const int order = a.printer->Name.compare(b.printer->Name);
    return order != 0 ? order < 0 : a.place < b.place;
  };
  if (!std::is_sorted(sorted.begin(), sorted.end(), before)) std::sort(sorted.begin(), sorted.end(), before);

  if (const errors::Status fits = checkNamesFileLimits(sorted, path); !fits) return std::unexpected(fits.error());

  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0666);
  if (!file) return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), file.error()));

  detail::BufferedFileWriter writer(file->fd(), path, namesChunkBytes);
  for (const auto& [printer, place] : sorted) {
    // A failed write fails every later one: the last piece tells.
    (void)writer.write(printer->Name);
    (void)writer.write(openDescription);
    (void)writer.write(printer->Description);
    if (const errors::Status written = writer.write("]\n"); !written) {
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

errors::Result<fileio::ReplacementFile> writePrinterNames(const std::vector<PrinterJSON>& printers,
                                                          const std::string& path) {
  const std::vector<PrinterView> views = viewsOf(printers);
  const std::span<const PrinterView> list(views);
  return writePrinterNames(PrinterLists(&list, 1), path);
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
