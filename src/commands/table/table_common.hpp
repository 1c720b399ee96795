#pragma once
// Small pieces every table command shares: log targets, timing, file kinds and engine read expressions.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/duckdb.hpp"
#include "lib/result.hpp"

namespace orvelle::commands::table {

using json = nlohmann::ordered_json;

inline constexpr std::string_view io_target = "orvelle_lib::commands::table::io";
inline constexpr std::string_view analytics_target = "orvelle_lib::commands::table::analytics";
inline constexpr std::string_view encoding_target = "orvelle_lib::commands::table::encoding";

inline constexpr const char* excel_refusal = "Excel file reading not yet supported. Please convert to CSV first.";

class Stopwatch {
 public:
  Stopwatch() = default;
  // A stopwatch started `elapsed_ms` ago (work continued in another process keeps the command's clock).
  explicit Stopwatch(double elapsed_ms)
      : start_(std::chrono::steady_clock::now() -
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(elapsed_ms))) {}
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Whether `file` can be opened for reading; the operating system's reason when not.
Status check_readable(const std::filesystem::path& file);

// Refuses, before anything opens it, whatever is not a readable regular file (links followed): a named
// pipe blocks the open or the read forever, a device such as /dev/zero never ends, a folder is no
// table. The text names the file and the reason, e.g. "/home/me/x.csv is a folder, not a file" or
// "/home/me/x.csv: No such file or directory (os error 2)".
Status require_regular_file(const std::filesystem::path& file);

// A CSV header line holding a NUL character is refused, by the metadata and the page read alike: the
// engine's interface ends names at a NUL, so the same column would get two names. The text names the
// column: "the header's column 2 holds a NUL character, which a column name cannot hold". A header
// written in UTF-16 (a NUL in every other byte) is refused as such.
Status check_csv_header_text(std::string_view header);

// The lower-cased text after the last "." of the file name; "Invalid file extension" when there is none.
Result<std::string> lowercase_extension(const std::filesystem::path& path);

// How long a CSV line the reader takes: the engine's own limit (about 2 MB) reads a whole file fastest;
// lines up to 32 MiB take larger buffers, which cost a full scan about a third more.
enum class CsvLines { engine_limit, long_lines };

// The engine's text when a line is longer than the reader was set up for.
bool is_line_too_long_error(std::string_view engine_message);

// read_csv(...) over `file` with the fixed reading settings and `sample` rows for type inference. Columns
// are inferred as booleans, integers, floats or text; dates and times stay text until a query casts them.
// `skip`: blank lines before the header, which the reader would otherwise take for the header.
std::string read_csv_expression(const std::filesystem::path& file, std::uint64_t sample,
                                CsvLines lines = CsvLines::long_lines, std::uint64_t skip = 0);
std::string read_json_expression(const std::filesystem::path& file, bool lines, std::uint64_t sample,
                                 const std::string& columns = "");
std::string read_parquet_expression(const std::filesystem::path& file);

struct Schema {
  std::vector<std::string> names;
  std::vector<std::string> types;  // the engine's type names
};
// The names and types a read expression produces.
Result<Schema> describe(engine::Connection& con, const std::string& read_expression);

// Runs `query` and answers its rows as JSON: one array per column (native types as themselves, others as
// the engine's text), keyed in the order of `names`. Fewer result columns than names fill the first ones;
// empty `names` are filled with the result's column names.
Result<json> page_data(engine::Connection& con, const std::string& query, std::vector<std::string>& names);

// The engine's message, made specific when its dialect detection gave up on `file`: the first record
// that breaks the CSV form is named instead (lines counted from `first_line`).
std::string explain_csv_failure(const std::string& engine_message, const std::filesystem::path& file,
                                std::uint64_t first_line = 1);

// SELECT of the named columns, in order; all columns when `names` is empty.
std::string select_list(const std::vector<std::string>& names);

}  // namespace orvelle::commands::table
