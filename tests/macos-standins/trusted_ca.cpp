#include <curl/curl.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "tests/support/trusted_ca.hpp"

namespace testsupport {
namespace {

// The bundle that libcurl verifies against when told nothing else.
errors::Result<std::string> defaultBundle() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return errors::fail("curl_easy_init failed");
  char* path = nullptr;
  const CURLcode got = curl_easy_getinfo(handle, CURLINFO_CAINFO, &path);
  std::string bundle = got == CURLE_OK && path != nullptr ? path : "";
  curl_easy_cleanup(handle);
  if (bundle.empty()) return errors::fail("libcurl names no default CA bundle");
  return bundle;
}

}  // namespace

struct TrustedCA::Undo {
  std::string bundle;
  ~Undo() { ::umount2(bundle.c_str(), MNT_DETACH); }
};

// On a Mac the client trusts what the keychain trusts; here that is
// libcurl's default bundle. The CA file is mounted over the bundle, which the rest of the machine keeps
// seeing unchanged: the mount lives in the test's own mount namespace.
errors::Result<TrustedCA> TrustedCA::trust(const std::string& caFile) {
  if (std::getenv("VANTROSA_PRIVATE_TMP") == nullptr) {
    return errors::fail("trusting a test CA needs the private mount namespace of scripts/with-private-tmp");
  }
  errors::Result<std::string> bundle = defaultBundle();
  if (!bundle) return errors::fail(bundle.error());
  if (::mount(caFile.c_str(), bundle->c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return errors::fail(errors::fromErrno("mount", *bundle, errno));
  }
  // Built in place: the undo runs only once, when the object goes.
  return TrustedCA(std::unique_ptr<Undo>(new Undo{*bundle}));
}

TrustedCA::TrustedCA(std::unique_ptr<Undo> undo) : undo_(std::move(undo)) {}
TrustedCA::TrustedCA(TrustedCA&&) noexcept = default;
TrustedCA::~TrustedCA() = default;

}  // namespace testsupport
