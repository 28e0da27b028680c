#include "tests/support/trusted_ca.hpp"

namespace testsupport {

// On a Mac a CA is trusted through the keychain, which needs an
// administrator's confirmation: the tests leave the keychain alone, so those
// that need a trusted test CA fail here with this reason.
errors::Result<TrustedCA> TrustedCA::trust(const std::string&) {
  return errors::fail("a test CA can be trusted on a Mac only through the keychain, which the tests leave alone");
}

struct TrustedCA::Undo {};
TrustedCA::TrustedCA(std::unique_ptr<Undo> undo) : undo_(std::move(undo)) {}
TrustedCA::TrustedCA(TrustedCA&&) noexcept = default;
TrustedCA::~TrustedCA() = default;

}  // namespace testsupport
