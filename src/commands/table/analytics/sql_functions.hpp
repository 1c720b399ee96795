#pragma once
// The functions and clauses the SQL generation agent may use, made to run under their listed names:
// where DuckDB has no function of that name, or one that means something else, a macro of that name is
// added to the connection.
#include <string_view>
#include <vector>

#include "engine/duckdb.hpp"

namespace orvelle::commands::table::analytics {

struct FunctionList {
  std::string_view title;
  std::vector<std::string_view> entries;
};

// The eleven lists named to the agent, in order (116 entries in all).
const std::vector<FunctionList>& sql_function_lists();

Status register_sql_functions(engine::Connection& con);

}  // namespace orvelle::commands::table::analytics
