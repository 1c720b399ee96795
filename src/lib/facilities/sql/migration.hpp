#pragma once
// One step of a store's schema history, as the SQL facility applies it: each version once, in
// ascending order, never undone.
#include <cstdint>
#include <string_view>

namespace orvelle::facilities::sql {

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;
};

}  // namespace orvelle::facilities::sql
