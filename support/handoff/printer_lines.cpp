#include "support/handoff/printer_lines.hpp"

#include <map>

namespace handoff {
namespace {

bool isLineBreak(QChar c) {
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
      return false;
  }
}

}  // namespace

bool isBlankPiece(QStringView piece) {
  for (const QChar c : piece) {
    if (c != u'\t' && c.category() != QChar::Separator_Space) return false;
  }
  return true;
}

std::vector<LineSpan> printerLineSpans(QStringView text) {
  // Counted first, so that the list is allocated once for a file of many lines.
  qsizetype breaks = 0;
  for (const QChar c : text) breaks += isLineBreak(c) ? 1 : 0;
  std::vector<LineSpan> spans;
  spans.reserve(static_cast<size_t>(breaks) + 1);
  qsizetype start = 0;
  const auto keep = [&](qsizetype end) {
    if (!isBlankPiece(text.sliced(start, end - start))) spans.push_back({start, end - start});
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (isLineBreak(text[i])) {
      keep(i);
      start = i + 1;
    }
  }
  keep(text.size());
  return spans;
}

QStringList splitPrinterLines(const QString& text) {
  const std::vector<LineSpan> spans = printerLineSpans(text);
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(spans.size()));
  for (const LineSpan& span : spans) lines.append(text.sliced(span.start, span.length));
  return lines;
}

std::string lineKey(const QString& line) {
  return line.normalized(QString::NormalizationForm_C).toStdString();
}

QStringList selectionOrder(const QStringList& chosen) {
  std::map<std::string, QString> byKey;
  for (const QString& line : chosen) byKey.try_emplace(lineKey(line), line);
  QStringList ordered;
  ordered.reserve(static_cast<qsizetype>(byKey.size()));
  for (const auto& [key, line] : byKey) ordered.append(line);
  return ordered;
}

QString joinSelection(const QStringList& ordered) { return ordered.join(u'\n'); }

}  // namespace handoff
