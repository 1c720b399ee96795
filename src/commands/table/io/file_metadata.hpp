#pragma once
#include <filesystem>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::io {

// {filesize, column_names, num_rows, modified_at} of a CSV, Parquet, JSON or JSONL file.
Result<json> file_metadata(const std::filesystem::path& file, const Stopwatch& since_start);

// The header names of a CSV file, read by the engine from the header and first record only.
// Errors: "read" (the file could not be opened) or "parse" (the engine refused it), with the reason.
struct HeaderError {
  bool opening;
  std::string reason;
};
Result<std::vector<std::string>> csv_header(const std::filesystem::path& file, HeaderError* error);

}  // namespace orvelle::commands::table::io
