#pragma once
#include <filesystem>
#include <optional>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::io {

struct PageRequest {
  std::filesystem::path file;
  std::uint64_t page = 0;
  std::uint64_t page_size = 0;
  std::optional<std::uint64_t> total_rows;
  std::optional<std::vector<std::string>> column_names;
};

// {columns, data, total_rows, page, page_size} for one page of a data file.
Result<json> table_page(const PageRequest& request);

}  // namespace orvelle::commands::table::io
