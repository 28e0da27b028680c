#include "support/handoff/printer_json.hpp"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/handoff/json_text.hpp"
#include "support/textfmt/byte_words.hpp"
#include "support/textfmt/utf8.hpp"

namespace handoff {
namespace {

// Whether `key` matches the lower-case ASCII `folded` case-insensitively:
// ASCII letters fold to lower case, and the two non-ASCII letters whose
// simple case folding lands on ASCII, U+017F (long s) and U+212A (Kelvin
// sign), to "s" and "k". Compared in place, as keys arrive once per field.
bool keyMatches(std::string_view key, std::string_view folded) {
  std::size_t i = 0;
  for (const char expected : folded) {
    if (i >= key.size()) return false;
    char c = key[i];
    // ASCII, as nearly every key is, first: one byte, no texts compared.
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      i += 1;
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      c = 's';
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      c = 'k';
      i += 3;
    } else {
      i += 1;
    }
    if (c != expected) return false;
  }
  return i == key.size();
}

// The kinds of JSON value, named as in the type errors.
enum class Kind { Null, Boolean, Number, String, Object, Array };

std::string_view nameOf(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Object: return "object";
    case Kind::Array: return "array";
  }
  return "value";
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that a string's text runs over without a second look: printable
// ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> plainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Where the run of plain string bytes from `at` ends: eight bytes a step
// while none of them is a quote, a backslash, below U+0020 or not ASCII,
// then byte by byte. The replies' texts are nearly all plain.
const char* plainRunEnd(const char* at, const char* end) {
  namespace words = textfmt::bytewords;
  while (end - at >= static_cast<std::ptrdiff_t>(words::wordBytes)) {
    const std::uint64_t word = words::load(at);
    if ((words::anyHigh(word) | words::anyBelow(word, 0x20) | words::anyEqual(word, '"') |
         words::anyEqual(word, '\\')) != 0) {
      break;
    }
    at += words::wordBytes;
  }
  while (at != end && plainStringBytes[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendUTF8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether a number's text is too large for a double, which the JSON reader
// has always refused. Read as nlohmann's reader reads it: with the locale's
// decimal point.
bool overflows(std::string_view number) {
  std::string text(number);
  const std::lconv* conventions = std::localeconv();
  const char point = conventions->decimal_point == nullptr ? '.' : *conventions->decimal_point;
  for (char& c : text) {
    if (c == '.') c = point;
  }
  return !std::isfinite(std::strtod(text.c_str(), nullptr));
}

// One pass over a JSON text, checking its syntax and handing each value to
// a reader (see PrintersReader for what a reader offers), with no tree and
// no copy of the text. It accepts exactly the texts nlohmann's reader accepts
// after the lenient repairs, and the repairs happen here, inside strings, on
// the few texts that need them:
// - a byte that does not begin a valid UTF-8 sequence reads as U+FFFD, one
//   per byte (outside strings such a byte is a syntax error either way);
// - an escaped surrogate half that is not part of a pair reads as U+FFFD;
// - a UTF-8 byte order mark at the start is skipped, and a NUL byte where a
//   token could start ends the text, as nlohmann's reader does.
// Depth is bounded by memory alone: one byte a container.
template <class Reader>
class Scanner {
 public:
  Scanner(std::string_view text, Reader& reader)
      : at_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

  // Whether the text is one JSON value. The reader has seen every value
  // that it asked for, up to its first type error.
  bool run() {
    if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") {
      at_ += 3;
    } else if (at_ != end_ && static_cast<unsigned char>(*at_) == 0xEF) {
      return false;  // the start of a byte order mark that is not one
    }
    std::string open;  // '[' or '{' per container entered
    skipSpace();
    for (;;) {
      bool entered = false;
      if (!scanValue(open, entered)) return false;
      if (entered) continue;  // the container's first value comes next
      // After a value: the next item, the end of its container, or the end.
      for (;;) {
        skipSpace();
        if (open.empty()) return atEnd();
        if (at_ == end_) return false;
        if (*at_ == ',') {
          ++at_;
          skipSpace();
          if (open.back() == '{' && !scanKey()) return false;
          break;
        }
        if (*at_ != (open.back() == '[' ? ']' : '}')) return false;
        ++at_;
        open.pop_back();
        close();
      }
    }
  }

 private:
  bool atEnd() const { return at_ == end_ || *at_ == '\0'; }

  void skipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // A value, or the start of a container that is not empty: `open` then
  // holds it, `entered` is set, and an object's first key is read too.
  bool scanValue(std::string& open, bool& entered) {
    if (atEnd()) return false;
    switch (*at_) {
      case '{':
      case '[': {
        const bool object = *at_ == '{';
        ++at_;
        enter(object ? Kind::Object : Kind::Array);
        skipSpace();
        if (at_ != end_ && *at_ == (object ? '}' : ']')) {
          ++at_;
          close();
          return true;
        }
        open += object ? '{' : '[';
        entered = true;
        return !object || scanKey();
      }
      case '"': {
        std::string_view text;
        bool transient = false;
        if (!scanString(text, transient)) return false;
        scalar(Kind::String, text, transient);
        return true;
      }
      case 't': return scanLiteral("true", Kind::Boolean);
      case 'f': return scanLiteral("false", Kind::Boolean);
      case 'n': return scanLiteral("null", Kind::Null);
      default:
        if (*at_ == '-' || isDigit(*at_)) {
          if (!scanNumber()) return false;
          scalar(Kind::Number, {});
          return true;
        }
        return false;
    }
  }

  // A key, its colon, and the space before the value.
  bool scanKey() {
    if (at_ == end_ || *at_ != '"') return false;
    std::string_view key;
    bool transient = false;
    if (!scanString(key, transient)) return false;
    if (delivering()) reader_.onKey(key);
    skipSpace();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    skipSpace();
    return true;
  }

  bool scanLiteral(std::string_view word, Kind kind) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    scalar(kind, {});
    return true;
  }

  bool scanNumber() {
    const char* start = at_;
    if (*at_ == '-') ++at_;
    if (at_ == end_ || !isDigit(*at_)) return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && isDigit(*at_)) ++at_;
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !isDigit(*at_)) return false;
      while (at_ != end_ && isDigit(*at_)) ++at_;
    }
    bool exponent = false;
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      exponent = true;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !isDigit(*at_)) return false;
      while (at_ != end_ && isDigit(*at_)) ++at_;
    }
    // Without an exponent only a number of more than 308 digits can be too
    // large; the others need no conversion at all.
    constexpr std::ptrdiff_t shortestOverflow = 300;
    if (exponent || at_ - start > shortestOverflow) return !overflows({start, at_});
    return true;
  }

  // A string from its opening quote: a view into the text when it holds
  // nothing to decode, as nearly every string does, else into scratch_
  // (`transient` is then set).
  bool scanString(std::string_view& text, bool& transient) {
    ++at_;
    const char* start = at_;
    for (;;) {
      at_ = plainRunEnd(at_, end_);
      if (at_ == end_) return false;
      if (*at_ == '"') {
        text = {start, at_};
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(*at_) < 0x80) break;  // an escape or a control character
      const std::size_t length = textfmt::utf8SequenceLength({at_, end_});
      if (length == 0) break;
      at_ += length;
    }
    scratch_.assign(start, at_);
    for (;;) {
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        text = scratch_;
        transient = true;
        return true;
      }
      if (c == '\\') {
        if (!decodeEscape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        scratch_ += static_cast<char>(c);
        ++at_;
      } else if (const std::size_t length = textfmt::utf8SequenceLength({at_, end_}); length == 0) {
        scratch_ += replacementCharacter;
        ++at_;
      } else {
        scratch_.append(at_, length);
        at_ += length;
      }
    }
  }

  // An escape from its backslash, appended to scratch_.
  bool decodeEscape() {
    ++at_;
    if (at_ == end_) return false;
    const char c = *at_++;
    switch (c) {
      case '"':
      case '\\':
      case '/': scratch_ += c; return true;
      case 'b': scratch_ += '\b'; return true;
      case 'f': scratch_ += '\f'; return true;
      case 'n': scratch_ += '\n'; return true;
      case 'r': scratch_ += '\r'; return true;
      case 't': scratch_ += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    const std::optional<char32_t> unit = hexUnit({at_, end_});
    if (!unit) return false;
    at_ += 4;
    if (isHighSurrogate(*unit) && end_ - at_ >= 2 && at_[0] == '\\' && at_[1] == 'u') {
      if (const auto low = hexUnit({at_ + 2, end_}); low && isLowSurrogate(*low)) {
        at_ += 6;
        appendUTF8(scratch_, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        return true;
      }
    }
    // A half without its partner; what follows it is read on its own.
    if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
      scratch_ += replacementCharacter;
    } else {
      appendUTF8(scratch_, *unit);
    }
    return true;
  }

  // The reader sees the values it asked for, until its first type error;
  // what it skips and all after that error is still checked for syntax.
  bool delivering() const { return skipped_ == 0 && !reader_.failed(); }

  // `transient`: the text is a view into scratch_, valid only until the
  // next string, not into the text scanned.
  void scalar(Kind kind, std::string_view text, bool transient = false) {
    if (delivering()) reader_.onScalar(kind, text, transient);
  }
  void enter(Kind kind) {
    if (!delivering() || !reader_.onOpen(kind)) ++skipped_;
  }
  void close() {
    if (skipped_ > 0) {
      --skipped_;
    } else if (!reader_.failed()) {
      reader_.onClose();
    }
  }

  const char* at_;
  const char* end_;
  Reader& reader_;
  std::size_t skipped_ = 0;  // containers entered since one was skipped
  std::string scratch_;      // the decoded text of a string that needed decoding
};

