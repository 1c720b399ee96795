#pragma once
#include <filesystem>
#include <optional>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::analytics {

struct SqlRequest {
  std::optional<std::string> csv_data;
  std::optional<std::string> input_path;
  std::string sql;
  std::uint64_t max_rows = 100;
  std::filesystem::path data_dir;  // where "query_results" lives
};

// The blocking part of execute_sql: load "data", run the one query, write the CSV.
// Answers {"csvData", "outputPath"}; the command adds the time.
Result<json> run_sql(const SqlRequest& request);

}  // namespace orvelle::commands::table::analytics
