#include "support/handoff/shell_commands.hpp"

#include <unistd.h>

#include <QStringDecoder>
#include <QStringList>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cupsqueues/cupsqueues.hpp"
#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"
#include "support/handoff/file_access.hpp"
#include "support/handoff/names_file.hpp"
#include "support/handoff/paths.hpp"
#include "support/handoff/printer_lines.hpp"
#include "support/handoff/queue.hpp"
#include "support/handoff/selection_file.hpp"
#include "support/textfmt/textfmt.hpp"

namespace handoff::shell {
namespace {

int fail(std::string_view reason) {
  std::cerr << "setup-helper: " << reason << '\n';
  return 1;
}

int finish() {
  std::cout.flush();
  return std::cout ? 0 : fail("could not write to standard output");
}

std::string standardInput() {
  return std::string{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// Decoded as the picker decodes the names file; nothing for invalid UTF-8.
std::optional<QString> decodeUTF8(const std::string& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

int printPaths() {
  for (const char* path : {handoff::printerNamesPath, handoff::printerDataPath, handoff::selectedPrinterNamesPath,
                           handoff::doneFlagPath}) {
    std::cout << path << '\0';
  }
  return finish();
}

int printListedLines() {
  const errors::Result<std::string> bytes =
      fileio::readRegularFile(handoff::printerNamesPath, handoff::maxNamesFileSize);
  if (!bytes) return fail(bytes.error().message());
  const std::optional<QString> text = decodeUTF8(*bytes);
  if (!text) return fail(std::string(handoff::printerNamesPath) + " is not valid UTF-8 text");
  std::string out;
  for (const QString& line : handoff::splitPrinterLines(*text)) {
    out += line.toStdString();
    out += '\n';
  }
  std::cout << out;
  return finish();
}

int showLines() {
  std::string out;
  for (std::string line; std::getline(std::cin, line);) {
    out += textfmt::escapeControlCharacters(line);
    out += '\n';
  }
  std::cout << out;
  return finish();
}

struct PrinterFields {
  std::string line;
  std::string name;
  std::string queue;
};

// The names-file lines on standard input that name a printer.
std::vector<PrinterFields> readPrinterFields() {
  std::vector<PrinterFields> printers;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.ends_with('\r')) line.pop_back();
    std::string name = handoff::getPrinterName(line);
    if (name.empty()) continue;
    std::string queue = handoff::queueName(name);
    printers.push_back({std::move(line), std::move(name), std::move(queue)});
  }
  return printers;
}

int printPrinterFields() {
  for (const PrinterFields& printer : readPrinterFields()) {
    std::cout << printer.line << '\0' << printer.name << '\0' << printer.queue << '\0';
  }
  return finish();
}

int printQueueStates() {
  const std::vector<PrinterFields> printers = readPrinterFields();
  const errors::Result<std::vector<cupsqueues::Queue>> queues = cupsqueues::List();
  if (!queues) return fail(queues.error().message());
  for (const PrinterFields& printer : printers) {
    const bool hasQueue = cupsqueues::Find(*queues, printer.queue) != nullptr;
    std::cout << printer.name << '\0' << (hasQueue ? "yes" : "no") << '\0';
  }
  return finish();
}

// The selection file's text for the chosen lines on standard input, as the
// picker's OK writes it; nothing for input that is not UTF-8.
std::optional<QByteArray> selectionFromInput() {
  const std::optional<QString> text = decodeUTF8(standardInput());
  if (!text) return std::nullopt;
  return handoff::joinSelection(handoff::selectionOrder(handoff::splitPrinterLines(*text))).toUtf8();
}

int orderSelection() {
  const std::optional<QByteArray> content = selectionFromInput();
  if (!content) return fail("the chosen lines are not valid UTF-8 text");
  std::cout.write(content->constData(), content->size());
  return finish();
}

int writeSelection() {
  const std::optional<QByteArray> content = selectionFromInput();
  if (!content) return fail("the chosen lines are not valid UTF-8 text");
  const std::string_view bytes(content->constData(), static_cast<std::size_t>(content->size()));
  if (const errors::Status free = handoff::checkReplaceable(handoff::selectedPrinterNamesPath); !free) {
    return fail(free.error().message());
  }
  // The picker's mode for the files it writes.
  if (const errors::Status written = fileio::replaceFile(handoff::selectedPrinterNamesPath, bytes, 0666); !written) {
    return fail(written.error().message());
  }
  std::cout << bytes;
  return finish();
}

int checkOwn(const std::string& path) {
  const handoff::ReadRule rule{.user = ::getuid(), .rootMayOwn = false, .maxBytes = handoff::maxSelectionFileSize};
  const errors::Result<fileio::UniqueFd> file = handoff::openHandoffFile(path, rule);
  if (!file) return fail(file.error().message());
  return 0;
}

}  // namespace

std::optional<int> run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "paths") return printPaths();
  if (args.size() == 1 && args[0] == "lines") return printListedLines();
  if (args.size() == 1 && args[0] == "show-lines") return showLines();
  if (args.size() == 1 && args[0] == "printers") return printPrinterFields();
  if (args.size() == 1 && args[0] == "queues") return printQueueStates();
  if (args.size() == 1 && args[0] == "order-selection") return orderSelection();
  if (args.size() == 1 && args[0] == "write-selection") return writeSelection();
  if (args.size() == 2 && args[0] == "check-own") return checkOwn(args[1]);
  return std::nullopt;
}

}  // namespace handoff::shell
