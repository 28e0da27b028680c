#include "client/install.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "client/dialogs.hpp"
#include "client/fetch.hpp"
#include "client/handoff_files.hpp"
#include "client/printers.hpp"
#include "client/runs.hpp"
#include "support/fileio/fileio.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/textfmt/textfmt.hpp"
#include "support/textfmt/whitespace.hpp"

namespace client {
namespace {

const errors::Sentinel errLineTooLong{"token too long"};

// Hands each line of the file to `onLine`: a line ends at a line feed, one
// carriage return before it is dropped, and a last line without a line feed
// still counts. A file longer than maxSelectionFileSize is refused.
template <class OnLine>
errors::Status forEachLine(int fd, const std::string& path, OnLine onLine) {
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
    if (total > maxSelectionFileSize) return std::unexpected(fileio::tooLarge(path, maxSelectionFileSize));
    for (std::string_view chunk(buffer, static_cast<std::size_t>(count)); !chunk.empty();) {
      const std::size_t newline = chunk.find('\n');
      line.append(chunk.substr(0, newline));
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
  const errors::Result<fileio::UniqueFd> file = fileio::openRegularFile(path, maxSelectionFileSize);
  if (!file) return std::unexpected(errors::wrap(fmt::format("failed to open file {}", path), file.error()));

  std::vector<std::string> names;
  auto scanned = forEachLine(file->get(), path, [&names](const std::string& line) {
    if (std::string name = getPrinterName(line); !name.empty()) names.push_back(std::move(name));
  });
  if (!scanned) return std::unexpected(errors::wrap(fmt::format("error scanning file {}", path), scanned.error()));
  return names;
}

std::string getPrinterName(std::string_view line) {
  const std::string_view trimmed = textfmt::trimSpace(line);
  if (trimmed.empty() || trimmed.back() != ']') return std::string(trimmed);

  int depth = 0;
  for (std::size_t at = trimmed.size() - 1; at-- > 0;) {
    if (trimmed[at] == ']') {
      ++depth;
    } else if (trimmed[at] == '[' && --depth == -1) {
      return std::string(textfmt::trimSpace(trimmed.substr(0, at)));
    }
  }
  return std::string(trimmed);
}

errors::Result<std::vector<vantrosa::PrinterJSON>> getAllPrinters(const std::string& path) {
  const errors::Result<std::string> content = fileio::readRegularFile(path, maxPrintersFileSize);
  if (!content) return std::unexpected(errors::wrap(fmt::format("failed to read file {}", path), content.error()));

  auto printers = vantrosa::decodePrinters(*content);
  if (!printers) {
    return std::unexpected(
        errors::wrap(fmt::format("failed to unmarshal JSON data from file {}", path), std::move(printers.error())));
  }
  return std::move(*printers);
}

std::unordered_map<std::string, vantrosa::PrinterJSON> getPrintersMap(
    const std::vector<vantrosa::PrinterJSON>& printers) {
  std::unordered_map<std::string, vantrosa::PrinterJSON> byName;
  for (const vantrosa::PrinterJSON& printer : printers) byName.insert_or_assign(printer.Name, printer);
  return byName;
}

int configurePrinters(const std::vector<vantrosa::PrinterJSON>& printers) {
  const PPDGenerator generator{ppdToolPath, ppdToolTimeout};
  // The first entry is each printer's device URI, filled in by addPrinter.
  std::vector<std::string> toolArguments = {"", ""};
  int installed = 0;
  for (const vantrosa::PrinterJSON& printer : printers) {
    if (auto added = addPrinter(printer.ServerURL, generator, toolArguments, printer); !added) {
      bxlog::Errorf("Could not configure printer {}: {}", printer.Name, added.error().message());
      continue;
    }
    ++installed;
  }
  return installed;
}

errors::Status installPrinters(const commandline::Options& /*options*/) {
  bxlog::Supportf(" -------------- Installing printers -------------- ");

  auto names = getSelectedPrinters(selectedPrinterNamesPath);
  if (!names) {
    bxlog::Errorf("Error reading selected printers list: {}", names.error().message());
    notifyError("Could not find selected printer list");
    return std::unexpected(std::move(names.error()));
  }
  bxlog::Supportf("Loaded selected printers {}", textfmt::quote(selectedPrinterNamesPath));
  bxlog::Supportf("Selected printer names: {}", textfmt::list(*names));

  auto printers = getAllPrinters(printerDataPath);
  if (!printers) {
    bxlog::Errorf("Error reading saved printer data: {}\n", printers.error().message());
    notifyError("Could not find selected printer data");
    return std::unexpected(std::move(printers.error()));
  }
  bxlog::Supportf("Loaded printer data {}", textfmt::quote(printerDataPath));

  const auto byName = getPrintersMap(*printers);
  std::vector<vantrosa::PrinterJSON> selected;
  selected.reserve(names->size());
  for (const std::string& name : *names) {
    auto found = byName.find(name);
    selected.push_back(found != byName.end() ? found->second : vantrosa::PrinterJSON{});
  }
  logPrinters(selected, "user selection");

  const int installed = configurePrinters(selected);
  if (installed != 0) {
    notifySuccess(installed);
  } else {
    notifyError("No printers could be installed.");
  }
  return {};
}

}  // namespace client
