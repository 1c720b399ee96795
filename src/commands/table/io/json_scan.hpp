#pragma once
// Walks the top-level elements of a JSON array file without parsing them, at scanning speed and in
// constant memory, so a page of a huge array is found the way a page of a JSONL file is.
#include <cstdint>
#include <filesystem>

#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/json_array_scan.hpp"
#include "commands/table/table_common.hpp"

namespace orvelle::commands::table::io {

// Whether the JSON text nests arrays and objects at most max_json_depth levels deep; the refusal
// reads "values are nested more than 1000 levels deep".
Status check_json_depth(std::string_view json_text);

Result<std::uint64_t> count_json_array(const std::filesystem::path& file);

// Elements [skip, skip + count) written one per line (line-delimited JSON) in `records`.
Result<RecordSlice> slice_json_array(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count);

// Both from one pass: all elements counted, and elements [skip, skip + count) cut out on the way.
struct CountedSlice {
  std::uint64_t total = 0;
  RecordSlice slice;
};
Result<CountedSlice> count_and_slice_json_array(const std::filesystem::path& file, std::uint64_t skip,
                                                std::uint64_t count);

// The names and types of the first 100 objects of a JSONL file (`lines`) or JSON array file.
Result<Schema> json_schema(engine::Connection& con, const std::filesystem::path& file, bool lines);

// The engine numbers the lines of a malformed JSON file from 2; the message with lines counted from 1,
// or, for the elements of an array (`lines` false), as "in record N".
std::string renumber_json_lines(const std::string& message, bool lines);

// A schema as read_json's columns={...} argument, so every page reads the same columns and types.
std::string columns_argument(const Schema& schema);

}  // namespace orvelle::commands::table::io
