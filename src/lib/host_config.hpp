#pragma once
// The host's configuration as the program starts: the per-user directories (the log file opened in its
// folder), the service domain and the links the program was started with.
#include <string>
#include <vector>

#include "lib/host.hpp"
#include "lib/result.hpp"

namespace orvelle {

Result<HostConfig> make_host_config(const std::vector<std::string>& args_after_program);

}  // namespace orvelle
