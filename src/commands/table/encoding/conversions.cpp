#include "commands/table/encoding/conversions.hpp"

#include <cerrno>
#include <cstring>

#include "lib/atomic_file.hpp"
#include "lib/os_error.hpp"
#include "lib/input_file.hpp"
#include "commands/table/encoding/decode.hpp"
#include "commands/table/encoding/detect.hpp"
#include "commands/table/io/json_scan.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::encoding {

Result<std::string> converted_name(const std::filesystem::path& input, std::uint64_t milliseconds) {
  std::string stem = input.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return fail("Invalid input filename");
  std::string ext = input.extension().string();
  ext = ext.empty() ? "csv" : ext.substr(1);
  return fitted_file_name(stem, "_" + std::to_string(milliseconds) + "." + ext);
}

Result<json> convert_to_utf8(const std::filesystem::path& input, const std::filesystem::path& output_dir) {
  auto detected = detect_file_encoding(input);
  if (!detected) return fail("Failed to detect encoding: " + detected.error());
  log::info(encoding_target, "[convert_file_to_utf8] Converting file: {} from {} to UTF-8", input.string(), *detected);
  if (auto readable = InputFile::open(input); !readable) return fail("Failed to open file: " + readable.error());
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ms = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  auto name = converted_name(input, static_cast<std::uint64_t>(ms));
  if (!name) return fail(name.error());
  std::error_code ec;
  std::filesystem::create_directories(output_dir, ec);
  if (ec) return fail("Failed to create output directory: " + ec.message());
  auto output = output_dir / *name;
  if (auto s = convert_file(input, output, *detected); !s) return fail(s.error());
  log::info(encoding_target, "[convert_file_to_utf8] Successfully converted to: {}", output.string());
  json out = json::object();
  out["original_path"] = input.string();
  out["converted_path"] = output.string();
  out["original_encoding"] = *detected;
  return out;
}

Result<json> json_to_jsonl(const std::filesystem::path& input, const std::filesystem::path& output) {
  Stopwatch start;
  auto in = InputFile::open(input);
  if (!in) return fail("Failed to open JSON file: " + in.error());
  // The array is checked whole first (a truncated or non-array file fails before anything is written).
  auto rows = io::count_json_array(input);
  if (!rows) return fail("Failed to read JSON file: " + rows.error());
  auto alias = engine::TempFile::link(input, "input.json");
  if (!alias) return fail("Failed to read JSON file: " + alias.error());
  auto session = engine::Session::open();
  if (!session) return fail("Failed to read JSON file: " + session.error());
  // One thread reads the array in order with a quarter of the memory, and faster than several.
  if (auto s = session->con.exec("SET threads = 1"); !s) return fail("Failed to read JSON file: " + s.error());
  std::string source = read_json_expression(alias->path(), false, 100);
  if (auto s = session->con.exec("CREATE VIEW data AS SELECT * FROM " + source); !s)
    return fail("Failed to read JSON file: " + s.error());
  log::info(io_target, "[convert_json_to_jsonl] JSON read in {:.2f}ms - {} rows", start.ms(), *rows);
  Stopwatch write;
  // Written beside the target and renamed over it when complete: an output that is the input itself is
  // replaced in one step after the whole input was read, and a failure leaves the old file.
  auto out = AtomicFile::create(output);
  if (!out) return fail("Failed to create output file: " + out.error());
  // The engine's JSON writer: one object per line, keys in column order, never compressed.
  if (auto s = session->con.exec("COPY data TO " + engine::quote_literal(out->temp_path().string()) +
                                 " (FORMAT JSON, COMPRESSION 'none', USE_TMP_FILE false)");
      !s)
    return fail("Failed to write JSONL file: " + s.error());
  if (in->changed()) return fail("Failed to read JSON file: the file changed while it was being read");
  if (auto s = out->commit(); !s) return fail("Failed to write JSONL file: " + s.error());
  log::info(io_target, "[convert_json_to_jsonl] JSONL written in {:.2f}ms", write.ms());
  log::info(io_target, "[convert_json_to_jsonl] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

}  // namespace orvelle::commands::table::encoding
