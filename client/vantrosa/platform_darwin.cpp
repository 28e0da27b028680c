#include "client/vantrosa/platform.hpp"

namespace vantrosa {

const char* operatingSystemName() { return "darwin"; }

// libcurl on macOS verifies against the system's keychain on its own.
void useSystemTrustStore(CURL*) {}

}  // namespace vantrosa
