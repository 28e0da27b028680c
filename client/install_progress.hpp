#pragma once

#include "client/install.hpp"

namespace client {

// The observer that sends each step of the loop to the socket the run's
// starter handed over (handoff::installProgressVariable); one that does
// nothing when there is none. The socket is kept from the programs the run
// starts, and a starter that has gone away ends nothing: the run goes on
// without telling.
InstallObserver reportToStarter();

}  // namespace client
