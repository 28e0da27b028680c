#pragma once

#include <memory>
#include <string>

#include "support/errors/error.hpp"

// A relay on loopback that carries each connection made to it over a TLS
// connection of its own to a server, verified by libcurl as the fetch run
// verifies its server: against the system's trust store (SSL_CERT_FILE and
// SSL_CERT_DIR as the fetch run reads them), for the server's host name.
// Bytes pass through unchanged. The IPP-to-PPD helper (ipp2ppd_linux.cpp)
// has driverless reach an ipps:// printer through it.
namespace client {

class TLSRelay {
 public:
  // Opens and verifies a first connection to `authority` ("host:port",
  // "[v6]:port"), then listens on 127.0.0.1. A certificate that the store
  // does not accept for the host fails with "the printer's certificate is
  // not trusted: <reason>", and nothing listens.
  static errors::Result<std::unique_ptr<TLSRelay>> start(const std::string& authority);
  // Stops listening and closes every connection.
  ~TLSRelay();
  TLSRelay(const TLSRelay&) = delete;
  TLSRelay& operator=(const TLSRelay&) = delete;

  int port() const;

  struct State;

 private:
  explicit TLSRelay(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace client
