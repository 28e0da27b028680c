#include "picker/SystemPlatform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/fileio/fileio.hpp"

namespace picker {
namespace {

// Creates a new file with a random name beside `target`. O_EXCL and
// O_NOFOLLOW make sure nothing planted in a shared folder such as /tmp is
// opened instead; the mode is the usual one for a new file (0666 less umask).
errors::Result<fileio::UniqueFd> createTemporaryBeside(const QByteArray& target, QByteArray& temporary) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary = target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fileio::UniqueFd(fd);
    if (errno != EEXIST) return errors::fail(errors::fromErrno("create temporary file", temporary.toStdString(), errno));
  }
  return errors::fail(errors::fromErrno("create temporary file", temporary.toStdString(), EEXIST));
}

}  // namespace

bool SystemPlatform::exists(const QString& path) { return QFileInfo::exists(path); }

errors::Status SystemPlatform::remove(const QString& path) {
  QFile file(path);
  if (!file.remove()) return errors::fail(file.errorString().toStdString());
  return {};
}

errors::Result<QString> SystemPlatform::readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return errors::fail(file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return errors::fail(file.errorString().toStdString());
  // Stateless, so that a multi-byte sequence cut off at the end of the file
  // counts as invalid instead of being held back for a next chunk.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return errors::fail("the file is not valid UTF-8 text");
  return text;
}

errors::Status SystemPlatform::writeAtomically(const QString& path, const QString& text) {
  // The new content goes to a temporary file in the same folder, which is
  // then renamed over the path: one step for a reader, and a symbolic link at
  // the path is replaced rather than written through.
  const QByteArray target = QFile::encodeName(path);
  QByteArray temporary;
  errors::Result<fileio::UniqueFd> file = createTemporaryBeside(target, temporary);
  if (!file) return errors::fail(file.error());
  const auto discard = [&](errors::Error error) {
    ::unlink(temporary.constData());
    return errors::fail(std::move(error));
  };
  const std::string name = target.toStdString();
  const QByteArray bytes = text.toUtf8();
  const std::string_view content(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (auto written = fileio::writeAll(file->get(), content, name); !written) return discard(written.error());
  if (auto closed = file->close(name); !closed) return discard(closed.error());
  if (::rename(temporary.constData(), target.constData()) != 0) return discard(errors::fromErrno("replace", name, errno));
  return {};
}

void SystemPlatform::printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

void SystemPlatform::quit() { QCoreApplication::exit(0); }

}  // namespace picker
