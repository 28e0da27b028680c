#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <vector>

// The picker's rules for the lines it lists from the names file and for the
// selection file it writes from them. Qt's text is what the picker works in,
// so these rules are a library of their own that the client does not need.
namespace handoff {

// Cuts the names file's text at every line-break character (LF, CR, VT, FF,
// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR) and keeps the pieces that are not
// blank, in file order and untrimmed. A CR LF pair or a final line break
// leaves only blank pieces behind, so they add no line.
QStringList splitPrinterLines(const QString& text);

// Where one listed line sits in the text it was cut from.
struct LineSpan {
  qsizetype start = 0;
  qsizetype length = 0;
};

// The same cut as splitPrinterLines, as places in `text`, so that a long file
// is listed without a string of its own for every line.
std::vector<LineSpan> printerLineSpans(QStringView text);

// True when the piece holds nothing but tabs and Unicode space separators.
bool isBlankPiece(QStringView piece);

// A line's identity: its canonical composed form (NFC) as UTF-8. Two lines are
// the same line when their keys are equal, and comparing keys as bytes orders
// lines by the code points of their composed forms.
std::string lineKey(const QString& line);

// The chosen lines as the selection file holds them: each line once (the first
// of several that are the same line), in ascending order of lineKey.
QStringList selectionOrder(const QStringList& chosen);

// The selection file's text for lines already in selectionOrder: joined by
// line feeds, without one after the last.
QString joinSelection(const QStringList& ordered);

}  // namespace handoff
