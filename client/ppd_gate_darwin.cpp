#include "client/ppd_gate.hpp"

namespace client {

// macOS's IPP-to-PPD tool is the system's own and writes keywords of its
// version that cannot be listed here; the common rules are the whole gate.
errors::Status checkSystemKeywords(std::span<const PPDEntry>) { return {}; }

}  // namespace client
