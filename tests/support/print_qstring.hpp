#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Lets GoogleTest show QStrings as text in failure messages instead of as
// arrays of UTF-16 code units. Found by argument-dependent lookup, so it
// lives beside QString in the global namespace.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& lines, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) *out << ", ";
    PrintTo(lines[i], out);
  }
  *out << '}';
}
