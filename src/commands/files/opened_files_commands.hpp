#pragma once
#include "lib/host.hpp"

namespace orvelle::commands::files {

// get_opened_files and clear_opened_files: the files handed to the program at start-up.
void register_opened_files_commands(Host& host);

}  // namespace orvelle::commands::files