// The error of a text the scanner refused, in the words of nlohmann's
// reader, which earlier versions read replies with: the log keeps its
// texts, and only a reply that fails pays for this second reading.
std::string syntaxError(std::string_view json) {
  struct ErrorCatcher final : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return true; }
    bool start_object(std::size_t /*elements*/) override { return true; }
    bool start_array(std::size_t /*elements*/) override { return true; }
    bool end_object() override { return true; }
    bool end_array() override { return true; }
    bool key(string_t& /*key*/) override { return true; }
    bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                     const nlohmann::detail::exception& error) override {
      // "[json.exception.parse_error.101] parse error at ...": keep the
      // reader's words, drop its internal id.
      std::string_view text = error.what();
      if (text.starts_with("[json.exception.")) {
        if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
      }
      message = text;
      return false;
    }
    std::string message = "parse error";
  };
  // The same repairs as the scanner's, made on a copy: the reader takes
  // neither stray bytes nor lone surrogate escapes.
  std::string repaired = replaceInvalidUTF8(json);
  replaceLoneSurrogateEscapes(repaired);
  ErrorCatcher catcher;
  nlohmann::json::sax_parse(repaired, &catcher);
  return fmt::format("json: {}", catcher.message);
}

// Keeps the first type error; a scanner stops handing over values after it.
class TypeErrors {
 public:
  bool failed() const { return error_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }

