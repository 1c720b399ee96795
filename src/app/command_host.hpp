#pragma once
// The headless command tool's host: built as the application's, and when the commands to run include
// table work, the engine worker is started at once, while the store opens, instead of by the first of them.
#include <memory>
#include <string>
#include <vector>

#include "app/host_setup.hpp"

namespace orvelle {

Result<std::unique_ptr<Host>> make_host_for_commands(const std::vector<std::string>& args_after_program,
                                                     const std::vector<std::string>& commands);

}  // namespace orvelle
