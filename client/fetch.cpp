#include "client/fetch.hpp"

#include <charconv>
#include <cstddef>
#include <limits>

#include "client/dialogs.hpp"
#include "client/runs.hpp"
#include "client/server_address.hpp"
#include "client/vantrosa/client.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/file_access.hpp"
#include "support/handoff/names_file.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printers_file.hpp"
#include "support/textfmt/textfmt.hpp"

namespace client {

void logPrinterViews(std::span<const vantrosa::PrinterView> printers, const std::string& label) {
  bxlog::Devf("Using {} printer(s) from {}", printers.size(), label);
  for (size_t i = 0; i < printers.size(); ++i) {
    const vantrosa::PrinterView& printer = printers[i];
    bxlog::DevAppended([&](std::string& text) { appendPrinterLine(text, i + 1, printer); });
  }
}

// What a run that cannot write one of its files logs and shows.
namespace {

// The names file could not be written: logged, shown, returned.
errors::Status namesNotSaved(const errors::Error& error) {
  bxlog::Errorf("Error writing printer list to disk file: {}", error.message());
  notifyError("Error saving printer names to disk");
  return errors::fail(error);
}

// The printers file could not be written: logged, shown, returned.
errors::Status dataNotSaved(const errors::Error& error) {
  bxlog::Errorf("Error writing full printer data to disk file: {}", error.message());
  notifyError("Error saving printer data to disk");
  return errors::fail(error);
}

}  // namespace

errors::Status fetchPrinters(const commandline::Options& options) {
  bxlog::Supportf(" -------------- Fetching printers -------------- ");

  const errors::Result<vantrosa::URL> baseURL = getServerBaseURL(options);
  if (!baseURL) {
    bxlog::Errorf("Failed to determine base URL {}", baseURL.error().message());
    // The user has been told about several installer images already.
    if (!baseURL.error().is(errMultipleInstallerImages)) notifyConnectionError();
    return errors::fail(baseURL.error());
  }
  bxlog::Supportf("Configured known host URL: {}", baseURL->text);

  const vantrosa::Client api = vantrosa::NewClient(buildNumber, *baseURL);
  const errors::Result<std::vector<std::string>> servers = api.GetServers();
  if (!servers) {
    bxlog::Errorf("Could not get URLs to servers: {}", servers.error().message());
    notifyConnectionError();
    return errors::fail(servers.error());
  }
  bxlog::Devf("All servers={}", textfmt::list(*servers));

  // A server that cannot list its printers is skipped; the others still count.
  vantrosa::PrinterReplies replies;
  for (const std::string& server : *servers) {
    bxlog::Devf("Getting printers from {} ...", server);
    const errors::Result<std::span<const vantrosa::PrinterView>> serverPrinters = api.GetPrinters(server, replies);
    if (!serverPrinters) {
      bxlog::Errorf("Could not retrieve printers: {}", serverPrinters.error().message());
      continue;
    }
    logPrinterViews(*serverPrinters, server);
  }
  // Views of the replies' kept texts, a list per reply: no record is moved.
  const std::vector<std::span<const vantrosa::PrinterView>> printers = replies.lists();

  // Both paths are checked before either file is written: another user's
  // file that this process may not replace would otherwise stop the run
  // between the two.
  if (const errors::Status free = handoff::checkReplaceable(handoff::printerNamesPath); !free) {
    return namesNotSaved(free.error());
  }
  if (const errors::Status free = handoff::checkReplaceable(handoff::printerDataPath); !free) {
    return dataNotSaved(free.error());
  }

  // Both new files are written in full before either is put in place, and
  // the earlier names file is kept until the printers file is in place too:
  // a run that fails part-way leaves the earlier pair as it was, never new
  // names beside older printer data.
  errors::Result<fileio::ReplacementFile> names = handoff::writePrinterNames(printers, handoff::printerNamesPath);
  if (!names) return namesNotSaved(names.error());
  errors::Result<fileio::ReplacementFile> data = handoff::writePrinterData(printers, handoff::printerDataPath);
  if (!data) return dataNotSaved(data.error());
  errors::Result<fileio::FileBackup> earlierNames = fileio::FileBackup::of(handoff::printerNamesPath);
  if (!earlierNames) return namesNotSaved(earlierNames.error());

  if (const errors::Status placed = handoff::placePrinterNames(*names, handoff::printerNamesPath); !placed) {
    return namesNotSaved(placed.error());
  }
  bxlog::Supportf("Written printer names {}", textfmt::quote(handoff::printerNamesPath));

  if (const errors::Status placed = handoff::placePrinterData(*data, handoff::printerDataPath); !placed) {
    bxlog::Errorf("Error writing full printer data to disk file: {}", placed.error().message());
    const bool keptAny = earlierNames->keptAny();
    if (const errors::Status restored = earlierNames->restore(); restored && keptAny) {
      bxlog::Supportf("Restored the earlier printer names {}", textfmt::quote(handoff::printerNamesPath));
    } else if (restored) {
      bxlog::Supportf("Removed printer names {}", textfmt::quote(handoff::printerNamesPath));
    }
    notifyError("Error saving printer data to disk");
    return placed;
  }
  bxlog::Supportf("Written printer data {}", textfmt::quote(handoff::printerDataPath));
  return {};
}

void logPrinters(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& label) {
  logPrinterViews(handoff::viewsOf(printers), label);
}

// By hand, not through a format: fmt's parsing of a format at run time for
// each printer was a tenth of a fetch run of 100,000.
void appendPrinterLine(std::string& text, std::size_t place, const vantrosa::PrinterView& printer) {
  constexpr std::size_t minimumDigits = 3;
  char digits[std::numeric_limits<std::size_t>::digits10 + 1];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, place);
  const auto length = static_cast<std::size_t>(end.ptr - digits);
  if (length < minimumDigits) text.append(minimumDigits - length, '0');
  text.append(digits, length);
  text += " - ";
  textfmt::appendControlEscaped(text, printer.Name);
  text += " [";
  textfmt::appendControlEscaped(text, printer.Description);
  text += "] ";
  textfmt::appendControlEscaped(text, printer.ServerURL);
}

}  // namespace client