 protected:
  void failType(Kind kind, std::string_view target) {
    if (!error_) error_ = fmt::format("json: cannot decode {} into {}", nameOf(kind), target);
  }

 private:
  std::optional<std::string> error_;
};

// Runs the scanner; the syntax error comes first, then the first type error.
template <class Reader>
errors::Status read(Reader& reader, std::string_view json) {
  Scanner<Reader> scanner(json, reader);
  if (!scanner.run()) return errors::fail(syntaxError(json));
  if (reader.error()) return errors::fail(*reader.error());
  return {};
}

struct PrinterField {
  std::string_view key;
  std::string_view foldedKey;
  std::string_view PrinterView::* member;
};

constexpr std::array<PrinterField, 4> printerFields{{
    {"name", "name", &PrinterView::Name},
    {"description", "description", &PrinterView::Description},
    {"authMode", "authmode", &PrinterView::AuthMode},
    {"serverURL", "serverurl", &PrinterView::ServerURL},
}};

// [ {printer}, ... ] or null, read as views into the text, which must
// outlive them; a string that needed decoding is kept in `decoded`. What a
// scanner's reader offers: onScalar for a value that is not a container (its
// text for a string; `transient` when the text is the scanner's and must be
// copied to be kept), onOpen for a container, which returns false to skip it
// with all it holds, onClose when an accepted container ends, onKey for the
// key of the value that follows.
class PrintersReader final : public TypeErrors {
 public:
  PrintersReader(std::vector<PrinterView>& printers, std::deque<std::string>& decoded)
      : printers(printers), decoded_(decoded) {}

  std::vector<PrinterView>& printers;

  void onScalar(Kind kind, std::string_view text, bool transient) {
    switch (at_) {
      case At::Document:
        if (kind != Kind::Null) failType(kind, "list of PrinterJSON");
        return;
      case At::List:
        if (kind == Kind::Null) {
          printers.emplace_back();
        } else {
          failType(kind, "PrinterJSON");
        }
        return;
      case At::Printer:
        if (field_ == nullptr || kind == Kind::Null) return;
        if (kind != Kind::String) {
          failType(kind, fieldTarget());
          return;
        }
        printers.back().*(field_->member) = transient ? std::string_view(decoded_.emplace_back(text)) : text;
        return;
    }
  }

  bool onOpen(Kind kind) {
    switch (at_) {
      case At::Document:
        if (kind == Kind::Array) {
          at_ = At::List;
          return true;
        }
        failType(kind, "list of PrinterJSON");
        return false;
      case At::List:
        if (kind == Kind::Object) {
          printers.emplace_back();
          field_ = nullptr;
          at_ = At::Printer;
          return true;
        }
        failType(kind, "PrinterJSON");
        return false;
      case At::Printer:
        if (field_ != nullptr) failType(kind, fieldTarget());
        return false;
    }
    return false;
  }

  void onClose() { at_ = at_ == At::Printer ? At::List : At::Document; }

  void onKey(std::string_view key) {
    field_ = nullptr;
    for (const PrinterField& field : printerFields) {
      if (keyMatches(key, field.foldedKey)) {
        field_ = &field;
        return;
      }
    }
  }

