#pragma once

#include <chrono>
#include <string>

#include <curl/curl.h>

#include "support/errors/error.hpp"

namespace vantrosa {

// A final reply: the status after all redirects, and the body read whole.
struct Reply {
  long status = 0;
  std::string body;
};

// How requests reach the servers: one libcurl handle, whose connection cache
// keeps connections open between requests and reuses them for the same host
// and port. Not for use from two threads at once.
class Transport {
 public:
  // http11Only: never negotiate HTTP/2.
  explicit Transport(bool http11Only);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // GET `url` with the User-Agent, following redirects (301, 302, 303, 307,
  // 308) up to the tenth, which fails with "stopped after 10 redirects".
  // `timeout` bounds the whole exchange: connecting, TLS, every redirect and
  // the whole body. Each hop takes its proxy from the environment. Cookies
  // are neither stored nor sent; server certificates are verified; a
  // compressed reply is undone. An error means no final reply arrived, or a
  // reply with status 200 whose body could not be read; any other status
  // comes back as a Reply, its body not kept.
  errors::Result<Reply> get(const std::string& url, const std::string& userAgent,
                            std::chrono::milliseconds timeout);

 private:
  struct Hop;
  errors::Result<Hop> send(const std::string& url, const std::string& userAgent,
                           std::chrono::milliseconds timeout);

  CURL* handle_;
  bool http11Only_;
};

}  // namespace vantrosa
