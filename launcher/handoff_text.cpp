/*
 * Turns the bytes of hand-off files into lines, and chosen lines back into selection text. Both go
 * through a strict UTF-8 decoding to QString, then through the handoff functions that split, order
 * and join, and return as UTF-8 strings. splitLines and listing skip that decoding and have no
 * failure result.
 */
#include "launcher/handoff_text.hpp"

#include <QStringDecoder>
#include <QStringList>

#include "support/handoff/printer_lines.hpp"
#include "support/textfmt/textfmt.hpp"

namespace handofftext {
namespace {

// Decoded as the picker decodes the names file; nothing for invalid UTF-8.
std::optional<QString> decodeUTF8(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error too, instead of holding it
  // back for a next call.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

}  // namespace

std::optional<std::vector<std::string>> listedLines(std::string_view namesFile) {
  const std::optional<QString> text = decodeUTF8(namesFile);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  for (const QString& line : handoff::splitPrinterLines(*text)) lines.push_back(line.toStdString());
  return lines;
}

std::optional<std::string> selectionText(const std::vector<std::string>& chosenLines) {
  const std::optional<QString> text = decodeUTF8(joinLines(chosenLines));
  if (!text) return std::nullopt;
  return handoff::joinSelection(handoff::selectionOrder(handoff::splitPrinterLines(*text))).toStdString();
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // Without a line feed the piece just added was the rest, so the loop ends. "A\n\nB" gives "A",
    // "" and "B": empty lines inside are kept.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

std::string listing(const std::vector<std::string>& lines) {
  std::string text;
  // The line feed is added after the escaping, or it would be escaped as well.
  for (const std::string& line : lines) text += textfmt::escapeControlCharacters(line) + '\n';
  return text;
}

}  // namespace handofftext
