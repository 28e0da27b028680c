#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors/error.hpp"

// The print queues that the local scheduler has, read over IPP in its own
// machine-readable form: nothing here depends on how lpstat words a queue in
// the user's language, and a queue name is never read as an option.
namespace cupsqueues {

struct Queue {
  std::string name;
  // Empty for a queue the scheduler reports without one (a class).
  std::string deviceUri;

  bool operator==(const Queue&) const = default;
};

// The scheduler could not be reached: nothing listens where the CUPS library
// looks for it (cupsd is not running), or it answered that it cannot serve
// (HTTP 503 while it starts, or an HTTP error in place of IPP). The CUPS
// library tells these apart from a request it refused by its status alone,
// and callers tell them apart from other failures by this sentinel.
inline constexpr errors::Sentinel ErrSchedulerUnreachable{"cannot reach the print scheduler"};

// Every printer and class of the scheduler that the CUPS library reaches from
// this process's environment (CUPS_SERVER, client.conf, else the system's
// socket). A scheduler without queues gives an empty list; a failure gives
// "cannot list the print queues: REASON" in the library's words, wrapping
// ErrSchedulerUnreachable when the scheduler could not be reached. Never asks
// for a password.
errors::Result<std::vector<Queue>> List();

// The queue that CUPS would take `name` for: queue names are matched without
// regard to ASCII case, as the scheduler matches them. Null when none is.
const Queue* Find(const std::vector<Queue>& queues, std::string_view name);

}  // namespace cupsqueues
