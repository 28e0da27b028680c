#include "support/osutils/version/version.hpp"

namespace version {

errors::Result<Data> Info() { return info(executorFactory); }

}  // namespace version
