#include "commands/table/table_jobs.hpp"

#include <algorithm>

#include "commands/table/analytics/execute_sql.hpp"
#include "commands/table/encoding/conversions.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/file_metadata.hpp"
#include "commands/table/io/json_scan.hpp"
#include "commands/table/io/split_save_join.hpp"
#include "commands/table/io/table_page.hpp"
#include "engine/limits.hpp"
#include "engine/temp_file.hpp"

namespace orvelle::commands::table {
namespace {

template <class T>
std::optional<T> optional(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

// The opening failure text of a page read of a table file; empty for names not read as tables, which
// fail on their extension instead.
std::string_view page_open_failure(const std::filesystem::path& file) {
  auto ext = lowercase_extension(file);
  if (!ext) return "";
  if (*ext == "csv") return "Failed to read CSV metadata: ";
  if (*ext == "parquet") return "Failed to open Parquet file: ";
  if (*ext == "json" || *ext == "jsonl") return "Failed to open JSON file: ";
  return "";
}

// After a failed page read with named columns: the first name the file does not have, said plainly
// (never as "not found", which the tables view takes for a missing file).
std::optional<std::string> missing_column(const std::filesystem::path& file, const std::vector<std::string>& wanted) {
  auto ext = lowercase_extension(file);
  if (!ext) return std::nullopt;
  std::vector<std::string> names;
  if (*ext == "csv") {
    io::HeaderError herr{};
    auto header = io::csv_header(file, &herr);
    if (!header) return std::nullopt;
    names = *header;
  } else if (*ext == "parquet" || *ext == "json" || *ext == "jsonl") {
    auto session = engine::Session::reader();
    if (!session) return std::nullopt;
    Result<Schema> schema = fail("");
    if (*ext == "parquet") {
      auto alias = engine::TempFile::link(file, "input.parquet");
      if (!alias) return std::nullopt;
      schema = describe(session->con, read_parquet_expression(alias->path()));
    } else {
      schema = io::json_schema(session->con, file, *ext == "jsonl");
    }
    if (!schema) return std::nullopt;
    names = schema->names;
  } else {
    return std::nullopt;
  }
  for (const auto& w : wanted) {
    if (std::find(names.begin(), names.end(), w) != names.end()) continue;
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    return "[" + file.filename().string() + "] The file has no column named '" + w + "'. Its columns are: " + list + ".";
  }
  return std::nullopt;
}

Result<json> table_data(const json& args) {
  io::PageRequest request{args.at("filepath").get<std::string>(), args.at("page").get<std::uint64_t>(),
                          args.at("pageSize").get<std::uint64_t>(), optional<std::uint64_t>(args, "totalRows"),
                          optional<std::vector<std::string>>(args, "columnNames")};
  // Only regular files are read: a named pipe would hang the command, a device would never end.
  if (auto prefix = page_open_failure(request.file); !prefix.empty())
    if (auto regular = require_regular_file(request.file); !regular) return fail(std::string(prefix) + regular.error());
  // Names read from the header follow the metadata's rule for a header holding a NUL.
  if (!request.column_names && page_open_failure(request.file) == "Failed to read CSV metadata: ") {
    auto head = io::slice_csv_records(request.file, 0, 0);
    if (head)
      if (auto text = check_csv_header_text(head->header); !text) return fail("Failed to parse CSV metadata: " + text.error());
  }
  auto page = io::table_page(request);
  if (!page && request.column_names)
    if (auto missing = missing_column(request.file, *request.column_names)) return fail(*missing);
  return page;
}

Result<json> sql(const json& args) {
  analytics::SqlRequest request;
  request.csv_data = optional<std::string>(args, "csvData");
  request.input_path = optional<std::string>(args, "inputPath");
  request.sql = args.at("sql").get<std::string>();
  request.max_rows = args.at("maxRows").get<std::uint64_t>();
  request.data_dir = args.at("dataDir").get<std::string>();
  return analytics::run_sql(request);
}

Result<json> split(const json& args, const Stopwatch& start) {
  io::SplitRequest request;
  request.csv_data = optional<std::string>(args, "csvData");
  request.input_path = optional<std::string>(args, "inputPath");
  request.output_dir = args.at("outputDir").get<std::string>();
  request.num_splits = args.at("numSplits").get<std::uint64_t>();
  return request.csv_data ? io::split_text(request, start) : io::split_file(request, start);
}

}  // namespace

Result<json> run_table_job(const std::string& name, const json& args) {
  Stopwatch start(args.value("elapsedMs", 0.0));
  // The app's engine limits travel with the work, so a worker process answers to the same setting.
  if (auto limits = args.find("engineLimits"); limits != args.end() && limits->is_object())
    engine::set_limits({limits->value("memoryBytes", std::uint64_t{1} << 30), limits->value("spillBytes", std::uint64_t{4} << 30),
                        limits->value("threads", 1u)});
  auto text = [&](const char* key) { return args.at(key).get<std::string>(); };
  if (name == "get_file_metadata") return io::file_metadata(text("filePath"), start);
  if (name == "get_table_data") return table_data(args);
  if (name == "execute_sql") return sql(args);
  if (name == "split_table") return split(args, start);
  if (name == "save_table") return io::save_table(text("inputPath"), text("outputPath"));
  if (name == "join_files") return io::join_files(args.at("inputPaths").get<std::vector<std::string>>(), text("outputPath"));
  if (name == "convert_file_to_utf8") return encoding::convert_to_utf8(text("inputPath"), text("outputDir"));
  if (name == "convert_json_to_jsonl") return encoding::json_to_jsonl(text("inputPath"), text("outputPath"));
  return fail("no table work named " + name);
}

}  // namespace orvelle::commands::table
