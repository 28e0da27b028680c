#pragma once

#include <memory>
#include <string>

#include "support/errors/error.hpp"

namespace testsupport {

// Has this build's client, and every program started meanwhile, trust a test
// CA for as long as the object lives, through the trust store that the
// client's operating-system files use: SSL_CERT_FILE on Linux; for the macOS
// files built off a Mac, libcurl's default bundle, replaced inside the test's
// private mount namespace (tests/macos-standins; the test runs under
// scripts/with-private-tmp). One implementation per operating system
// (trusted_ca_linux.cpp, trusted_ca_darwin.cpp).
class TrustedCA {
 public:
  static errors::Result<TrustedCA> trust(const std::string& caFile);
  TrustedCA(TrustedCA&&) noexcept;
  TrustedCA& operator=(TrustedCA&&) = delete;
  ~TrustedCA();

 private:
  struct Undo;
  explicit TrustedCA(std::unique_ptr<Undo> undo);
  std::unique_ptr<Undo> undo_;
};

}  // namespace testsupport
