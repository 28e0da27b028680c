#include "client/handoff_files.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "support/fileio/fileio.hpp"
#include "support/textfmt/utf8.hpp"

namespace client {
namespace {

// Collects small writes into chunks of `capacity` bytes. Once a write has
// failed every later write reports the same failure.
class BufferedFileWriter {
 public:
  BufferedFileWriter(int fd, std::string path, size_t capacity) : fd_(fd), path_(std::move(path)), capacity_(capacity) {
    buffer_.reserve(capacity_);
  }

  errors::Status write(std::string_view bytes) {
    while (status_ && bytes.size() > capacity_ - buffer_.size()) {
      if (buffer_.empty()) {
        // Nothing waiting and more than a whole buffer: no point copying.
        status_ = fileio::writeAll(fd_, bytes, path_);
        return status_;
      }
      const size_t room = capacity_ - buffer_.size();
      buffer_.append(bytes.substr(0, room));
      bytes.remove_prefix(room);
      flush();
    }
    if (!status_) return status_;
    buffer_.append(bytes);
    return status_;
  }

  errors::Status flush() {
    if (status_ && !buffer_.empty()) status_ = fileio::writeAll(fd_, buffer_, path_);
    buffer_.clear();
    return status_;
  }

 private:
  int fd_;
  std::string path_;
  size_t capacity_;
  std::string buffer_;
  errors::Status status_;
};

// The names file goes out in small chunks; its write errors name the printer
// whose line filled the buffer.
constexpr size_t namesChunkBytes = 4096;
// The printers file is the larger of the two, written in fewer calls.
constexpr size_t printersChunkBytes = 64 * 1024;

void appendJSONString(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    // Plain printable ASCII goes over in one piece.
    const auto plain = std::ranges::find_if(text, [](char byte) {
      const auto c = static_cast<unsigned char>(byte);
      return c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
    });
    out.append(text.begin(), plain);
    text.remove_prefix(static_cast<size_t>(plain - text.begin()));
    if (text.empty()) break;
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        // Escaped so that the text stays harmless when pasted into HTML.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      text.remove_prefix(1);
      continue;
    }
    const size_t length = textfmt::utf8SequenceLength(text);
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    // Line and paragraph separators end a line in JavaScript.
    if (sequence == "\u2028") {
      out += "\\u2028";
    } else if (sequence == "\u2029") {
      out += "\\u2029";
    } else {
      out += sequence;
    }
    text.remove_prefix(length);
  }
  out += '"';
}

// One record of the printers file, with the line feed after it.
void appendPrinterRecord(std::string& out, const vantrosa::PrinterJSON& printer, bool last) {
  out += "  {\n    \"name\": ";
  appendJSONString(out, printer.Name);
  out += ",\n    \"description\": ";
  appendJSONString(out, printer.Description);
  out += ",\n    \"authMode\": ";
  appendJSONString(out, printer.AuthMode);
  out += ",\n    \"serverURL\": ";
  appendJSONString(out, printer.ServerURL);
  out += last ? "\n  }\n" : "\n  },\n";
}

}  // namespace

bool mayReplace(uid_t self, uid_t entryOwner, uid_t folderOwner, bool folderSticky) {
  return !folderSticky || self == 0 || self == entryOwner || self == folderOwner;
}

namespace {

// "nobody, uid 65534", or "uid N" for an id with no user name.
std::string ownerText(uid_t owner) {
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return fmt::format("{}, uid {}", found->pw_name, owner);
  }
  return fmt::format("uid {}", owner);
}

}  // namespace

errors::Status checkReplaceable(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return {};
    return errors::fail(errors::fromErrno("lstat", path, errno));
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  struct stat folderInfo {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) {
    return errors::fail(errors::fromErrno("stat", folder, errno));
  }
  if (mayReplace(::geteuid(), entry.st_uid, folderInfo.st_uid, (folderInfo.st_mode & S_ISVTX) != 0)) return {};
  return errors::fail(fmt::format(
      "cannot replace {}: another user's file is in the way (owned by {}); root must remove it", path,
      ownerText(entry.st_uid)));
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJSONString(out, text);
  return out;
}

std::string printersJSON(const std::vector<vantrosa::PrinterJSON>& printers) {
  if (printers.empty()) return "null";
  std::string out = "[\n";
  for (size_t i = 0; i < printers.size(); ++i) appendPrinterRecord(out, printers[i], i + 1 == printers.size());
  out += "]";
  return out;
}

errors::Status savePrinterNames(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path) {
  // Sorted by reference: the records themselves are not copied.
  std::vector<const vantrosa::PrinterJSON*> sorted;
  sorted.reserve(printers.size());
  for (const vantrosa::PrinterJSON& printer : printers) sorted.push_back(&printer);
  // std::string compares as unsigned bytes: capitals first, prefixes first.
  // Equal names keep their order in the list, where the pointers ascend.
  std::sort(sorted.begin(), sorted.end(), [](const vantrosa::PrinterJSON* a, const vantrosa::PrinterJSON* b) {
    const int order = a->Name.compare(b->Name);
    return order != 0 ? order < 0 : std::less<>()(a, b);
  });

  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0666);
  if (!file) return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), file.error()));

  BufferedFileWriter writer(file->fd(), path, namesChunkBytes);
  std::string line;
  for (const vantrosa::PrinterJSON* printer : sorted) {
    line.clear();
    line += printer->Name;
    line += " [";
    line += printer->Description;
    line += "]\n";
    if (const errors::Status written = writer.write(line); !written) {
      return errors::fail(
          errors::wrap(fmt::format("failed to write line for printer {}", printer->Name), written.error()));
    }
  }
  // A short list never fills the buffer, so this last flush may be the only
  // real write: a failure here must not pass for a saved file.
  if (const errors::Status flushed = writer.flush(); !flushed) {
    return errors::fail(errors::wrap(fmt::format("failed to write file {}", path), flushed.error()));
  }
  if (const errors::Status committed = file->commit(); !committed) {
    return errors::fail(errors::wrap(fmt::format("failed to create file {}", path), committed.error()));
  }
  return {};
}

namespace {

// The text of printersJSON, written out chunk by chunk as it is made.
errors::Status writePrinterData(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path) {
  errors::Result<fileio::ReplacementFile> file = fileio::ReplacementFile::create(path, 0644);
  if (!file) return std::unexpected(std::move(file.error()));
  BufferedFileWriter writer(file->fd(), path, printersChunkBytes);
  if (printers.empty()) {
    writer.write("null");
  } else {
    writer.write("[\n");
    std::string record;
    for (size_t i = 0; i < printers.size(); ++i) {
      record.clear();
      appendPrinterRecord(record, printers[i], i + 1 == printers.size());
      if (errors::Status written = writer.write(record); !written) return written;
    }
    writer.write("]");
  }
  if (errors::Status flushed = writer.flush(); !flushed) return flushed;
  return file->commit();
}

}  // namespace

errors::Status savePrinterData(const std::vector<vantrosa::PrinterJSON>& printers, const std::string& path) {
  if (const errors::Status written = writePrinterData(printers, path); !written) {
    return errors::fail(errors::wrap(fmt::format("failed to write JSON data to file {}", path), written.error()));
  }
  return {};
}

}  // namespace client
