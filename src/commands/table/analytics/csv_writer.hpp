#pragma once
// Query results as CSV: header line first, comma separator, double quotes only where a field needs them,
// line feed line ends, missing values as empty fields, no byte order mark.
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/duckdb.hpp"

namespace orvelle::commands::table::analytics {

// Writes the header and rows [0, limit) of the result.
void write_csv(engine::QueryResult& result, std::uint64_t limit, std::ostream& out);

// The same in parts, for a result read chunk by chunk: the header line (answering the column types), then
// rows [0, limit) of each chunk.
std::vector<duckdb_type> write_csv_header(engine::QueryResult& result, std::ostream& out);
void write_csv_rows(duckdb_data_chunk chunk, const std::vector<duckdb_type>& types, std::uint64_t limit, std::ostream& out);

void write_csv_field(std::string_view value, std::ostream& out);

}  // namespace orvelle::commands::table::analytics
