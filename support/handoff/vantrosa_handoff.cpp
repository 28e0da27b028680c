// vantrosa-handoff: the hand-off contract for the launcher's shell, so that
// the shell keeps no copy of a path or a rule. Every answer comes from the
// module the client and the picker are built on.
//
//   vantrosa-handoff paths            the four fixed paths, each ended by a NUL
//                                     byte: names file, printers file,
//                                     selection file, done flag.
//   vantrosa-handoff lines            the lines the picker lists from the names
//                                     file (read as the picker reads it), in
//                                     its order, duplicates kept, each ended
//                                     by a line feed.
//   vantrosa-handoff printers         names-file lines on standard input (a
//                                     carriage return before the line feed is
//                                     dropped, as the install run drops it);
//                                     for every line that names a printer,
//                                     three fields each ended by a NUL byte:
//                                     the line, the printer's name and its
//                                     queue's name.
//   vantrosa-handoff write-selection  chosen lines on standard input, one a
//                                     line; puts the selection file the
//                                     picker's OK would write in place (a new
//                                     file renamed over the path) and writes
//                                     the same text on standard output.
//   vantrosa-handoff queues           names-file lines on standard input, as
//                                     for printers; for every line that names
//                                     a printer, its name and whether the
//                                     local scheduler now has its queue, "yes"
//                                     or "no", each ended by a NUL byte. The
//                                     queues are read over IPP and compared by
//                                     name here: a queue name is never handed
//                                     to a program, where one such as "-l"
//                                     would be read as an option.
//   vantrosa-handoff order-selection  chosen lines on standard input, one a
//                                     line; writes the text that
//                                     write-selection would put in place, and
//                                     nothing else.
//   vantrosa-handoff check-own PATH   succeeds when PATH is a regular file of
//                                     this user's own, not a link, with one
//                                     link and within the selection file's
//                                     limit: an answer no one else can have
//                                     given.
//
// Exit status 0 on success, 1 with the reason on standard error, 64 for a
// wrong command line. Text that is not valid UTF-8 is refused, as the picker
// refuses such a names file.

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

namespace {

constexpr std::string_view usage =
    "usage: vantrosa-handoff paths | lines | printers | queues | order-selection | write-selection | check-own PATH\n";

int fail(std::string_view reason) {
  std::cerr << "vantrosa-handoff: " << reason << '\n';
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

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "paths") return printPaths();
  if (args.size() == 1 && args[0] == "lines") return printListedLines();
  if (args.size() == 1 && args[0] == "printers") return printPrinterFields();
  if (args.size() == 1 && args[0] == "queues") return printQueueStates();
  if (args.size() == 1 && args[0] == "order-selection") return orderSelection();
  if (args.size() == 1 && args[0] == "write-selection") return writeSelection();
  if (args.size() == 2 && args[0] == "check-own") return checkOwn(std::string(args[1]));
  std::cerr << usage;
  return 64;
}
