#include "tests/fuzz/printer_json_reference.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/handoff/json_text.hpp"
#include "support/textfmt/utf8.hpp"

namespace handoff::reference {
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
    if (key.substr(i, 2) == "\xC5\xBF") {
      c = 's';
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      c = 'k';
      i += 3;
    } else {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

// Reads a document straight from the parser's events into a record, so the
// time taken grows with the size of the document alone (a tree of the whole
// document first would also keep its keys in an ordered list, quadratic in
// their number). A subclass says what each value is read into; this class
// skips what is not wanted and keeps the first type error. The parse goes on
// after a type error, so that a document that is not valid JSON fails as
// such wherever its fault lies.
class EventReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar(Kind::Null, nullptr); }
  bool boolean(bool /*value*/) override { return scalar(Kind::Boolean, nullptr); }
  bool number_integer(number_integer_t /*value*/) override { return scalar(Kind::Number, nullptr); }
  bool number_unsigned(number_unsigned_t /*value*/) override { return scalar(Kind::Number, nullptr); }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
    return scalar(Kind::Number, nullptr);
  }
  bool string(string_t& value) override { return scalar(Kind::String, &value); }
  bool binary(binary_t& /*value*/) override { return true; }  // JSON text has none
  bool start_object(std::size_t /*elements*/) override { return open(Kind::Object); }
  bool start_array(std::size_t /*elements*/) override { return open(Kind::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    if (reading()) onKey(key);
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at ...": keep the
    // reader's words, drop its internal id.
    std::string_view message = error.what();
    if (message.starts_with("[json.exception.")) {
      if (const auto end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    parseError_ = fmt::format("json: {}", message);
    return false;
  }

  // Parses `json` and returns the first error: the parser's, else the
  // first type error.
  errors::Status run(std::string_view json) {
    nlohmann::json::sax_parse(json, this);
    if (parseError_) return errors::fail(*parseError_);
    if (typeError_) return errors::fail(*typeError_);
    return {};
  }

 protected:
  // A value that is not a container: `text` is set for a string.
  virtual void onScalar(Kind kind, std::string* text) = 0;
  // A container starts; false skips it with all it holds.
  virtual bool onOpen(Kind kind) = 0;
  // A container that onOpen accepted ends.
  virtual void onClose() = 0;
  virtual void onKey(const std::string& key) = 0;

  void failType(Kind kind, std::string_view target) {
    if (!typeError_) typeError_ = fmt::format("json: cannot decode {} into {}", nameOf(kind), target);
  }

 private:
  bool reading() const { return skippedDepth_ == 0 && !typeError_; }

  bool scalar(Kind kind, std::string* text) {
    if (reading()) onScalar(kind, text);
    return true;
  }
  bool open(Kind kind) {
    if (!reading() || !onOpen(kind)) ++skippedDepth_;
    return true;
  }
  bool close() {
    if (skippedDepth_ > 0) {
      --skippedDepth_;
    } else if (!typeError_) {
      onClose();
    }
    return true;
  }

  int skippedDepth_ = 0;  // containers entered since one was skipped
  std::optional<std::string> typeError_;
  std::optional<std::string> parseError_;
};

struct PrinterField {
  std::string_view key;
  std::string_view foldedKey;
  std::string PrinterJSON::* member;
};

constexpr std::array<PrinterField, 4> printerFields{{
    {"name", "name", &PrinterJSON::Name},
    {"description", "description", &PrinterJSON::Description},
    {"authMode", "authmode", &PrinterJSON::AuthMode},
    {"serverURL", "serverurl", &PrinterJSON::ServerURL},
}};

// [ {printer}, ... ] or null.
class PrintersReader final : public EventReader {
 public:
  std::vector<PrinterJSON> printers;

 protected:
  void onScalar(Kind kind, std::string* text) override {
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
        // A new string of the text's own length (assigning would round the
        // room up, moving would take the parser's grown buffer), and the
        // parser keeps its buffer for the next string.
        printers.back().*(field_->member) = std::string(*text);
        return;
    }
  }

  bool onOpen(Kind kind) override {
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

  void onClose() override { at_ = at_ == At::Printer ? At::List : At::Document; }

  void onKey(const std::string& key) override {
    const auto field =
        std::ranges::find_if(printerFields, [&](const PrinterField& f) { return keyMatches(key, f.foldedKey); });
    field_ = field == printerFields.end() ? nullptr : &*field;
  }

 private:
  enum class At { Document, List, Printer };

  std::string fieldTarget() const { return fmt::format("PrinterJSON.{} of type string", field_->key); }

  At at_ = At::Document;
  const PrinterField* field_ = nullptr;  // the field the current key names, if any
};

// {"servers": [texts], ...} or null.
class ServersReader final : public EventReader {
 public:
  serversJSON servers;

 protected:
  void onScalar(Kind kind, std::string* text) override {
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
          servers.Servers.push_back(std::move(*text));
        } else if (kind == Kind::Null) {
          servers.Servers.emplace_back();
        } else {
          failType(kind, itemTarget);
        }
        return;
    }
  }

  bool onOpen(Kind kind) override {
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

  void onClose() override { at_ = at_ == At::List ? At::Object : At::Document; }

  void onKey(const std::string& key) override { atServers_ = keyMatches(key, "servers"); }

 private:
  enum class At { Document, Object, List };
  static constexpr std::string_view listTarget = "serversJSON.servers of type list of strings";
  static constexpr std::string_view itemTarget = "serversJSON.servers item of type string";

  At at_ = At::Document;
  bool atServers_ = false;  // the current key is "servers"
};

// The text as the reader takes it: bytes that are not UTF-8 and lone
// surrogate escapes both read as U+FFFD.
std::string prepared(std::string_view json) {
  std::string text = replaceInvalidUTF8(json);
  replaceLoneSurrogateEscapes(text);
  return text;
}

// Whether the reader can take the text as it stands, as nearly every reply
// can, with no copy of it: valid UTF-8 and no escape that might be a
// surrogate half (\uD800 to \uDFFF).
bool readableAsItStands(std::string_view json) {
  if (json.find("\\ud") != std::string_view::npos || json.find("\\uD") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < json.size();) {
    if (static_cast<unsigned char>(json[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = textfmt::utf8SequenceLength(json.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Runs the reader on the text, prepared first when it has to be.
errors::Status read(EventReader& reader, std::string_view json) {
  if (readableAsItStands(json)) return reader.run(json);
  return reader.run(prepared(json));
}

}  // namespace

errors::Result<std::vector<PrinterJSON>> decodePrinters(std::string_view json) {
  PrintersReader reader;
  if (auto status = read(reader, json); !status) return std::unexpected(std::move(status.error()));
  return std::move(reader.printers);
}

errors::Result<serversJSON> decodeServers(std::string_view json) {
  ServersReader reader;
  if (auto status = read(reader, json); !status) return std::unexpected(std::move(status.error()));
  return std::move(reader.servers);
}

}  // namespace handoff::reference
