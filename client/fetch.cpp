#include "client/fetch.hpp"

#include <unistd.h>

#include <iterator>

#include <fmt/format.h>

#include "client/dialogs.hpp"
#include "client/handoff_files.hpp"
#include "client/runs.hpp"
#include "client/server_address.hpp"
#include "client/vantrosa/client.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/textfmt/textfmt.hpp"

namespace client {

void logPrinters(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& label) {
  bxlog::Devf("Using {} printer(s) from {}", printers.size(), label);
  for (size_t i = 0; i < printers.size(); ++i) {
    const vantrosa::PrinterJSON& printer = printers[i];
    bxlog::Devf("{:03d} - {} [{}] {}", i + 1, printer.Name, printer.Description, printer.ServerURL);
  }
}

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
  std::vector<vantrosa::PrinterJSON> printers;
  for (const std::string& server : *servers) {
    bxlog::Devf("Getting printers from {} ...", server);
    errors::Result<std::vector<vantrosa::PrinterJSON>> serverPrinters = api.GetPrinters(server);
    if (!serverPrinters) {
      bxlog::Errorf("Could not retrieve printers: {}", serverPrinters.error().message());
      continue;
    }
    logPrinters(*serverPrinters, server);
    printers.insert(printers.end(), std::make_move_iterator(serverPrinters->begin()),
                    std::make_move_iterator(serverPrinters->end()));
  }

  // Both paths are checked before either file is written: another user's
  // file that this process may not replace would otherwise stop the run
  // between the two, leaving new names beside older printer data.
  if (const errors::Status free = checkReplaceable(printerNamesPath); !free) {
    bxlog::Errorf("Error writing printer list to disk file: {}", free.error().message());
    notifyError("Error saving printer names to disk");
    return free;
  }
  if (const errors::Status free = checkReplaceable(printerDataPath); !free) {
    bxlog::Errorf("Error writing full printer data to disk file: {}", free.error().message());
    notifyError("Error saving printer data to disk");
    return free;
  }

  if (const errors::Status saved = savePrinterNames(printers, printerNamesPath); !saved) {
    bxlog::Errorf("Error writing printer list to disk file: {}", saved.error().message());
    notifyError("Error saving printer names to disk");
    return saved;
  }
  bxlog::Supportf("Written printer names {}", textfmt::quote(printerNamesPath));

  if (const errors::Status saved = savePrinterData(printers, printerDataPath); !saved) {
    bxlog::Errorf("Error writing full printer data to disk file: {}", saved.error().message());
    // The names just written must not stand beside the older printer data,
    // which the install run would read them with.
    if (::unlink(printerNamesPath) == 0) {
      bxlog::Supportf("Removed printer names {}", textfmt::quote(printerNamesPath));
    }
    notifyError("Error saving printer data to disk");
    return saved;
  }
  bxlog::Supportf("Written printer data {}", textfmt::quote(printerDataPath));
  return {};
}

}  // namespace client
