#pragma once
#include <filesystem>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::encoding {

// "<stem>_<milliseconds>.<ext>" ("csv" when the input has no extension); fails on a stem that is not text.
Result<std::string> converted_name(const std::filesystem::path& input, std::uint64_t milliseconds);

// The blocking parts of convert_file_to_utf8 and convert_json_to_jsonl.
Result<json> convert_to_utf8(const std::filesystem::path& input, const std::filesystem::path& output_dir);
Result<json> json_to_jsonl(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace orvelle::commands::table::encoding
