#include "commands/table/analytics/execute_sql.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/table/analytics/csv_writer.hpp"
#include "commands/table/analytics/sql_functions.hpp"
#include "commands/table/errors/classify.hpp"
#include "engine/sandbox.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::analytics {
namespace {

// A CSV read error surfaces when the query scans "data"; those keep the CSV hints.
bool is_csv_read_error(std::string_view message) {
  return message.find("CSV Error") != std::string_view::npos || message.find("sniff") != std::string_view::npos ||
         message.find("CSV file") != std::string_view::npos;
}

// "query_result_<seconds>.csv", or with "_2", "_3", ... when a file of that second exists already.
Result<std::pair<std::filesystem::path, int>> create_result_file(const std::filesystem::path& dir) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (int n = 1; n < 10000; ++n) {
    std::string name = "query_result_" + std::to_string(seconds) + (n > 1 ? "_" + std::to_string(n) : "") + ".csv";
    auto path = dir / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return std::make_pair(path, fd);
    if (errno != EEXIST) return fail("Failed to create CSV file: " + std::string(std::strerror(errno)));
  }
  return fail("Failed to create CSV file: too many results in one second");
}

}  // namespace

Result<json> run_sql(const SqlRequest& r) {
  Stopwatch start;
  auto session = engine::Session::open();
  if (!session) return fail("SQL error: " + session.error());
  engine::Connection* con = &session->con;

  // Register the table as "data": a view over the file, or over the sent text in a private temp file.
  Stopwatch read;
  std::optional<engine::TempFile> source;
  std::string origin_path;
  if (r.csv_data) {
    log::info(analytics_target, "[execute_sql] Reading from CSV data - size: {} bytes", r.csv_data->size());
    auto file = engine::TempFile::create(*r.csv_data, "data.csv");
    if (!file) return fail("CSV parsing failed: " + errors::describe_csv_text_error(file.error()));
    source.emplace(std::move(*file));
  } else {
    log::info(analytics_target, "[execute_sql] Reading from file: {}", *r.input_path);
    origin_path = *r.input_path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*r.input_path, ec))
      return fail(errors::describe_csv_file_error(
          os_error_text(ENOENT) + ": " + *r.input_path, *r.input_path));
    auto link = engine::TempFile::link(*r.input_path, "data.csv");
    if (!link) return fail(errors::describe_csv_file_error(link.error(), *r.input_path));
    source.emplace(std::move(*link));
  }
  auto csv_failure = [&](const std::string& engine_message) {
    std::string explained = explain_csv_failure(engine_message, source->path());
    if (r.csv_data)
      return fail("CSV parsing failed: " + errors::describe_csv_text_error(errors::adapt_engine_message(explained)));
    return fail(errors::describe_csv_file_error(errors::adapt_csv_file_message(explained), origin_path));
  };
  if (auto s = con->exec("CREATE VIEW data AS SELECT * FROM " + read_csv_expression(source->path(), 1000)); !s)
    return csv_failure(s.error());
  log::info(analytics_target, "[execute_sql] CSV read latency: {:.2f}ms", read.ms());

  if (auto s = register_sql_functions(*con); !s) return fail("SQL error: " + s.error());
  if (auto s = engine::lock_down(*con, {source->path()}); !s) return fail("SQL error: " + s.error());

  Stopwatch run;
  auto result = con->run_single_query(r.sql, engine::is_plain_text_type);
  if (!result) {
    if (is_csv_read_error(result.error())) return csv_failure(result.error());
    return fail(errors::describe_sql_error(errors::adapt_engine_message(result.error())));
  }
  std::uint64_t rows = result->row_count();
  log::info(analytics_target, "[execute_sql] SQL execution latency: {:.2f}ms", run.ms());
  log::info(analytics_target, "[execute_sql] Query returned {} rows (max_rows: {})", rows, r.max_rows);

  Stopwatch write;
  json output_path = nullptr;
  std::ostringstream text;
  if (rows > r.max_rows) {
    auto dir = r.data_dir / "query_results";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("Failed to create query_results directory: " + ec.message());
    auto created = create_result_file(dir);
    if (!created) return fail(created.error());
    auto [path, fd] = *created;
    ::close(fd);
    Stopwatch full;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    write_csv(*result, UINT64_MAX, file);
    file.close();
    if (!file) return fail("Failed to write full CSV to file: " + std::string(std::strerror(errno)));
    log::info(analytics_target, "[execute_sql] Full CSV file write latency: {:.2f}ms", full.ms());
    log::info(analytics_target, "[execute_sql] Saved full results ({} rows) to: {}", rows, path.string());
    Stopwatch limited;
    write_csv(*result, r.max_rows, text);
    log::info(analytics_target, "[execute_sql] Limited CSV buffer write latency: {:.2f}ms", limited.ms());
    output_path = path.string();
  } else {
    write_csv(*result, r.max_rows, text);
  }
  std::string csv = text.str();
  if (!is_valid_utf8(csv)) return fail("Failed to convert to string: the result is not valid UTF-8");
  log::info(analytics_target, "[execute_sql] Total CSV write latency: {:.2f}ms", write.ms());
  log::info(analytics_target, "[execute_sql] Blocking task completed in {:.2f}ms - output size: {} bytes, saved to: {}",
            start.ms(), csv.size(), output_path.is_null() ? std::string("N/A") : output_path.get<std::string>());
  json out = json::object();
  out["csvData"] = std::move(csv);
  out["outputPath"] = std::move(output_path);
  return out;
}

}  // namespace orvelle::commands::table::analytics
