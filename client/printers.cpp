#include "client/printers.hpp"

#include <unistd.h>

#include <utility>

#include <fmt/format.h>

#include "support/bxlog/bxlog.hpp"
#include "support/handoff/queue.hpp"
#include "support/process/process.hpp"
#include "support/textfmt/textfmt.hpp"

namespace client {

bool requiresAuthentication(std::string_view authMode) { return authMode != "standalone-none"; }

std::vector<std::string> lpadminArguments(const std::string& serverURL, const std::string& name,
                                          const std::string& location, const std::string& ppdPath,
                                          bool requireAuth) {
  std::vector<std::string> arguments = {
      "-p", handoff::queueName(name),
      "-D", name,
      "-E",
      "-v", handoff::cupsPrinterURI(serverURL, name),
      "-L", location,
      "-P", ppdPath,
      "-o", "printer-is-shared=false",
  };
  if (requireAuth) {
    arguments.emplace_back("-o");
    arguments.emplace_back("auth-info-required=username,password");
  }
  return arguments;
}

errors::Status addPrinterToCUPS(const std::string& serverURL, const std::string& name, const std::string& location,
                                const std::string& ppdPath, bool requireAuth) {
  bxlog::Supportf("Adding printer with URL={}, name={}, location={}, requireAuth={}", handoff::cupsPrinterURI(serverURL, name),
                  handoff::queueName(name), location, textfmt::boolText(requireAuth));

  std::vector<std::string> arguments = lpadminArguments(serverURL, name, location, ppdPath, requireAuth);
  bxlog::Devf("Calling lpadmin: {}", textfmt::list(arguments));

  process::Command command;
  command.argv.reserve(arguments.size() + 1);
  command.argv.emplace_back("lpadmin");
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.in = process::NullInput{};
  command.out = process::Discard{};
  command.err = process::Discard{};
  auto exit = process::run(command);
  if (!exit) return std::unexpected(std::move(exit.error()));
  if (!exit->success()) return std::unexpected(process::exitError(*exit));
  return {};
}

errors::Status addPrinter(const std::string& serverURL, const PPDGenerator& generator,
                          std::vector<std::string>& toolArguments, const vantrosa::PrinterJSON& printer) {
  // lpadmin hands the name and the description to the scheduler, which
  // writes them into its configuration unescaped: a line break there would
  // start a directive of the record's choosing.
  for (const auto& [what, text] : {std::pair{"name", &printer.Name}, {"description", &printer.Description}}) {
    if (textfmt::findControlCharacter(*text) != std::string_view::npos) {
      return errors::fail(fmt::format("the printer's {} holds a control character or line break: {}", what,
                                      textfmt::quote(*text)));
    }
  }
  auto deviceURI = generator.DeviceURI(serverURL, printer.Name);
  if (!deviceURI) return std::unexpected(std::move(deviceURI.error()));
  if (toolArguments.empty()) toolArguments.emplace_back();
  toolArguments.front() = std::move(*deviceURI);

  auto ppdPath = generator.Generate(toolArguments);
  if (!ppdPath) return std::unexpected(std::move(ppdPath.error()));
  bxlog::Devf("Generated PPD for {}: {}", textfmt::quote(printer.Name), *ppdPath);

  auto added = addPrinterToCUPS(serverURL, printer.Name, printer.Description, *ppdPath,
                                requiresAuthentication(printer.AuthMode));
  ::unlink(ppdPath->c_str());
  return added;
}

}  // namespace client
