#pragma once
#include "host.hpp"

namespace orvelle::commands::table {

// get_file_metadata, get_table_data and execute_sql.
void register_table_commands(Host& host);

}  // namespace orvelle::commands::table
