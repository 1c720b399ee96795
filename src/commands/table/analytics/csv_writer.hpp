#pragma once
// Query results as CSV: header line first, comma separator, double quotes only where a field needs them,
// line feed line ends, missing values as empty fields, no byte order mark.
#include <cstdint>
#include <ostream>

#include "engine/duckdb.hpp"

namespace orvelle::commands::table::analytics {

// Writes the header and rows [0, limit) of the result.
void write_csv(engine::QueryResult& result, std::uint64_t limit, std::ostream& out);

void write_csv_field(std::string_view value, std::ostream& out);

}  // namespace orvelle::commands::table::analytics
