#include "client/server_address.hpp"

namespace client {

// The disk images that the system's disk-image processes hold open.
const char* const installerImageCommand = "lsof -c diskimage | grep bx-vantrosa-print-printer-setup.*\\.dmg";

}  // namespace client