 private:
  enum class At { Document, List, Printer };

  std::string fieldTarget() const { return fmt::format("PrinterJSON.{} of type string", field_->key); }

  std::deque<std::string>& decoded_;
  At at_ = At::Document;
  const PrinterField* field_ = nullptr;  // the field the current key names, if any
};

// {"servers": [texts], ...} or null.
class ServersReader final : public TypeErrors {
 public:
  serversJSON servers;

  void onScalar(Kind kind, std::string_view text, bool /*transient*/) {
    switch (at_) {
      case At::Document:
        if (kind != Kind::Null) failType(kind, "serversJSON");
        return;
      case At::Object:
        if (!atServers_) return;
        if (kind == Kind::Null) {
          servers.Servers.clear();
        } else {
          failType(kind, listTarget);
        }
        return;
      case At::List:
        if (kind == Kind::String) {
          servers.Servers.emplace_back(text);
        } else if (kind == Kind::Null) {
          servers.Servers.emplace_back();
        } else {
          failType(kind, itemTarget);
        }
        return;
    }
  }

  bool onOpen(Kind kind) {
    switch (at_) {
      case At::Document:
        if (kind == Kind::Object) {
          at_ = At::Object;
          return true;
        }
        failType(kind, "serversJSON");
        return false;
      case At::Object:
        if (!atServers_) return false;
        if (kind == Kind::Array) {
          // A later "servers" key replaces what an earlier one gave.
          servers.Servers.clear();
          at_ = At::List;
          return true;
        }
        failType(kind, listTarget);
        return false;
      case At::List:
        failType(kind, itemTarget);
        return false;
    }
    return false;
  }

  void onClose() { at_ = at_ == At::List ? At::Object : At::Document; }

  void onKey(std::string_view key) { atServers_ = keyMatches(key, "servers"); }

 private:
  enum class At { Document, Object, List };
  static constexpr std::string_view listTarget = "serversJSON.servers of type list of strings";
  static constexpr std::string_view itemTarget = "serversJSON.servers item of type string";

  At at_ = At::Document;
  bool atServers_ = false;  // the current key is "servers"
};

// The records of a printers list appended to `printers`, as views into
// `json` or into `decoded`; on an error `printers` is left as it was.
errors::Status decodePrinterViews(std::string_view json, std::vector<PrinterView>& printers,
                                  std::deque<std::string>& decoded) {
  const std::size_t before = printers.size();
  PrintersReader reader(printers, decoded);
  errors::Status status = read(reader, json);
  if (!status) printers.resize(before);
  return status;
}

}  // namespace

errors::Result<std::vector<PrinterJSON>> decodePrinters(std::string_view json) {
  std::vector<PrinterView> views;
  std::deque<std::string> decoded;
  if (auto status = decodePrinterViews(json, views, decoded); !status) return std::unexpected(std::move(status.error()));
  std::vector<PrinterJSON> printers;
  printers.reserve(views.size());
  for (const PrinterView& view : views) printers.push_back(recordOf(view));
  return printers;
}

errors::Result<std::span<const PrinterView>> PrinterReplies::add(std::string_view reply, std::string serverURL) {
  std::vector<PrinterView> printers;
  std::deque<std::string> decoded;
  if (auto status = decodePrinterViews(reply, printers, decoded); !status) return std::unexpected(std::move(status.error()));
  Reply& kept = replies_.emplace_back(std::move(serverURL), std::move(printers));
  for (PrinterView& printer : kept.printers) {
    printer.Name = keep(printer.Name);
    printer.Description = keep(printer.Description);
    printer.AuthMode = keep(printer.AuthMode);
    printer.ServerURL = kept.serverURL;
  }
  return kept.printers;
}

std::string_view PrinterReplies::keep(std::string_view text) {
  // Blocks of 1 MiB: few allocations, and little left unused in the last.
  constexpr std::size_t blockBytes = std::size_t{1} << 20;
  if (text.empty()) return {};
  if (text.size() > left_) {
    left_ = std::max(blockBytes, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(left_));
    free_ = blocks_.back().get();
  }
  std::memcpy(free_, text.data(), text.size());
  const std::string_view kept(free_, text.size());
  free_ += text.size();
  left_ -= text.size();
  return kept;
}

std::vector<std::span<const PrinterView>> PrinterReplies::lists() const {
  std::vector<std::span<const PrinterView>> lists;
  lists.reserve(replies_.size());
  for (const Reply& reply : replies_) lists.emplace_back(reply.printers);
  return lists;
}


errors::Result<serversJSON> decodeServers(std::string_view json) {
  ServersReader reader;
  if (auto status = read(reader, json); !status) return std::unexpected(std::move(status.error()));
  return std::move(reader.servers);
}

}  // namespace handoff
