#pragma once
#include <filesystem>
#include <optional>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::io {

struct SplitRequest {
  std::optional<std::string> csv_data;
  std::optional<std::string> input_path;
  std::filesystem::path output_dir;
  std::uint64_t num_splits = 0;
};

// The blocking parts of split_table, save_table and join_files (validation of the arguments that needs
// no file is the command's). Each answers null or its error text.
Result<json> split_text(const SplitRequest& r, const Stopwatch& start);
Result<json> split_file(const SplitRequest& r, const Stopwatch& start);
Result<json> save_table(const std::filesystem::path& input, const std::filesystem::path& output);
Result<json> join_files(const std::vector<std::string>& inputs, const std::filesystem::path& output);

}  // namespace orvelle::commands::table::io
