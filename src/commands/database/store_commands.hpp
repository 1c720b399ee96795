#pragma once
#include "lib/host.hpp"

namespace orvelle::commands::database {

inline constexpr std::string_view log_target = "orvelle_lib::commands::database";

// Registers the store's connection and migrations with the SQL facility and logs them.
void register_store(Host& host);
// get_database_path and delete_database.
void register_store_commands(Host& host);

}  // namespace orvelle::commands::database
