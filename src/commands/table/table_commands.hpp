#pragma once
#include "lib/host.hpp"

namespace orvelle::commands::table {

// The table engine's commands: metadata, pages, SQL, split, save, join, encodings.
void register_table_commands(Host& host);

}  // namespace orvelle::commands::table
