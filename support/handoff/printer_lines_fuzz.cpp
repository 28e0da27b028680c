// Fuzzes the picker's reading of the names file: the UTF-8 decoding it uses
// and the cutting into listed lines. The input is the file's content.

#include <QStringDecoder>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "support/handoff/printer_lines.hpp"

namespace {

bool hasLineBreak(const QString& line) {
  for (const QChar c : line) {
    switch (c.unicode()) {
      case u'\n':
      case u'\r':
      case u'\v':
      case u'\f':
      case u'\u0085':
      case u'\u2028':
      case u'\u2029':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return 0;

  const QStringList lines = handoff::splitPrinterLines(text);
  for (const QString& line : lines) {
    if (line.isEmpty() || handoff::isBlankPiece(line) || hasLineBreak(line)) std::abort();
    (void)handoff::lineKey(line);  // any key will do; a crash will not
  }
  // Listed lines written back one per line read back as the same lines.
  if (handoff::splitPrinterLines(lines.join(u'\n')) != lines) std::abort();
  return 0;
}
