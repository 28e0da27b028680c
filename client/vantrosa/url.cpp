#include "client/vantrosa/url.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "client/vantrosa/curl_global.hpp"
#include "support/textfmt/textfmt.hpp"

namespace vantrosa {
namespace {

struct CurlURLDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlURL = std::unique_ptr<CURLU, CurlURLDeleter>;

// One part of a parsed URL, or empty when the URL has none.
std::string part(CURLU* handle, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string result(value);
  curl_free(value);
  return result;
}

// Whether the text itself spells a path after its authority: "https://H:1/"
// keeps its slash in the text form, "https://H:1" gets none.
bool spellsPath(std::string_view text) {
  const auto authorityStart = text.find("://");
  if (authorityStart == std::string_view::npos) return false;
  const auto authorityEnd = text.find_first_of("/?#", authorityStart + 3);
  return authorityEnd != std::string_view::npos && text[authorityEnd] == '/';
}

}  // namespace

errors::Result<URL> URL::parse(std::string_view text) {
  ensureCurlGlobalInit();
  CurlURL handle(curl_url());
  if (!handle) return errors::fail(fmt::format("parse {}: out of memory", textfmt::quote(text)));
  const std::string owned(text);
  const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return errors::fail(fmt::format("parse {}: {}", textfmt::quote(text), curl_url_strerror(code)));
  }

  URL url;
  url.scheme = part(handle.get(), CURLUPART_SCHEME);
  std::ranges::transform(url.scheme, url.scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  url.hostAndPort = part(handle.get(), CURLUPART_HOST);
  if (const std::string port = part(handle.get(), CURLUPART_PORT); !port.empty()) {
    url.hostAndPort += ":" + port;
  }

  url.text = url.scheme + "://";
  const std::string user = part(handle.get(), CURLUPART_USER);
  const std::string password = part(handle.get(), CURLUPART_PASSWORD);
  if (!user.empty() || !password.empty()) {
    url.text += user + (password.empty() ? "" : ":" + password) + "@";
  }
  url.text += url.hostAndPort;
  const std::string path = part(handle.get(), CURLUPART_PATH);
  if (path != "/" || spellsPath(text)) url.text += path;
  if (const std::string query = part(handle.get(), CURLUPART_QUERY); !query.empty()) {
    url.text += "?" + query;
  }
  if (const std::string fragment = part(handle.get(), CURLUPART_FRAGMENT); !fragment.empty()) {
    url.text += "#" + fragment;
  }
  return url;
}

std::string URL::port() const {
  const auto colon = hostAndPort.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string after = hostAndPort.substr(colon + 1);
  const bool digitsOnly = std::ranges::all_of(after, [](char c) { return c >= '0' && c <= '9'; });
  return digitsOnly ? after : std::string();
}

std::string URL::hostname() const {
  const std::string portText = port();
  const auto colon = hostAndPort.rfind(':');
  if (colon == std::string::npos || (portText.empty() && colon + 1 != hostAndPort.size())) {
    return hostAndPort;
  }
  return hostAndPort.substr(0, colon);
}

}  // namespace vantrosa
