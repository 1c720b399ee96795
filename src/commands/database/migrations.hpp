#pragma once
// The store's schema history: every version applied once, in ascending order, never undone.
#include <span>
#include <string_view>

#include "lib/facilities/sql/migration.hpp"

namespace orvelle::commands::database {

using facilities::sql::Migration;

inline constexpr std::string_view store_file_name = "orvelle_local.db";

// The migrations of the store, from the .sql files beside this header.
std::span<const Migration> migrations();

}  // namespace orvelle::commands::database
