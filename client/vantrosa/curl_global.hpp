#pragma once

namespace vantrosa {

// libcurl's process-wide set-up, done once, before the first handle is made
// (thread-safe; never undone: the library stays usable until exit).
void ensureCurlGlobalInit();

}  // namespace vantrosa
