// printer-lines: the names file's lines as the picker lists them, and a
// choice of those lines as the picker's OK writes it. The launcher's
// unattended mode asks this program so that both rules are the picker's own
// (line breaks beyond the line feed, blank lines, duplicates, the order of
// the selection) rather than a second copy written in shell.
//
//   printer-lines              the names file's text on standard input; writes
//                              each line the picker lists, in its order,
//                              duplicates kept, each ended by a line feed.
//   printer-lines --selection  chosen lines on standard input, one a line;
//                              writes the selection file's content: each line
//                              once, in the picker's order, joined by line
//                              feeds, without a final one.
//
// Text that is not valid UTF-8 is refused (exit status 1), as the picker
// refuses such a names file.

#include <QStringDecoder>
#include <QStringList>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "picker/PrinterLines.hpp"

int main(int argc, char** argv) {
  const bool selection = argc == 2 && std::string_view(argv[1]) == "--selection";
  if (argc > 2 || (argc == 2 && !selection)) {
    std::cerr << "usage: printer-lines [--selection]\n";
    return 64;
  }

  const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  // Decoded as the picker decodes the names file.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) {
    std::cerr << "printer-lines: the text is not valid UTF-8\n";
    return 1;
  }

  const QStringList lines = picker::splitPrinterLines(text);
  std::string out;
  if (selection) {
    // The picker keeps a choice by line identity: the first of several lines
    // that are the same line is the one written.
    std::map<std::string, QString> chosen;
    for (const QString& line : lines) chosen.try_emplace(picker::lineKey(line), line);
    QStringList ordered;
    for (const auto& [key, line] : chosen) ordered.append(line);
    out = ordered.join(u'\n').toStdString();
  } else {
    for (const QString& line : lines) {
      out += line.toStdString();
      out += '\n';
    }
  }
  std::cout << out;
  std::cout.flush();
  return std::cout ? 0 : 1;
}
