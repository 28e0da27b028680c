#include "picker/SystemPlatform.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "support/fileio/fileio.hpp"
#include "support/handoff/names_file.hpp"

namespace picker {
bool SystemPlatform::exists(const QString& path) { return QFileInfo::exists(path); }

errors::Status SystemPlatform::remove(const QString& path) {
  QFile file(path);
  if (!file.remove()) return errors::fail(file.errorString().toStdString());
  return {};
}

errors::Result<QString> SystemPlatform::readText(const QString& path) {
  // The names file sits at a fixed name in a shared folder: only a regular
  // file is read, never one behind a link, and only up to the size its
  // writer keeps to.
  errors::Result<std::string> bytes =
      fileio::readRegularFile(QFile::encodeName(path).toStdString(), handoff::maxNamesFileSize);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Stateless, so that a multi-byte sequence cut off at the end of the file
  // counts as invalid instead of being held back for a next chunk.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
  if (decoder.hasError()) return errors::fail("the file is not valid UTF-8 text");
  return text;
}

errors::Status SystemPlatform::writeAtomically(const QString& path, const QString& text) {
  // A new file beside the path, renamed over it: one step for a reader, and
  // a symbolic link at the path is replaced rather than written through.
  const QByteArray bytes = text.toUtf8();
  return fileio::replaceFile(QFile::encodeName(path).toStdString(),
                             std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), 0666);
}

void SystemPlatform::printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

void SystemPlatform::quit() { QCoreApplication::exit(0); }

}  // namespace picker
