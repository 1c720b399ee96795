#pragma once
// The store's schema history: every version applied once, in ascending order, never undone.
#include <cstdint>
#include <span>
#include <string_view>

namespace orvelle::commands::database {

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;
};

inline constexpr std::string_view store_file_name = "orvelle_local.db";

// The migrations of the store, from the .sql files beside this header.
std::span<const Migration> migrations();

}  // namespace orvelle::commands::database
