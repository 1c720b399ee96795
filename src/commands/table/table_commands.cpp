/*
 * Turns the table commands' arguments into work for the engine and its results into replies. A
 * handler takes its typed arguments out of Args, refuses what can be judged without opening a
 * file, and packs the rest into a JSON object. It then awaits run_engine_work with that object
 * under the command's own name, and the Result that comes back becomes the Reply.
 * check_file_encoding differs: it needs no Host and does its small read inside the coroutine. The
 * registration at the end ties command names to handlers and must be given a Host that outlives
 * them.
 */
#include "commands/table/table_commands.hpp"

#include <algorithm>

#include "commands/table/analytics/execute_sql.hpp"
#include "commands/table/encoding/detect.hpp"
#include "commands/table/engine_work.hpp"
#include "commands/table/io/split_save_join.hpp"
#include "commands/table/io/table_page.hpp"
#include "lib/log/logger.hpp"

namespace orvelle::commands::table {
namespace {

using command::Args;
using command::Caller;
using command::Reply;

// Takes the result by value so that a large JSON can be moved into the reply; a failure keeps its
// text unchanged.
Reply reply_of(Result<json> r) { return r ? Reply(std::move(*r)) : Reply(fail(r.error())); }

// Where a NUL character sits in `text` (1-based, in characters), if anywhere. The engine's C interface
// ends texts at a NUL, so a query or a name holding one would silently mean something shorter.
std::optional<std::size_t> nul_position(std::string_view text) {
  auto at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t chars = 0;
  // UTF-8 continuation bytes look like 10xxxxxx, so masking with 0xC0 leaves 0x80 and they are not
  // counted. For the bytes C3 A9 00 the NUL is at byte 2, one character precedes it, and the
  // answer is 2.
  for (std::size_t i = 0; i < at; ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return chars + 1;
}

// Used for the log line of get_table_data only: a value of 5 reads "Some(5)" and an absent one
// "None".
std::string debug_form(const std::optional<std::uint64_t>& v) { return v ? "Some(" + std::to_string(*v) + ")" : "None"; }

std::string debug_form(const std::optional<std::vector<std::string>>& v) {
  if (!v) return "None";
  std::string out = "Some([";
  // Dumping each name as JSON quotes and escapes it, so a name holding a comma or a quote still
  // reads as one entry in the log.
  for (std::size_t i = 0; i < v->size(); ++i) out += (i ? ", " : "") + json((*v)[i]).dump();
  return out + "])";
}

asio::awaitable<Reply> get_file_metadata(Host& host, Args args) {
  auto path = args.required<std::string>("filePath");
  log::info(io_target, "[get_file_metadata] Starting - file: {}", path);
  Stopwatch start;
  // The clock is read while the object is built, so elapsedMs holds only the time spent here
  // before the handoff, not the time of the work itself.
  json work = {{"filePath", path}, {"elapsedMs", start.ms()}};
  auto result = co_await run_engine_work(host, "get_file_metadata", std::move(work));
  // Logged before the result is looked at, so a failed run leaves its duration in the log too.
  log::info(io_target, "[get_file_metadata] Total execution time: {:.2f}ms", start.ms());
  co_return reply_of(std::move(result));
}

asio::awaitable<Reply> get_table_data(Host& host, Args args) {
  // The initialisers follow the field order of PageRequest. page and page_size have the same type,
  // so swapping them would still compile and ask for the wrong rows.
  io::PageRequest request{args.required<std::string>("filepath"), args.required<std::uint64_t>("page"),
                          args.required<std::uint64_t>("pageSize"), args.optional<std::uint64_t>("totalRows"),
                          args.optional<std::vector<std::string>>("columnNames")};
  log::info(io_target, "[get_table_data] Starting - file: {}, page: {}, page_size: {}, total_rows: {}, column_names: {}",
            request.file.string(), request.page, request.page_size, debug_form(request.total_rows),
            debug_form(request.column_names));
  // Only the presence of a NUL matters here. The message gives the name's 1-based place in the
  // list, so index 0 is reported as column name 1.
  if (request.column_names)
    for (std::size_t i = 0; i < request.column_names->size(); ++i)
      if (nul_position((*request.column_names)[i]))
        co_return fail("Invalid column name " + std::to_string(i + 1) + ": a column name cannot contain a NUL character");
  json work = {{"filepath", request.file.string()}, {"page", request.page}, {"pageSize", request.page_size}};
  // Absent options are left out of the object instead of being sent as null. An empty columnNames
  // list is still sent, so it stays distinct from no list.
  if (request.total_rows) work["totalRows"] = *request.total_rows;
  if (request.column_names) work["columnNames"] = *request.column_names;
  co_return reply_of(co_await run_engine_work(host, "get_table_data", std::move(work)));
}

asio::awaitable<Reply> execute_sql(Host& host, Args args) {
  analytics::SqlRequest request;
  request.csv_data = args.optional<std::string>("csvData");
  request.input_path = args.optional<std::string>("inputPath");
  request.sql = args.required<std::string>("sql");
  // The default applies only when maxRows is absent; an explicit 0 is passed on as 0.
  request.max_rows = args.optional<std::uint64_t>("maxRows").value_or(100);
  // One source is enough and two are not refused: both are then sent on, while the log line names
  // csv_data.
  if (!request.csv_data && !request.input_path) co_return fail("Either csv_data or input_path must be provided");
  if (auto at = nul_position(request.sql))
    co_return fail("SQL error: the query contains a NUL character at position " + std::to_string(*at) +
                   "; remove it and run the query again.");
  Stopwatch start;
  log::info(analytics_target, "[execute_sql] Starting - input: {}, SQL: {}", request.csv_data ? "csv_data" : "file_path",
            request.sql);
  // dataDir comes from the host's configuration, not from the caller's arguments.
  json work = {{"sql", request.sql}, {"maxRows", request.max_rows}, {"dataDir", host.config().data_dir.string()}};
  if (request.csv_data) work["csvData"] = *request.csv_data;
  if (request.input_path) work["inputPath"] = *request.input_path;
  auto result = co_await run_engine_work(host, "execute_sql", std::move(work));
  // Must come before the executionTime assignment, because a failed result holds no JSON to write
  // into.
  if (!result) co_return fail(result.error());
  // Read once, so the reply and the log show the same figure. It covers the whole wait for the
  // work, not just the query.
  double elapsed = start.ms();
  (*result)["executionTime"] = elapsed;
  log::info(analytics_target, "[execute_sql] Total execution time: {:.2f}ms", elapsed);
  co_return std::move(*result);
}

asio::awaitable<Reply> split_table(Host& host, Args args) {
  io::SplitRequest request;
  request.csv_data = args.optional<std::string>("csvData");
  request.input_path = args.optional<std::string>("inputPath");
  request.output_dir = args.required<std::string>("outputDir");
  request.num_splits = args.required<std::uint64_t>("numSplits");
  if (!request.csv_data && !request.input_path) co_return fail("Either csv_data or input_path must be provided");
  Stopwatch start;
  log::info(io_target, "[split_table] Starting - input: {}, splits: {}", request.csv_data ? "csv_data" : "file_path",
            request.num_splits);
  // Refuses 0 as well as 1. It stands after the starting log line, so a refused request is still
  // visible in the log.
  if (request.num_splits < 2) co_return fail("Number of splits must be at least 2");
  // As in get_file_metadata, elapsedMs is the time used before the handoff.
  json work = {{"outputDir", request.output_dir.string()}, {"numSplits", request.num_splits}, {"elapsedMs", start.ms()}};
  if (request.csv_data) work["csvData"] = *request.csv_data;
  if (request.input_path) work["inputPath"] = *request.input_path;
  auto result = co_await run_engine_work(host, "split_table", std::move(work));
  log::info(io_target, "[split_table] Total execution time: {:.2f}ms", start.ms());
  co_return reply_of(std::move(result));
}

asio::awaitable<Reply> save_table(Host& host, Args args) {
  auto input = args.required<std::string>("inputPath");
  auto output = args.required<std::string>("outputPath");
  log::info(io_target, "[save_table] Starting - input: {}, output: {}", input, output);
  Stopwatch start;
  // Neither path is checked here, so trouble with them can reach the caller only as the error of
  // the work's result.
  json work = {{"inputPath", input}, {"outputPath", output}};
  auto result = co_await run_engine_work(host, "save_table", std::move(work));
  log::info(io_target, "[save_table] Total execution time: {:.2f}ms", start.ms());
  co_return reply_of(std::move(result));
}

asio::awaitable<Reply> join_files(Host& host, Args args) {
  auto inputs = args.required<std::vector<std::string>>("inputPaths");
  auto output = args.required<std::string>("outputPath");
  // An empty list and a single file get separate messages, and both return before anything is
  // logged or handed over.
  if (inputs.empty()) co_return fail("No input files provided");
  if (inputs.size() == 1) co_return fail("At least 2 files are required to join");
  log::info(io_target, "[join_files] Starting - {} input files, output: {}", inputs.size(), output);
  Stopwatch start;
  json work = {{"inputPaths", inputs}, {"outputPath", output}};
  auto result = co_await run_engine_work(host, "join_files", std::move(work));
  // Logged on success only, because the line states that the files were joined; the error text
  // still goes out through reply_of.
  if (result)
    log::info(io_target, "[join_files] Total execution time: {:.2f}ms - joined {} files into {}", start.ms(), inputs.size(),
              output);
  co_return reply_of(std::move(result));
}

asio::awaitable<Reply> check_file_encoding(Args args) {
  auto path = args.required<std::string>("filePath");
  // A named pipe would hold this task, and one of the few threads that serve every command, forever.
  if (auto readable = check_readable(path); !readable) co_return fail("Failed to detect encoding: " + readable.error());
  auto detected = encoding::detect_file_encoding(path);  // one small read, in the task itself
  if (!detected) co_return fail("Failed to detect encoding: " + detected.error());
  // An exact comparison with the detector's label, so any other spelling or encoding name gives
  // false.
  bool is_utf8 = *detected == "UTF-8";
  log::info(encoding_target, "[check_file_encoding] File: {}, Encoding: {}, Is UTF-8: {}", path, *detected, is_utf8);
  json out = json::object();
  out["encoding"] = *detected;
  out["is_utf8"] = is_utf8;
  co_return out;
}

asio::awaitable<Reply> convert_file_to_utf8(Host& host, Args args) {
  auto input = args.required<std::string>("inputPath");
  auto output_dir = args.required<std::string>("outputDir");
  // Sends a folder for the output, where convert_json_to_jsonl sends an output path.
  json work = {{"inputPath", input}, {"outputDir", output_dir}};
  co_return reply_of(co_await run_engine_work(host, "convert_file_to_utf8", std::move(work)));
}

asio::awaitable<Reply> convert_json_to_jsonl(Host& host, Args args) {
  auto input = args.required<std::string>("inputPath");
  auto output = args.required<std::string>("outputPath");
  log::info(io_target, "[convert_json_to_jsonl] Starting - input: {}, output: {}", input, output);
  Stopwatch start;
  json work = {{"inputPath", input}, {"outputPath", output}};
  auto result = co_await run_engine_work(host, "convert_json_to_jsonl", std::move(work));
  log::info(io_target, "[convert_json_to_jsonl] Total execution time: {:.2f}ms", start.ms());
  co_return reply_of(std::move(result));
}

}  // namespace

// The lambdas hold the Host by reference. They are plain functions that start a handler and return
// its awaitable; Args is moved into a by-value parameter, so the coroutine owns its arguments
// after the lambda has returned. A handler that took Args by reference would be left with a
// dangling one at its first suspension. None of these commands looks at the Caller.
void register_table_commands(Host& host) {
  host.commands().add_async("check_file_encoding", [](Args a, Caller) { return check_file_encoding(std::move(a)); });
  host.commands().add_async("convert_file_to_utf8", [&host](Args a, Caller) { return convert_file_to_utf8(host, std::move(a)); });
  host.commands().add_async("convert_json_to_jsonl", [&host](Args a, Caller) { return convert_json_to_jsonl(host, std::move(a)); });
  host.commands().add_async("split_table", [&host](Args a, Caller) { return split_table(host, std::move(a)); });
  host.commands().add_async("save_table", [&host](Args a, Caller) { return save_table(host, std::move(a)); });
  host.commands().add_async("join_files", [&host](Args a, Caller) { return join_files(host, std::move(a)); });
  host.commands().add_async("get_file_metadata", [&host](Args a, Caller) { return get_file_metadata(host, std::move(a)); });
  host.commands().add_async("get_table_data", [&host](Args a, Caller) { return get_table_data(host, std::move(a)); });
  host.commands().add_async("execute_sql", [&host](Args a, Caller) { return execute_sql(host, std::move(a)); });
}

}  // namespace orvelle::commands::table
