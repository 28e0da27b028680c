#include "client/vantrosa/curl_global.hpp"

#include <curl/curl.h>

namespace vantrosa {

void ensureCurlGlobalInit() {
  [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

}  // namespace vantrosa
