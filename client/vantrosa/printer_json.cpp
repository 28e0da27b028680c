/*
 * Decodes the print server's JSON replies into printer records and a server list. parseDocument
 * mends invalid UTF-8 and parses the text; the decoders then check the type at each level they
 * read and match keys whatever their case. Null is accepted at those levels, while another wrong
 * type ends the decode with an error and no partial list.
 */
#include "client/vantrosa/printer_json.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/vantrosa/utf8.hpp"

namespace vantrosa {
namespace {

// Keeps the document's key order, so that of two keys matching one field
// the later one wins.
using Document = nlohmann::ordered_json;

// Folds a key for the case-insensitive match: ASCII letters to lower case,
// and the two non-ASCII letters whose simple case folding lands on ASCII,
// U+017F (long s) and U+212A (Kelvin sign), to "s" and "k".
std::string foldKey(std::string_view key) {
  std::string folded;
  folded.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    // substr clips at the end of the key, so a sequence cut short there does not match and its
    // bytes are copied as they are.
    if (key.substr(i, 2) == "\xC5\xBF") {
      folded += 's';
      // The loop's own ++i steps over one byte, so 1 more here skips the two-byte letter, and 2
      // more below skip the three-byte one.
      i += 1;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded += 'k';
      i += 2;
    } else {
      const char c = key[i];
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return folded;
}

bool keyMatches(std::string_view key, std::string_view fieldKey) {
  // The exact comparison comes first and spares a key in the usual spelling the two folded copies.
  return key == fieldKey || foldKey(key) == foldKey(fieldKey);
}

errors::Error typeError(const Document& value, std::string_view target) {
  return errors::Error(fmt::format("json: cannot decode {} into {}", value.type_name(), target));
}

errors::Result<Document> parseDocument(std::string_view json) {
  try {
    // The parser throws on ill-formed UTF-8, so the replacement has to come before it. A bad byte
    // outside a string still fails, as U+FFFD is no JSON token.
    return Document::parse(replaceInvalidUTF8(json));
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at ...": keep the reader's
    // words, drop its internal id.
    std::string_view message = e.what();
    if (message.starts_with("[json.exception.")) {
      if (const auto end = message.find("] "); end != std::string_view::npos) {
        message.remove_prefix(end + 2);
      }
    }
    return errors::fail(fmt::format("json: {}", message));
  }
}

errors::Status decodeText(const Document& value, std::string& field, std::string_view target) {
  // Null leaves the field untouched, so {"name":"a","NAME":null} keeps "a".
  if (value.is_null()) return {};
  if (!value.is_string()) return std::unexpected(typeError(value, target));
  field = value.get<std::string>();
  return {};
}

// Ties a JSON key to the member it fills; decodePrinter applies the pointer to the record it is
// building.
struct PrinterField {
  std::string_view key;
  std::string PrinterJSON::* member;
};

constexpr std::array<PrinterField, 4> printerFields{{
    {"name", &PrinterJSON::Name},
    {"description", &PrinterJSON::Description},
    {"authMode", &PrinterJSON::AuthMode},
    {"serverURL", &PrinterJSON::ServerURL},
}};

errors::Result<PrinterJSON> decodePrinter(const Document& value) {
  PrinterJSON printer;
  if (value.is_null()) return printer;
  if (!value.is_object()) return std::unexpected(typeError(value, "PrinterJSON"));
  for (const auto& [key, item] : value.items()) {
    const auto field = std::ranges::find_if(
        printerFields, [&](const PrinterField& f) { return keyMatches(key, f.key); });
    // An unknown key is skipped before its value is looked at, so the value's type does not
    // matter.
    if (field == printerFields.end()) continue;
    // Built from the table's key, so a wrong type under "AuthMode" is reported as
    // PrinterJSON.authMode.
    const std::string target = fmt::format("PrinterJSON.{} of type string", field->key);
    if (auto status = decodeText(item, printer.*(field->member), target); !status) {
      return std::unexpected(status.error());
    }
  }
  return printer;
}

}  // namespace

errors::Result<std::vector<PrinterJSON>> decodePrinters(std::string_view json) {
  auto document = parseDocument(json);
  if (!document) return std::unexpected(document.error());
  std::vector<PrinterJSON> printers;
  if (document->is_null()) return printers;
  if (!document->is_array()) return std::unexpected(typeError(*document, "list of PrinterJSON"));
  printers.reserve(document->size());
  for (const auto& item : *document) {
    auto printer = decodePrinter(item);
    if (!printer) return std::unexpected(printer.error());
    printers.push_back(std::move(*printer));
  }
  return printers;
}

errors::Result<serversJSON> decodeServers(std::string_view json) {
  auto document = parseDocument(json);
  if (!document) return std::unexpected(document.error());
  serversJSON servers;
  if (document->is_null()) return servers;
  if (!document->is_object()) return std::unexpected(typeError(*document, "serversJSON"));
  for (const auto& [key, value] : document->items()) {
    if (!keyMatches(key, "servers")) continue;
    // A later matching key replaces the list instead of adding to it:
    // {"servers":["a"],"Servers":["b"]} gives just "b". As the clearing comes before the null
    // check, a later null empties the list, whereas in decodeText it changes nothing.
    servers.Servers.clear();
    if (value.is_null()) continue;
    if (!value.is_array()) {
      return std::unexpected(typeError(value, "serversJSON.servers of type list of strings"));
    }
    for (const auto& item : value) {
      // A null item leaves this empty, so [null,"a"] gives two entries and positions are kept.
      std::string server;
      if (auto status = decodeText(item, server, "serversJSON.servers item of type string"); !status) {
        return std::unexpected(status.error());
      }
      servers.Servers.push_back(std::move(server));
    }
  }
  return servers;
}

}  // namespace vantrosa
