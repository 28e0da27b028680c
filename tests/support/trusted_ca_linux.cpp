#include <memory>

#include "tests/support/print_server_fixture.hpp"
#include "tests/support/trusted_ca.hpp"

namespace testsupport {

struct TrustedCA::Undo {
  explicit Undo(const std::string& caFile) : file("SSL_CERT_FILE", caFile.c_str()) {}
  ScopedEnv file;
};

errors::Result<TrustedCA> TrustedCA::trust(const std::string& caFile) {
  return TrustedCA(std::make_unique<Undo>(caFile));
}

TrustedCA::TrustedCA(std::unique_ptr<Undo> undo) : undo_(std::move(undo)) {}
TrustedCA::TrustedCA(TrustedCA&&) noexcept = default;
TrustedCA::~TrustedCA() = default;

}  // namespace testsupport
