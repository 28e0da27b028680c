#include <cstdlib>

#include "client/vantrosa/platform.hpp"

namespace vantrosa {

const char* operatingSystemName() { return "linux"; }

// On Linux the trust store can be moved with SSL_CERT_FILE (one bundle file)
// and SSL_CERT_DIR (hashed certificate folders); libcurl reads neither.
void useSystemTrustStore(CURL* handle) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, dir);
  }
}

}  // namespace vantrosa
