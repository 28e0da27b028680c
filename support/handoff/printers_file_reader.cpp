#include "support/handoff/printers_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "support/handoff/printer_json.hpp"

namespace handoff {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Whether the text before a list's bracket is blank: white space, after a
// byte order mark at the very start if there is one.
bool onlyBlankBefore(std::string_view text) {
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
  return std::ranges::all_of(text, isSpace);
}

}  // namespace

PrintersFileReader::PrintersFileReader(std::string path, PrinterVisitor visit)
    : path_(std::move(path)), visit_(std::move(visit)) {}

errors::Error PrintersFileReader::notAList(std::string_view what) const {
  return errors::Error(fmt::format("failed to unmarshal JSON data from file {}: json: {} at byte {}", path_, what,
                                   offset_));
}

errors::Status PrintersFileReader::endRecord() {
  if (record_.empty()) return std::unexpected(notAList("a list item is missing"));
  // The record is read as a list of one, as it stands in the whole list, so
  // that it reads exactly as the whole-text reader reads it.
  record_.insert(record_.begin(), '[');
  record_ += ']';
  errors::Status decoded = decodeRecords(record_);
  record_.clear();
  return decoded;
}

errors::Status PrintersFileReader::decodeRecords(std::string_view json) {
  auto printers = decodePrinters(json);
  if (!printers) {
    return std::unexpected(
        errors::wrap(fmt::format("failed to unmarshal JSON data from file {}", path_), std::move(printers.error())));
  }
  for (PrinterJSON& printer : *printers) visit_(std::move(printer));
  return {};
}

errors::Status PrintersFileReader::keepRecordByte(char c) {
  if (record_.size() + 1 > maxPrinterRecordSize) {
    return std::unexpected(errors::Error(fmt::format(
        "failed to read file {}: a record is larger than its limit of {} bytes", path_, maxPrinterRecordSize)));
  }
  record_ += c;
  return {};
}

errors::Status PrintersFileReader::feed(std::string_view piece) {
  if (offset_ + piece.size() > maxPrintersFileSize) return std::unexpected(errors::wrap(
      fmt::format("failed to read file {}", path_), fileio::tooLarge(path_, maxPrintersFileSize)));
  for (const char c : piece) {
    ++offset_;
    switch (state_) {
      case State::Start:
        if (auto kept = keepRecordByte(c); !kept) return kept;
        if (c == '[' && onlyBlankBefore(std::string_view(record_).substr(0, record_.size() - 1))) {
          record_.clear();
          state_ = State::ListStart;
        } else if (!isSpace(c) && !(record_.size() <= byteOrderMark.size() && byteOrderMark.starts_with(record_))) {
          // Anything but a list ("null", or what fails) is read as a whole
          // by the whole-text reader.
          state_ = State::Whole;
        }
        continue;
      case State::Whole:
        if (auto kept = keepRecordByte(c); !kept) return kept;
        continue;
      case State::ListStart:
        if (isSpace(c)) continue;
        if (c == ']') {
          state_ = State::End;
          continue;
        }
        state_ = State::Record;
        break;
      case State::AfterComma:
        if (isSpace(c)) continue;
        if (c == ']') return std::unexpected(notAList("a list ends after a comma"));
        state_ = State::Record;
        break;
      case State::Record:
        break;
      case State::End:
        // A NUL byte ends the text where a token could start, as the
        // whole-text reader has it.
        if (c == '\0') {
          state_ = State::Ignored;
          continue;
        }
        if (!isSpace(c)) return std::unexpected(notAList("the list is followed by more text"));
        continue;
      case State::Ignored:
        continue;
    }
    // Within a record: its text runs to the comma or the bracket that
    // follows it outside any string and any container it opens.
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if ((c == '}' || c == ']') && depth_ > 0) {
      --depth_;
    } else if ((c == ',' || c == ']') && depth_ == 0) {
      if (auto ended = endRecord(); !ended) return ended;
      state_ = c == ',' ? State::AfterComma : State::End;
      continue;
    }
    if (auto kept = keepRecordByte(c); !kept) return kept;
  }
  return {};
}

errors::Status PrintersFileReader::finish() {
  switch (state_) {
    case State::End:
    case State::Ignored:
      return {};
    case State::Start:
    case State::Whole:
      return decodeRecords(record_);
    case State::ListStart:
    case State::AfterComma:
    case State::Record:
      break;
  }
  return std::unexpected(notAList("the text ends inside the list"));
}

errors::Status visitPrinters(int fd, const std::string& path, const PrinterVisitor& visit) {
  PrintersFileReader reader(path, visit);
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      return std::unexpected(
          errors::wrap(fmt::format("failed to read file {}", path), errors::fromErrno("read", path, errno)));
    }
    if (count == 0) return reader.finish();
    if (auto fed = reader.feed({buffer, static_cast<std::size_t>(count)}); !fed) return fed;
  }
}

errors::Status visitPrintersText(std::string_view content, const std::string& path, const PrinterVisitor& visit) {
  PrintersFileReader reader(path, visit);
  if (auto fed = reader.feed(content); !fed) return fed;
  return reader.finish();
}

}  // namespace handoff
