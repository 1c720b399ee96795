/*
 * Holds the steps that the table commands share around an engine query. Some functions check a
 * file's kind, readability, extension or header text before the engine sees it; others build the
 * text of a read_csv, read_json or read_parquet call without running it. The caller places that
 * text in a query and hands it to describe for a schema or to page_data for JSON cells grouped by
 * column. Checks and queries report failure as a returned error text.
 */
#include "commands/table/table_common.hpp"

#include "lib/ascii.hpp"
#include "commands/table/errors/classify.hpp"
#include "commands/table/io/cells.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace orvelle::commands::table {

namespace {

// " is a folder, not a file" and so on; empty for a regular file.
std::string_view kind_refusal(mode_t mode) {
  // The phrases begin with a space because callers append them directly to the path.
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return " is a folder, not a file";
  if (S_ISFIFO(mode)) return " is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return " is a device, not a regular file";
  if (S_ISSOCK(mode)) return " is a socket, not a regular file";
  return " is not a regular file";
}

}  // namespace

Status check_readable(const std::filesystem::path& file) {
  // A named pipe would block the open below; anything else that is not a file is refused as well.
  struct stat st {};
  // A failing stat is deliberately not an error at this point: the open below fails too and
  // supplies the system's reason. stat follows symbolic links, so a link to a regular file passes.
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(file.string() + std::string(kind_refusal(st.st_mode)));
  FILE* f = std::fopen(file.c_str(), "rb");
  // Gives the bare reason without the path, unlike require_regular_file, so callers put their own
  // prefix before it.
  if (!f) return fail(os_error_text());
  std::fclose(f);
  return ok_status();
}

Status require_regular_file(const std::filesystem::path& file) {
  struct stat st {};
  // Here a failing stat ends the check, and the path is part of every error text.
  if (::stat(file.c_str(), &st) != 0) return fail(file.string() + ": " + os_error_text());
  if (!S_ISREG(st.st_mode)) return fail(file.string() + std::string(kind_refusal(st.st_mode)));
  // Opening a regular file does not block; it tells whether this user may read it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Descriptor 0 is valid, so only negative values mean failure.
  if (fd < 0) return fail(file.string() + ": " + os_error_text());
  ::close(fd);
  return ok_status();
}

Status check_csv_header_text(std::string_view header) {
  auto nul = header.find('\0');
  if (nul == std::string_view::npos) return ok_status();
  // Text in UTF-16 has a NUL in every other byte of its ASCII letters; that is the reason to give.
  std::size_t nuls = std::count(header.begin(), header.end(), '\0');
  // A byte order mark decides only once a NUL has been found. Without one, at least two NULs
  // making up a third of the bytes are needed: "a,b" in UTF-16 without a mark has 3 NULs in 6
  // bytes, and 9 >= 6. A lone NUL falls through to the column message.
  if (header.starts_with("\xFF\xFE") || header.starts_with("\xFE\xFF") || (nuls >= 2 && nuls * 3 >= header.size()))
    return fail("the file is encoded as UTF-16, not UTF-8: convert it to UTF-8 first");
  std::size_t column = 1;
  bool quoted = false;
  // Counts the separators before the first NUL, skipping commas inside quotes. With a,"b,c",d and
  // the NUL after d, the answer is column 3. A doubled quote flips the flag twice and so changes
  // nothing.
  for (char c : header.substr(0, nul)) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++column;
  }
  return fail("the header's column " + std::to_string(column) + " holds a NUL character, which a column name cannot hold");
}

Result<std::string> lowercase_extension(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  // A name such as ".csv" is refused because its only dot comes first. "a.tar.GZ" gives "gz", and
  // "a." gives an empty extension without an error.
  if (dot == std::string::npos || dot == 0 || !is_valid_utf8(name)) return fail("Invalid file extension");
  return ascii_lower(std::string_view(name).substr(dot + 1));
}

bool is_line_too_long_error(std::string_view engine_message) {
  // Relies on the engine's wording; if that text changes, this quietly answers false.
  return engine_message.find("Maximum line size") != std::string_view::npos;
}

std::string read_csv_expression(const std::filesystem::path& file, std::uint64_t sample, CsvLines lines,
                                std::uint64_t skip) {
  // The dialect is fixed, so only column types are inferred, from the sample and among the four
  // candidates; a date therefore stays text. The expression has to end with its closing
  // parenthesis, because keep_written_numbers in table_page.cpp inserts another option just before
  // the last character.
  return "read_csv(" + engine::quote_literal(file.string()) +
         ", header = true, delim = ',', quote = '\"', escape = '\"', encoding = 'utf-8', skip = " + std::to_string(skip) +
         ", strict_mode = true, " +
         (lines == CsvLines::long_lines ? "max_line_size = " + std::to_string(io::max_record_bytes) + ", buffer_size = 67108864, " : std::string()) +
         "auto_type_candidates = ['BOOLEAN', 'BIGINT', 'DOUBLE', 'VARCHAR'], "
         "sample_size = " + std::to_string(sample) + ")";
}

