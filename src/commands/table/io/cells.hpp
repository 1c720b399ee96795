#pragma once
// One column of a result chunk as JSON cells: booleans, integers within ±2^53 and finite floats as
// themselves, larger integers as their digits (a JSON reader's double would change them),
// NaN and infinities as null, text as strings, missing values as null. Other types arrive already cast
// to text by the query that produced them.
#include <duckdb.h>

#include <nlohmann/json.hpp>

namespace orvelle::commands::table::io {

void append_cells(nlohmann::ordered_json& out, duckdb_vector vector, duckdb_type type, idx_t rows);

}  // namespace orvelle::commands::table::io
