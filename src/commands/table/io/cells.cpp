/*
 * Copies one DuckDB column vector into a JSON array, one element per row, so columns read from the
 * same chunk keep equal lengths. append_cells picks the C++ type that matches the column type, and
 * append_numbers then handles nulls, non-finite floats and integers too large for a double.
 */
#include "commands/table/io/cells.hpp"

#include <cmath>
#include <string>

#include "commands/table/io/number_text.hpp"

namespace orvelle::commands::table::io {
namespace {

// Only 64-bit integers can pass the limit, so narrower types and floats answer false at compile
// time. The unsigned branch has no lower bound to check and casts the limit to avoid a signed
// comparison. The limit itself still counts as exact.
template <class T>
bool beyond_exact_doubles(T v) {
  if constexpr (std::is_floating_point_v<T> || sizeof(T) < 8) {
    return false;
  } else if constexpr (std::is_signed_v<T>) {
    return v > exact_integer_limit || v < -exact_integer_limit;
  } else {
    return v > static_cast<T>(exact_integer_limit);
  }
}

template <class T>
void append_numbers(nlohmann::ordered_json& out, const void* data, const uint64_t* validity, idx_t rows) {
  const T* values = static_cast<const T*>(data);
  for (idx_t r = 0; r < rows; ++r) {
    // A null validity pointer means that no row is missing. The test comes before values[r] is
    // used, because the slot of a missing row holds no meaningful value.
    if (validity && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(validity), r)) {
      out.push_back(nullptr);
    } else if constexpr (std::is_floating_point_v<T>) {
      double d = static_cast<double>(values[r]);
      // JSON has no way to write NaN or infinity.
      out.push_back(std::isfinite(d) ? nlohmann::ordered_json(d) : nlohmann::ordered_json(nullptr));
    } else if (beyond_exact_doubles(values[r])) {
      // For example 9007199254740993 would be read back as 9007199254740992.
      out.push_back(std::to_string(values[r]));  // as written: a reader's double would change its last digits
    } else {
      out.push_back(values[r]);
    }
  }
}

}  // namespace

// type must be the vector's real type, since the data pointer is cast by it unchecked, and rows
// must not exceed what the vector holds.
void append_cells(nlohmann::ordered_json& out, duckdb_vector vector, duckdb_type type, idx_t rows) {
  const void* data = duckdb_vector_get_data(vector);
  const uint64_t* validity = duckdb_vector_get_validity(vector);
  switch (type) {
    case DUCKDB_TYPE_BOOLEAN: {
      const bool* values = static_cast<const bool*>(data);
      for (idx_t r = 0; r < rows; ++r)
        out.push_back(validity && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(validity), r)
                          ? nlohmann::ordered_json(nullptr)
                          : nlohmann::ordered_json(values[r]));
      return;
    }
    case DUCKDB_TYPE_TINYINT: return append_numbers<int8_t>(out, data, validity, rows);
    case DUCKDB_TYPE_SMALLINT: return append_numbers<int16_t>(out, data, validity, rows);
    case DUCKDB_TYPE_INTEGER: return append_numbers<int32_t>(out, data, validity, rows);
    case DUCKDB_TYPE_BIGINT: return append_numbers<int64_t>(out, data, validity, rows);
    case DUCKDB_TYPE_UTINYINT: return append_numbers<uint8_t>(out, data, validity, rows);
    case DUCKDB_TYPE_USMALLINT: return append_numbers<uint16_t>(out, data, validity, rows);
    case DUCKDB_TYPE_UINTEGER: return append_numbers<uint32_t>(out, data, validity, rows);
    case DUCKDB_TYPE_UBIGINT: return append_numbers<uint64_t>(out, data, validity, rows);
    case DUCKDB_TYPE_FLOAT: return append_numbers<float>(out, data, validity, rows);
    case DUCKDB_TYPE_DOUBLE: return append_numbers<double>(out, data, validity, rows);
    case DUCKDB_TYPE_VARCHAR: {
      auto* values = static_cast<duckdb_string_t*>(const_cast<void*>(data));
      for (idx_t r = 0; r < rows; ++r) {
        if (validity && !duckdb_validity_row_is_valid(const_cast<uint64_t*>(validity), r)) {
          out.push_back(nullptr);
        } else {
          // DuckDB keeps short strings inside the duckdb_string_t itself, so the address of the
          // vector's own element is passed. The length is given because the text has no
          // terminator.
          out.push_back(std::string(duckdb_string_t_data(&values[r]), duckdb_string_t_length(values[r])));
        }
      }
      return;
    }
    default:
      for (idx_t r = 0; r < rows; ++r) out.push_back(nullptr);
  }
}

}  // namespace orvelle::commands::table::io