std::string read_json_expression(const std::filesystem::path& file, bool lines, std::uint64_t sample,
                                 const std::string& columns) {
  std::string expr = "read_json(" + engine::quote_literal(file.string()) + ", format = " +
                     (lines ? "'newline_delimited'" : "'array'") + ", sample_size = " + std::to_string(sample);
  // Without columns the engine infers the schema from the sample. The text goes in unquoted, so it
  // must already be valid SQL.
  if (!columns.empty()) expr += ", columns = " + columns;
  return expr + ")";
}

std::string read_parquet_expression(const std::filesystem::path& file) {
  return "read_parquet(" + engine::quote_literal(file.string()) + ")";
}

Result<Schema> describe(engine::Connection& con, const std::string& read_expression) {
  auto r = con.query("DESCRIBE SELECT * FROM " + read_expression);
  if (!r) return fail(r.error());
  Schema schema;
  // DESCRIBE gives one row per column, with the name first and the type second. A null becomes an
  // empty string instead of being skipped, which keeps names[i] and types[i] paired.
  for (auto& name : r->text_column(0)) schema.names.push_back(name.value_or(""));
  for (auto& type : r->text_column(1)) schema.types.push_back(type.value_or(""));
  return schema;
}

std::string explain_csv_failure(const std::string& engine_message, const std::filesystem::path& file,
                                std::uint64_t first_line) {
  // Other failures, and those where no problem is found, keep the engine's own message. first_line
  // relates a cut-out file to its source: a page starting at offset 200 passes 201.
  if (engine_message.find("sniffing") != std::string::npos)
    if (auto problem = io::find_csv_problem(file, first_line)) return *problem;
  return engine_message;
}

std::string select_list(const std::vector<std::string>& names) {
  // Pairs with page_data, which fills an empty name list from the columns that "*" returned.
  if (names.empty()) return "*";
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + engine::quote_identifier(n);
  return out;
}

Result<json> page_data(engine::Connection& con, const std::string& query, std::vector<std::string>& names) {
  auto result = con.query(query);
  if (!result) return fail(result.error());
  // Given names label the columns by position, so they must follow the query's order. Empty ones
  // are filled from this first result, before the casts below can change the column names.
  if (names.empty())
    for (std::size_t c = 0; c < result->column_count(); ++c) names.push_back(result->column_name(c));
  // Types without a JSON form of their own (dates, decimals, lists, ...) are read again as the engine's text.
  std::string casts;
  bool all_native = true;
  for (std::size_t c = 0; c < result->column_count(); ++c) {
    bool native = engine::is_native_json_type(result->column_type(c));
    all_native = all_native && native;
    // "#2" means the second column by position, so duplicate or unusual names do no harm. A BIGINT
    // and a DATE give "#1, TRY_CAST(#2 AS VARCHAR)"; a value that cannot be cast becomes NULL
    // instead of failing the query.
    std::string ref = "#" + std::to_string(c + 1);
    casts += (c ? ", " : "") + (native ? ref : "TRY_CAST(" + ref + " AS VARCHAR)");
  }
  if (!all_native) {
    // Runs the query a second time, so it must be one that can be repeated. The line break keeps a
    // trailing "--" comment in it from swallowing the parenthesis.
    result = con.query("SELECT " + casts + " FROM (" + query + "\n)");
    if (!result) return fail(result.error());
  }
  // With fewer names than columns the extra columns are dropped; surplus names get no entry.
  std::size_t columns = std::min(result->column_count(), names.size());
  std::vector<json> cells(columns, json::array());
  std::vector<duckdb_type> types(columns);
  // Read after the possible second run, so that cast columns are decoded as text and not as their
  // first type.
  for (std::size_t c = 0; c < columns; ++c) types[c] = result->column_type(c);
  result->for_each_chunk([&](duckdb_data_chunk chunk, std::uint64_t) {
    idx_t rows = duckdb_data_chunk_get_size(chunk);
    for (std::size_t c = 0; c < columns; ++c)
      io::append_cells(cells[c], duckdb_data_chunk_get_vector(chunk, c), types[c], rows);
  });
  // Insertion-ordered: a name given twice keeps its first place and the later column's values.
  json data = json::object();
  for (std::size_t c = 0; c < columns; ++c) data[names[c]] = std::move(cells[c]);
  return data;
}

}  // namespace orvelle::commands::table
