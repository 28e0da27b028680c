#include "client/runs.hpp"

namespace client {

std::string ppdToolPath;

}  // namespace client
