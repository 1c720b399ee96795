/*
 * Streams a query result out as CSV, a header line and then rows chunk by chunk, without gathering
 * the result in memory. The header pass also records the column types, which the row writer uses
 * to choose how to read each vector. Text goes through one quoting routine, while numbers and
 * booleans are written bare. An empty string is quoted and a missing value normally is not, which
 * keeps the two apart.
 */
#include "commands/table/analytics/csv_writer.hpp"

#include <fmt/format.h>

#include <vector>

namespace orvelle::commands::table::analytics {
namespace {

// T must match the column's storage width, since it sets the stride of the index. Formatting
// through fmt prints 8-bit values as numbers, where the stream itself would print characters.
template <class T>
void write_integers(duckdb_vector v, idx_t row, std::ostream& out) {
  out << fmt::format("{}", static_cast<const T*>(duckdb_vector_get_data(v))[row]);
}

}  // namespace

void write_csv_field(std::string_view value, std::ostream& out) {
  // Quotes inside the value are doubled, so a"b becomes "a""b".
  bool needs_quotes = value.empty() || value.find_first_of(",\"\n\r") != std::string_view::npos;
  if (!needs_quotes) {
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    return;
  }
  out.put('"');
  for (char c : value) {
    if (c == '"') out.put('"');
    out.put(c);
  }
  out.put('"');
}

std::vector<duckdb_type> write_csv_header(engine::QueryResult& result, std::ostream& out) {
  std::size_t columns = result.column_count();
  std::vector<duckdb_type> types(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    if (c) out.put(',');
    write_csv_field(result.column_name(c), out);
    types[c] = result.column_type(c);
  }
  out.put('\n');
  return types;
}

// `limit` is what remains of the row allowance, not the total. `types` must come from the same
// result, as it also sets the column count.
void write_csv_rows(duckdb_data_chunk chunk, const std::vector<duckdb_type>& types, std::uint64_t limit, std::ostream& out) {
  std::size_t columns = types.size();
  idx_t rows = std::min<std::uint64_t>(duckdb_data_chunk_get_size(chunk), limit);
  std::vector<duckdb_vector> vectors(columns);
  std::vector<uint64_t*> validity(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    vectors[c] = duckdb_data_chunk_get_vector(chunk, c);
    // DuckDB may return null here, meaning that no row in the vector is missing.
    validity[c] = duckdb_vector_get_validity(vectors[c]);
  }
  for (idx_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c) out.put(',');
      if (validity[c] && !duckdb_validity_row_is_valid(validity[c], r)) {
        // Missing: an empty field. Alone on its line it is written quoted, which reads back as missing
        // too, since a blank line is no record to the file's readers.
        if (columns == 1) out << "\"\"";
        continue;
      }
      switch (types[c]) {
        case DUCKDB_TYPE_TINYINT: write_integers<int8_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_SMALLINT: write_integers<int16_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_INTEGER: write_integers<int32_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_BIGINT: write_integers<int64_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_UTINYINT: write_integers<uint8_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_USMALLINT: write_integers<uint16_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_UINTEGER: write_integers<uint32_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_UBIGINT: write_integers<uint64_t>(vectors[c], r, out); break;
        case DUCKDB_TYPE_BOOLEAN:
          out << (static_cast<const bool*>(duckdb_vector_get_data(vectors[c]))[r] ? "true" : "false");
          break;
        case DUCKDB_TYPE_VARCHAR: {
          // Short strings are stored inside the duckdb_string_t itself, so this points into the
          // vector and does not copy the struct.
          auto* s = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vectors[c])) + r;
          write_csv_field(std::string_view(duckdb_string_t_data(s), duckdb_string_t_length(*s)), out);
          break;
        }
        default:  // the query hands every other type over as the engine's text
          break;
      }
    }
    out.put('\n');
  }
}

// `first` counts the rows before the chunk. With a limit of 3000 and chunks of 2048, the first is
// written whole and the second gives 952 rows. The test also keeps the unsigned subtraction from
// wrapping on later chunks, which are visited but write nothing.
void write_csv(engine::QueryResult& result, std::uint64_t limit, std::ostream& out) {
  auto types = write_csv_header(result, out);
  result.for_each_chunk([&](duckdb_data_chunk chunk, std::uint64_t first) {
    if (first < limit) write_csv_rows(chunk, types, limit - first, out);
  });
}

}  // namespace orvelle::commands::table::analytics
