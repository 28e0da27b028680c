#pragma once

#include <curl/curl.h>

// What differs between the operating systems the client is built for; one
// implementation per system (platform_linux.cpp, platform_darwin.cpp).
namespace vantrosa {

// The operating system's name in the User-Agent: "darwin", "linux".
const char* operatingSystemName();

// Points a request at the trust store that the system's own programs use
// for server certificates, where libcurl would not find it by itself.
void useSystemTrustStore(CURL* handle);

}  // namespace vantrosa
