#pragma once
// Engine errors turned into short hints for users, keeping the row, column or position the engine named.
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::commands::table::errors {

std::optional<std::string> find_row_number(std::string_view message);
std::optional<std::string> find_column_name(std::string_view message);

std::string clean_engine_message(std::string_view message);
// "[" + file name + "] " + hint
std::string describe_csv_file_error(std::string_view message, std::string_view path);
std::string describe_csv_text_error(std::string_view message);
std::string describe_sql_error(std::string_view message);

// Rewrites DuckDB's wording into the key words the classifiers look for where the meaning is the same
// (a missing table or function, a syntax error's position, a failed conversion), and drops the advice
// and option dump DuckDB appends to CSV errors.
std::string adapt_engine_message(std::string_view message);
// The same, plus the key words of the CSV file hints (a ragged row, invalid UTF-8).
std::string adapt_csv_file_message(std::string_view message);

}  // namespace orvelle::commands::table::errors
