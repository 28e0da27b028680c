#include "client/server_address.hpp"

namespace client {

// A mounted disk image is a loop device: losetup lists each one's backing
// file, one path a line, brackets as they are. A line counts when the file's
// own name (not a folder on its path) starts like the installer image's and
// ends in an image extension. losetup lives in /usr/sbin, which an ordinary
// user's search path lacks; it is added last, so that the caller's own search
// path still decides first.
const char* const installerImageCommand =
    "PATH=\"$PATH:/usr/sbin:/sbin\" losetup --list --noheadings --output BACK-FILE"
    " | grep -E '/bx-vantrosa-print-printer-setup[^/]*\\.(iso|img|dmg)$'";

}  // namespace client
