#include "client/vantrosa/transport.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "client/vantrosa/curl_global.hpp"
#include "client/vantrosa/platform.hpp"
#include "client/vantrosa/proxy.hpp"
#include "client/vantrosa/url.hpp"
#include "support/textfmt/textfmt.hpp"

namespace vantrosa {
namespace {

constexpr int maxRedirects = 10;

bool isFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the body of one reply goes: kept only when the status is 200, so
// that the body of an error reply or a redirect, however long, is read to its
// end (the connection stays usable) without being held in memory.
struct BodySink {
  CURL* handle;
  std::string* body;
  bool sized = false;  // room for the announced length was made
};

// The most room made for a body from its Content-Length alone: a larger
// body still arrives whole, grown as it comes, but a header cannot make the
// client take memory that no byte of the reply fills.
constexpr curl_off_t maxAnnouncedRoom = 64 * 1024 * 1024;

std::size_t keepBodyOf200(char* data, std::size_t size, std::size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  long status = 0;
  curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return size * count;
  if (!sink->sized) {
    // Room for the whole body at once, instead of growing it by doubling
    // (its copies and page faults, and up to twice its size at the end).
    // A compressed reply announces its compressed length: a start.
    sink->sized = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0) {
      sink->body->reserve(static_cast<std::size_t>(std::min(announced, maxAnnouncedRoom)));
    }
  }
  sink->body->append(data, size * count);
  return size * count;
}

errors::Error requestError(const std::string& url, const std::string& reason) {
  return errors::Error(fmt::format("Get {}: {}", textfmt::quote(url), reason));
}

}  // namespace

// What one request on the wire gave: libcurl's result, and as much of the
// reply as arrived.
struct Transport::Hop {
  CURLcode code = CURLE_OK;
  std::string errorText;
  long status = 0;  // 0 when no reply header arrived
  std::string redirectURL;
  std::string body;  // kept for status 200 only
};

Transport::Transport(bool http11Only) : handle_(nullptr), http11Only_(http11Only) {
  ensureCurlGlobalInit();
  handle_ = curl_easy_init();
}

Transport::~Transport() { curl_easy_cleanup(handle_); }

errors::Result<Transport::Hop> Transport::send(const std::string& url, const std::string& userAgent,
                                               std::chrono::milliseconds timeout) {
  auto target = URL::parse(url);
  if (!target) return std::unexpected(target.error());
  if (handle_ == nullptr) return std::unexpected(requestError(url, "cannot create a libcurl handle"));

  // A reset keeps the connection cache; every option is set anew below, so
  // nothing of one request leaks into the next.
  curl_easy_reset(handle_);
  Hop hop;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string proxy = proxyForRequest(proxyEnvironmentFromProcess(), target->scheme,
                                            target->hostname(), target->port());

  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_USERAGENT, userAgent.c_str());
  // The User-Agent is the only header of the client's own: drop libcurl's
  // default "Accept: */*".
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Accept:"),
                                                                      curl_slist_free_all);
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
  // The proxy is chosen above, by the client's own rules. Setting it (an
  // empty text for none) keeps libcurl from reading the proxy variables
  // itself, and an empty exception list keeps it from applying NO_PROXY
  // again with rules of its own that differ (it ignores ports, and takes
  // ".example.com" to cover example.com itself).
  curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(handle_, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  useSystemTrustStore(handle_);
  if (http11Only_) curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer);
  BodySink sink{handle_, &hop.body};
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, keepBodyOf200);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &sink);

  hop.code = curl_easy_perform(handle_);
  if (hop.code != CURLE_OK) {
    hop.errorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(hop.code);
  }
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &hop.status);
  char* redirect = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr) {
    hop.redirectURL = redirect;
  }
  // The handle must not keep pointers into this frame.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
  return hop;
}

errors::Result<Reply> Transport::get(const std::string& url, const std::string& userAgent,
                                     std::chrono::milliseconds timeout) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + timeout;
  std::string current = url;
  for (int redirects = 0;;) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (remaining <= std::chrono::milliseconds::zero()) {
      return std::unexpected(requestError(
          current, fmt::format("timed out: the request took longer than {} milliseconds", timeout.count())));
    }
    auto hop = send(current, userAgent, remaining);
    if (!hop) return std::unexpected(hop.error());

    if (isFollowedRedirect(hop->status) && !hop->redirectURL.empty()) {
      // The body of a redirect is not needed: an error while reading it
      // does not stop the chain.
      if (++redirects >= maxRedirects) {
        return std::unexpected(requestError(hop->redirectURL, "stopped after 10 redirects"));
      }
      current = hop->redirectURL;
      continue;
    }
    if (hop->code != CURLE_OK && (hop->status == 0 || hop->status == 200)) {
      return std::unexpected(requestError(current, hop->errorText));
    }
    return Reply{hop->status, std::move(hop->body)};
  }
}

}  // namespace vantrosa
