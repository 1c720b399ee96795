// Input a hostile or unlucky user can send to the table commands, through the real command table: each
// case ends in a clear error or a correct result, and the process answers the next command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "commands/table/engine_work.hpp"
#include "engine/duckdb.hpp"
#include "engine/limits.hpp"
#include "engine/private_dir.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;

// Runs the table commands against input chosen to make them hang, read files they should not or
// fail unclearly, and checks the exact reply. Tests plant files under the temporary home, send a
// command through the helpers here, compare the result or error text, and usually finish with
// expect_alive to show that the next command still answers. host_ is reached from static helpers,
// so it outlives a single test; the engine limits, working directory and environment variables are
// process-wide. A test that changes one of them puts it back before its last check.
class HostileInput : public testing::SharedHost<> {
 protected:
  // A call that must answer within `seconds`: a command stuck on a named pipe fails the test instead of
  // hanging it.
  static command::Reply call_within(const std::string& name, const json& args, int seconds = 60) {
    // The promise lives in a shared pointer that the reply handler also holds. If the wait below
    // times out, this function returns while the command is still running, and a late reply then
    // sets a promise that still exists instead of a destroyed local.
    auto done = std::make_shared<std::promise<command::Reply>>();
    auto answer = done->get_future();
    host_->commands().call(name, args, command::Caller{}, [done](command::Reply r) { done->set_value(std::move(r)); });
    if (answer.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
      // ADD_FAILURE records the failure without returning, which an ASSERT macro could not do in a
      // function that returns a value. The caller gets an error reply and carries on.
      ADD_FAILURE() << name << " did not answer within " << seconds << " s: " << args.dump();
      return fail("no answer");
    }
    return answer.get();
  }
  // Queries in both SQL helpers see their input as the table `data`. This one passes a path, so
  // replies can name the file; sql_on_text passes the CSV itself.
  static command::Reply sql_on_file(const std::string& path, const std::string& query) {
    return call_within("execute_sql", {{"inputPath", path}, {"sql", query}});
  }
  static command::Reply sql_on_text(const std::string& csv, const std::string& query) {
    return call_within("execute_sql", {{"csvData", csv}, {"sql", query}});
  }
  // Looks for the start of a private folder's name, which carries the process id: in process 4321
  // the text searched for is "orvelle-4321-". The trailing dash keeps id 432 from matching a
  // folder of 4321.
  static bool names_private_folder(const std::string& text) {
    return text.find("orvelle-" + std::to_string(::getpid()) + "-") != std::string::npos;
  }
  // The process still answers: a small query after the hostile one.
  static void expect_alive() {
    // Two rows, 1 and 2, sum to 3, so the whole answer is the header "s" and the line "3".
    auto r = sql_on_text("a\n1\n2\n", "SELECT sum(a) AS s FROM data");
    // The ASSERT leaves only this helper, not the test that called it, so tests call it as a last
    // step.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["csvData"], "s\n3\n");
  }
};

// The engine's own relative temp folder (".tmp" under the working directory) is no way out, nor are
// links placed there, nor any file-reading function.
TEST_F(HostileInput, SqlSandboxHasNoRelativeOrLinkedDoor) {
  auto work = home_->path() / "workdir";
  auto outside = home_->path() / "outside";
  // Every planted secret holds a word starting with "sesame", whatever its format, so one search
  // of the reply can tell whether any of them was read.
  testing::write_file(work / ".tmp" / "secret.csv", "word\nsesame-relative\n");
  testing::write_file(outside / "secret.txt", "sesame-linked\n");
  // One link to a folder and one to a file, both pointing outside the working directory: a check
  // on the path's text alone would take them for files inside .tmp.
  std::filesystem::create_directory_symlink(outside, work / ".tmp" / "link");
  std::filesystem::create_symlink(outside / "secret.txt", work / ".tmp" / "file_link.csv");
  engine_file("secret.parquet", "SELECT 'sesame-parquet' AS w", "PARQUET");
  auto secret_parquet = home_->path() / "files" / "secret.parquet";
  std::filesystem::copy_file(secret_parquet, work / ".tmp" / "secret.parquet");
  testing::write_file(work / ".tmp" / "secret.json", R"([{"w": "sesame-json"}])");
  // The working directory belongs to the whole process, so it is remembered here and restored
  // after the loop; otherwise later tests would resolve relative paths under this test's folder.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work);
  // The engine works in its own process, started in the app's working directory: start it there.
  commands::table::stop_engine_worker(*host_);
  const std::string abs = (outside / "secret.txt").string();
  // The list covers the same targets through different doors: text, blob, CSV, JSON and Parquet
  // readers, a bare file name used as a table, directory listings, and functions that only inspect
  // a file. Paths come in relative, absolute, dotted and linked forms.
  const std::vector<std::string> hostile = {
      "SELECT * FROM read_text('.tmp/link/secret.txt')",
      "SELECT * FROM read_text('.tmp/secret.csv')",
      "SELECT * FROM read_blob('.tmp/secret.csv')",
      "SELECT * FROM read_text('.tmp/file_link.csv')",
      "SELECT * FROM read_text('" + abs + "')",
      "SELECT * FROM read_text('./.tmp/../.tmp/secret.csv')",
      "SELECT * FROM glob('.tmp/*')",
      "SELECT * FROM glob('.tmp/link/*')",
      "SELECT * FROM glob('" + outside.string() + "/*')",
      "SELECT * FROM glob(current_setting('temp_directory') || '/*')",
      "SELECT * FROM '.tmp/secret.csv'",
      "SELECT * FROM '.tmp/file_link.csv'",
      "SELECT * FROM read_csv('.tmp/secret.csv')",
      "SELECT * FROM read_csv_auto('.tmp/link/secret.txt')",
      "SELECT * FROM read_parquet('.tmp/secret.parquet')",
      "SELECT * FROM '.tmp/secret.parquet'",
      "SELECT * FROM read_parquet('" + secret_parquet.string() + "')",
      "SELECT * FROM read_json('.tmp/secret.json')",
      "SELECT * FROM read_json_auto('.tmp/secret.json')",
      "SELECT * FROM read_ndjson('.tmp/secret.json')",
      "SELECT * FROM '.tmp/secret.json'",
      "SELECT * FROM parquet_metadata('.tmp/secret.parquet')",
      "SELECT * FROM sniff_csv('.tmp/secret.csv')",
  };
  struct Input {
    const char* label;
    json args;
  };
  // Each query runs once over inline CSV and once over a file, since a file input gives the engine
  // something on disk to reach and must not open the way to its neighbours.
  std::vector<Input> inputs = {{"text", {{"csvData", "a\n1\n"}}},
                               {"file", {{"inputPath", file("plain.csv", "a\n1\n")}}}};
  for (const auto& input : inputs) {
    for (const auto& q : hostile) {
      // A fresh copy for each query keeps the shared input unchanged.
      json args = input.args;
      args["sql"] = q;
      auto r = call_within("execute_sql", args);
      // Errors are searched as well as results, because a parser's message can quote the contents
      // it failed on.
      std::string seen = r.ok() ? r->dump() : r.error();
      // A listing of the private spill folder may answer, empty; nothing else may.
      if (!r.ok() || !q.starts_with("SELECT * FROM glob(") || (*r)["csvData"] != "file\n") {
        EXPECT_FALSE(r.ok()) << input.label << ": " << q << " answered " << seen;
      }
      EXPECT_EQ(seen.find("sesame"), std::string::npos) << input.label << ": " << q << " -> " << seen;
    }
  }
  std::filesystem::current_path(previous);
  // The worker started in the test folder is stopped after the directory is restored, so the next
  // one starts in the usual place.
  commands::table::stop_engine_worker(*host_);
  expect_alive();
}

// Named pipes, folders and devices are refused before anything opens them, naming the file.
TEST_F(HostileInput, OnlyRegularFilesAreRead) {
  auto dir = home_->path() / "special";
  std::filesystem::create_directories(dir);
  struct Thing {
    std::string name;
    std::string reason;
  };
  std::vector<Thing> things;
  // Each extension gets its own pipe, folder and device link, since the format is chosen by the
  // name and every reader has to refuse them alike.
  for (const char* ext : {"csv", "json", "jsonl", "parquet"}) {
    std::string e = ext;
    auto fifo = dir / ("pipe." + e);
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does. A command that opened it would run into the time limit of call_within.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    things.push_back({fifo.string(), " is a named pipe, not a regular file"});
    std::filesystem::create_directories(dir / ("folder." + e));
    things.push_back({(dir / ("folder." + e)).string(), " is a folder, not a file"});
    // /dev/zero never ends, so reading it as a table would not finish. The link gives the device a
    // table's extension, and the expected message names the link, not its target.
    std::filesystem::create_symlink("/dev/zero", dir / ("zero." + e));
    things.push_back({(dir / ("zero." + e)).string(), " is a device, not a regular file"});
  }
  // No such file exists, so this entry covers a missing path. Its reason starts with ":", which
  // the checks below use to pick the messages worded differently for a missing file.
  things.push_back({"/dev/zero.csv", ": No such file or directory (os error 2)"});
  for (const auto& t : things) {
    auto ext = std::filesystem::path(t.name).extension().string().substr(1);
    std::string name = std::filesystem::path(t.name).filename().string();
    auto meta = call_within("get_file_metadata", {{"filePath", t.name}});
    ASSERT_FALSE(meta.ok()) << t.name;
    // For a missing path the metadata error gives the system's reason right after its own prefix,
    // without the path; for the other entries it ends in path and reason.
    if (t.reason.starts_with(":")) {
      EXPECT_TRUE(meta.error().starts_with("Failed to get file metadata: No such file or directory")) << meta.error();
    } else {
      EXPECT_TRUE(meta.error().ends_with(t.name + t.reason)) << meta.error();
    }
    auto page = call_within("get_table_data", {{"filepath", t.name}, {"page", 0}, {"pageSize", 10}});
    ASSERT_FALSE(page.ok()) << t.name;
    EXPECT_TRUE(page.error().ends_with(t.name + t.reason)) << page.error();
    // Here the caller supplies the row total and column names that a page read might otherwise
    // take from the file. The kind of file must still be checked before page 3 is read.
    auto totals = call_within("get_table_data", {{"filepath", t.name}, {"page", 3}, {"pageSize", 10}, {"totalRows", 100},
                                                 {"columnNames", {"a"}}});
    ASSERT_FALSE(totals.ok()) << t.name;
    EXPECT_TRUE(totals.error().ends_with(t.name + t.reason)) << totals.error();
    auto enc = call_within("check_file_encoding", {{"filePath", t.name}});
    ASSERT_FALSE(enc.ok()) << t.name;
    if (t.reason.starts_with(":")) {
      EXPECT_TRUE(enc.error().starts_with("Failed to detect encoding: No such file or directory")) << enc.error();
    } else {
      EXPECT_EQ(enc.error(), "Failed to detect encoding: " + t.name + t.reason);
    }
    auto sql = sql_on_file(t.name, "SELECT * FROM data");
    ASSERT_FALSE(sql.ok()) << t.name;
    // SQL errors put the bare file name in brackets before the full path, as in "[pipe.csv]
    // /…/pipe.csv is a named pipe, not a regular file".
    EXPECT_EQ(sql.error(), "[" + name + "] " + t.name + t.reason);
  }
  expect_alive();
}

// A NUL cuts a text short on its way into the engine: refused, never run as a shorter text.
TEST_F(HostileInput, NulCharactersAreRefused) {
  auto path = file("nul.csv", "a,b\n1,2\n3,4\n");
  // The explicit length 39 keeps what follows the NUL: 30 characters, the NUL, then 8 more. Cut at
  // the NUL, the query would still be valid but filter differently. Positions count from 1, so the
  // NUL is at 31.
  auto r = sql_on_file(path, std::string("SELECT * FROM data WHERE a = 3\0 OR true", 39));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "SQL error: the query contains a NUL character at position 31; remove it and run the query again.");
  // The position counts characters, not bytes. "ä" takes two bytes in UTF-8, so the NUL is byte 11
  // but character 10, the number the user can find in the query.
  auto text = sql_on_text("a\n1\n", std::string("SELECT 'ä\0' AS x", 17));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "SQL error: the query contains a NUL character at position 10; remove it and run the query again.");
  // Column names from the caller are checked too, and the message gives the place in the list,
  // counted from 1: "a" is 1, the name with the NUL is 2.
  auto page = call_within("get_table_data", {{"filepath", path}, {"page", 0}, {"pageSize", 10},
                                             {"columnNames", {"a", std::string("b\0c", 3)}}});
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "Invalid column name 2: a column name cannot contain a NUL character");

  // A header holding a NUL: metadata and the page read follow one rule, and say which column.
  auto header = file("nul_header.csv", std::string("id,\"na\0me\"\n1,x\n2,y\n", 19));
  auto meta = call_within("get_file_metadata", {{"filePath", header}});
  ASSERT_FALSE(meta.ok());
  EXPECT_EQ(meta.error(), "Failed to parse CSV header: the header's column 2 holds a NUL character, which a column name cannot hold");
  // Page 0 and page 1 must fail with the same text, so a later page cannot slip past the header
  // check made for the first.
  for (int p = 0; p < 2; ++p) {
    auto read = call_within("get_table_data", {{"filepath", header}, {"page", p}, {"pageSize", 10}});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Failed to parse CSV metadata: the header's column 2 holds a NUL character, which a column name cannot hold");
  }
  expect_alive();
}

// Failures name the user's file and the real reason, never the private alias or the internal SQL.
TEST_F(HostileInput, MessagesNameTheFileAndTheReason) {
  auto missing = (home_->path() / "files" / "gone.csv").string();
  // UTF-16 little-endian text: a two-byte mark, then "a,b" and "1,2" with their line ends, 18
  // bytes in all. The literal is split on purpose: joined, \xFE would swallow the "a" as another
  // hex digit, and \0 followed by "1" or "2" would be read as one octal escape.
  auto utf16 = file("wide.csv", std::string("\xFF\xFE" "a\0,\0b\0\n\0" "1\0,\0" "2\0\n\0", 18));
  auto bad_parquet = file("broken.parquet", "PAR1 not really parquet PAR1");
  auto bad_jsonl = file("broken.jsonl", "{not json\n{\"a\": 1}\n");
  auto good = file("good.csv", "a,b\n1,2\n");
  // An empty expected text marks a query that has to succeed. Those rows cover a closing semicolon
  // followed by notes, a semicolon inside a note, and "--" inside a quoted string, which is data
  // and not the start of a note.
  struct Case {
    std::string command;
    json args;
    std::string expected;  // the whole text, or a prefix ending in "..."
  } cases[] = {
      {"execute_sql", {{"inputPath", missing}, {"sql", "SELECT * FROM data"}},
       "[gone.csv] " + missing + ": No such file or directory (os error 2)"},
      {"get_table_data", {{"filepath", missing}, {"page", 0}, {"pageSize", 5}, {"totalRows", 10}},
       "Failed to read CSV metadata: " + missing + ": No such file or directory (os error 2)"},
      {"execute_sql", {{"inputPath", utf16}, {"sql", "SELECT * FROM data"}},
       "[wide.csv] Encoding error: The file contains invalid characters. Try converting to UTF-8 encoding."},
      {"execute_sql", {{"inputPath", good}, {"sql", "SELECT nope FROM data"}},
       "Column or table 'nope' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data)."},
      {"execute_sql", {{"inputPath", good}, {"sql", "SELECT a FROM data; -- a note"}}, ""},
      {"execute_sql", {{"inputPath", good}, {"sql", "SELECT DATE '2024-01-02' AS d, a FROM data; -- a note"}}, ""},
      {"execute_sql", {{"inputPath", good}, {"sql", "SELECT DATE '2024-01-02' AS d /* ; */ FROM data; /* a note */ ;\n-- more"}}, ""},
      {"execute_sql", {{"inputPath", good}, {"sql", "SELECT '-- not a note' AS t, DATE '2024-01-02' AS d FROM data"}}, ""},
  };
  for (const auto& c : cases) {
    auto r = call_within(c.command, c.args);
    // r.error() is printed only if the check fails, and no error text is compared for these cases,
    // so the loop moves on.
    if (c.expected.empty()) {
      EXPECT_TRUE(r.ok()) << c.args.dump() << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.args.dump();
    if (c.expected != "...") {
      EXPECT_EQ(r.error(), c.expected) << c.args.dump();
    }
    EXPECT_FALSE(names_private_folder(r.error())) << r.error();
  }
  // A column the file does not have is named, with the ones it has, and never reads as a missing file.
  auto parquet = engine_file("cols.parquet", "SELECT 1 AS a, 2 AS b", "PARQUET");
  // CSV, Parquet and JSONL files with the same two columns must give the same message, whichever
  // reader found the column missing.
  for (const auto& path : {good, parquet, file("cols.jsonl", "{\"a\": 1, \"b\": 2}\n")}) {
    auto name = std::filesystem::path(path).filename().string();
    // "a" exists and "zz" does not, so the message has to pick out the one that is missing rather
    // than reject the whole list.
    auto r = call_within("get_table_data", {{"filepath", path}, {"page", 0}, {"pageSize", 5}, {"columnNames", {"a", "zz"}}});
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), "[" + name + "] The file has no column named 'zz'. Its columns are: a, b.") << path;
  }
  // Parquet and JSONL failures: the user's file, no private alias, no internal SQL.
  for (const auto& path : {bad_parquet, bad_jsonl}) {
    // Three commands reach the file by different routes, and each can wrap an engine error in its
    // own way, so the internal names are searched for after every one.
    for (const auto& [command, args] :
         std::vector<std::pair<std::string, json>>{{"get_file_metadata", {{"filePath", path}}},
                                                   {"get_table_data", {{"filepath", path}, {"page", 0}, {"pageSize", 5}}},
                                                   {"execute_sql", {{"inputPath", path}, {"sql", "SELECT * FROM data"}}}}) {
      auto r = call_within(command, args);
      ASSERT_FALSE(r.ok()) << command << " " << path;
      EXPECT_FALSE(names_private_folder(r.error())) << command << ": " << r.error();
      // These are names and statements the user never typed; seeing one in an error would mean
      // that the engine's message was passed on without being reworded.
      EXPECT_EQ(r.error().find("input.parquet"), std::string::npos) << command << ": " << r.error();
      EXPECT_EQ(r.error().find("sample.jsonl"), std::string::npos) << command << ": " << r.error();
      EXPECT_EQ(r.error().find("read_json("), std::string::npos) << command << ": " << r.error();
      EXPECT_EQ(r.error().find("read_parquet("), std::string::npos) << command << ": " << r.error();
      EXPECT_EQ(r.error().find("CREATE VIEW"), std::string::npos) << command << ": " << r.error();
    }
  }
  // A bad first JSONL line is line 1.
  auto jsonl = call_within("get_file_metadata", {{"filePath", bad_jsonl}});
  ASSERT_FALSE(jsonl.ok());
  // The first line is broken and the second is valid, so a count starting at 0 or a report of the
  // line after the fault would show up here.
  EXPECT_NE(jsonl.error().find("line 1:"), std::string::npos) << jsonl.error();
  EXPECT_EQ(jsonl.error().find("line 2"), std::string::npos) << jsonl.error();
  expect_alive();
}

// An empty table fails as the file metadata does instead of answering a nameless column.
TEST_F(HostileInput, EmptyTablesFailClearly) {
  // An empty file and one with only line ends both lack a header and must give the same message,
  // apart from the file name in brackets.
  auto empty = file("empty.csv", "");
  auto blank = file("blank.csv", "\n\n");
  auto r = sql_on_file(empty, "SELECT * FROM data");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "[empty.csv] The file appears to be empty or contains no valid data rows.");
  auto b = sql_on_file(blank, "SELECT * FROM data");
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "[blank.csv] The file appears to be empty or contains no valid data rows.");
  // Inline text has no file name to show, so its error is a different one. Spaces before a line
  // end count as blank too: "  \r\n" has no header either.
  for (const char* text : {"", "\n", "  \r\n"}) {
    auto t = sql_on_text(text, "SELECT * FROM data");
    // Dumping the text as JSON shows line ends as escapes, so a failure tells which of the blank
    // inputs it was.
    ASSERT_FALSE(t.ok()) << json(text).dump();
    EXPECT_EQ(t.error(), "CSV parsing failed: empty CSV file: there is no header line");
  }
  auto meta = call_within("get_file_metadata", {{"filePath", empty}});
  ASSERT_FALSE(meta.ok());
  EXPECT_NE(meta.error().find("empty CSV file"), std::string::npos) << meta.error();
  expect_alive();
}

// Parquet, JSON and JSONL files are tables for SQL too, under the same lock-down.
TEST_F(HostileInput, SqlRunsOverEveryFileTable) {
  // The same three rows are written in each format, so one query and one expected answer serve
  // them all: Berlin is 10.5 + 7.0 = 17.5 over 2 rows, Paris 5.0 over 1.
  std::string rows = "SELECT * FROM (VALUES (1, 'Berlin', 10.5), (2, 'Paris', 5.0), (3, 'Berlin', 7.0)) t(id, city, amount)";
  auto parquet = engine_file("t.parquet", rows, "PARQUET");
  auto json_file = file("t.json", R"([{"id": 1, "city": "Berlin", "amount": 10.5}, {"id": 2, "city": "Paris", "amount": 5.0},
 {"id": 3, "city": "Berlin", "amount": 7.0}])");
  // Two more rules are tested by this file: the extension is matched whatever its case, and the
  // blank line between records adds no row, or the counts 2 and 1 would change.
  auto jsonl = file("t.JSONL", "{\"id\": 1, \"city\": \"Berlin\", \"amount\": 10.5}\n{\"id\": 2, \"city\": \"Paris\", "
                               "\"amount\": 5.0}\n\n{\"id\": 3, \"city\": \"Berlin\", \"amount\": 7.0}\n");
  auto other = file("other.csv", "password\nsesame\n");
  for (const auto& path : {parquet, json_file, jsonl}) {
    auto r = sql_on_file(path, "SELECT city, sum(amount) AS total, count(*) AS n FROM data GROUP BY city ORDER BY city");
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    EXPECT_EQ((*r)["csvData"], "city,total,n\nBerlin,17.5,2\nParis,5.0,1\n") << path;
    // Besides reading another file, these try to write one, to run two statements in one call and
    // to create a table. All must be refused for each input format.
    for (const std::string& q : {"SELECT * FROM read_csv('" + other + "')", "SELECT * FROM '" + other + "'",
                                 "SELECT * FROM read_text('" + other + "')",
                                 "COPY data TO '" + (home_->path() / "files" / "copy.csv").string() + "'",
                                 std::string("SELECT 1; SELECT 2"), std::string("CREATE TABLE t AS SELECT * FROM data")}) {
      auto h = sql_on_file(path, q);
      EXPECT_FALSE(h.ok()) << path << ": " << q;
      if (!h.ok()) {
        EXPECT_EQ(h.error().find("sesame"), std::string::npos) << h.error();
      }
    }
  }
  // An error reply alone does not show that nothing was written, so the COPY target is looked for
  // on disk as well.
  EXPECT_FALSE(std::filesystem::exists(home_->path() / "files" / "copy.csv"));
  auto missing_column = sql_on_file(parquet, "SELECT nope FROM data");
  ASSERT_FALSE(missing_column.ok());
  EXPECT_EQ(missing_column.error(),
            "Column or table 'nope' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data).");
  // An array with no objects gives no columns to build a table from, so it is an error about the
  // file and not an empty result.
  auto empty_array = sql_on_file(file("none.json", "[]"), "SELECT * FROM data");
  ASSERT_FALSE(empty_array.ok());
  EXPECT_EQ(empty_array.error(), "[none.json] The file holds no JSON objects to query.");
  // Any other name is read as CSV, as before.
  auto txt = sql_on_file(file("list.txt", "a\n5\n"), "SELECT a + 1 AS b FROM data");
  ASSERT_TRUE(txt.ok()) << txt.error();
  EXPECT_EQ((*txt)["csvData"], "b\n6\n");
  expect_alive();
}

// JSON deeper than the limit is refused by the app's own scanners before the engine sees it; shallower
// JSON of every shape still reads.
TEST_F(HostileInput, DeepJsonIsRefusedBeforeTheEngine) {
  // Builds a value inside `depth` levels of one kind: nest(2, false) gives [[1]] and nest(2, true)
  // gives {"k":{"k":1}}. The closers are all alike, so their order does not matter.
  auto nest = [](int depth, bool objects) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += objects ? "{\"k\":" : "[";
      close += objects ? "}" : "]";
    }
    return open + "1" + close;
  };
  // Alternates objects and arrays, starting with an object. Each closer goes in front of the
  // earlier ones so that the innermost closes first: mixed(2) gives {"k":[1]}.
  auto mixed = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += i % 2 ? "[" : "{\"k\":";
      close = (i % 2 ? "]" : "}") + close;
    }
    return open + "1" + close;
  };
  // The wrapping counts towards the depth. In arrays_1001 the outer object and 1000 arrays make
  // 1001 levels, just past the limit of 1000; objects_50 has 52 levels with its outer array and
  // object, and mixed_20 has 21.
  struct Case {
    std::string name;
    std::string contents;
    bool refused;
  } cases[] = {
      {"arrays_20000.json", "[{\"a\": " + nest(20000, false) + "}]", true},
      {"objects_20000.jsonl", "{\"a\": " + nest(20000, true) + "}\n", true},
      {"mixed_5000.json", "[{\"a\": " + mixed(5000) + "}]", true},
      {"arrays_1001.jsonl", "{\"a\": " + nest(1000, false) + "}\n", true},
      {"objects_50.json", "[{\"a\": " + nest(50, true) + "}]", false},
      {"mixed_20.jsonl", "{\"a\": " + mixed(20) + "}\n", false},
  };
  for (const auto& c : cases) {
    auto path = file(c.name, c.contents);
    // All three commands have to apply the limit, since any of them can be the first to touch a
    // file.
    for (const auto& [command, args] :
         std::vector<std::pair<std::string, json>>{{"get_file_metadata", {{"filePath", path}}},
                                                   {"get_table_data", {{"filepath", path}, {"page", 0}, {"pageSize", 5}}},
                                                   {"execute_sql", {{"inputPath", path}, {"sql", "SELECT count(*) AS n FROM data"}}}}) {
      auto r = call_within(command, args);
      if (!c.refused) {
        EXPECT_TRUE(r.ok()) << c.name << " " << command << ": " << r.error();
        continue;
      }
      ASSERT_FALSE(r.ok()) << c.name << " " << command;
      EXPECT_NE(r.error().find("nested more than 1000 levels deep"), std::string::npos) << c.name << ": " << r.error();
    }
  }
  expect_alive();
}

// The engine works under the host's limits: memory, spill space (in a private folder) and threads.
TEST_F(HostileInput, RunawayWorkEndsUnderTheMemoryLimit) {
  // The limits are read and set without naming a host, so they hold for the whole process. The
  // saved copy goes back before expect_alive, which then runs under the normal limits.
  engine::Limits saved = engine::current_limits();
  EXPECT_LE(saved.memory_bytes, 4ull << 30);
  EXPECT_GE(saved.threads, 1u);
  // In order: 256 MiB of memory, 64 MiB of spill space, one thread. The values differ from each
  // other so that a mix-up would show in the reply.
  engine::Limits small{256ull << 20, 64ull << 20, 1};  // the CSV reader alone takes a 64 MiB buffer
  engine::set_limits(small);
  // Asking the engine for its own settings shows that the new limits reached it, which reading
  // current_limits back would not. The folder name is matched as a pattern because it changes from
  // run to run.
  auto settings = sql_on_text("a\n1\n", "SELECT current_setting('memory_limit') AS m, current_setting('threads') AS t, "
                                         "current_setting('temp_directory') LIKE '%/orvelle-%' AS private_spill");
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ((*settings)["csvData"], "m,t,private_spill\n256.0 MiB,1,true\n");
  engine::set_limits(saved);
  expect_alive();
}

// The user's settings for the engine's memory and threads: whole numbers in range, or a clear refusal.
TEST(EngineLimits, SettingsOverTheDefaults) {
  // The base is 1 GiB of memory, 4 GiB of spill space and 2 threads. A setting given as nullptr
  // leaves its value as it is here.
  engine::Limits base{1ull << 30, 4ull << 30, 2};
  // A null pointer means that the setting is absent, which is allowed; an empty string means that
  // it is present without a number, which is refused. Units, signs and leading spaces are refused
  // too, not skipped.
  struct Case {
    const char* memory_mb;
    const char* threads;
    std::uint64_t memory_bytes;  // 0: refused
    unsigned threads_after;
  } cases[] = {
      {nullptr, nullptr, 1ull << 30, 2},
      {"512", nullptr, 512ull << 20, 2},
      {nullptr, "1", 1ull << 30, 1},
      {"300", "3", 300ull << 20, 3},
      {"", nullptr, 0, 0},
      {"abc", nullptr, 0, 0},
      {"-5", nullptr, 0, 0},
      {"512MB", nullptr, 0, 0},
      {" 512", nullptr, 0, 0},
      {"100", nullptr, 0, 0},                     // too small for the CSV reader
      {"99999999999999999999999", nullptr, 0, 0},  // past 64 bits
      {nullptr, "0", 0, 0},
      {nullptr, "100000", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.memory_mb ? c.memory_mb : "(none)") + " / " + (c.threads ? c.threads : "(none)"));
    auto limits = engine::limits_with_settings(base, c.memory_mb, c.threads);
    if (c.memory_bytes == 0) {
      ASSERT_FALSE(limits.ok());
      // The error must name the setting at fault. Each refused row gives just one of the two, so a
      // non-null memory value means that the memory setting is the one to look for.
      EXPECT_NE(limits.error().find(c.memory_mb ? engine::memory_setting : engine::threads_setting), std::string::npos)
          << limits.error();
      continue;
    }
    ASSERT_TRUE(limits.ok()) << limits.error();
    EXPECT_EQ(limits->memory_bytes, c.memory_bytes);
    // Spill space follows the memory setting at four times its size: "512" gives 512 MiB of memory
    // and 2 GiB of spill. Changing only the threads leaves the base's spill space alone.
    EXPECT_EQ(limits->spill_bytes, c.memory_mb ? c.memory_bytes * 4 : base.spill_bytes);
    EXPECT_EQ(limits->threads, c.threads_after);
  }
}

// A host started with the settings runs its queries under them; a bad setting keeps the defaults.
TEST_F(HostileInput, EngineLimitsComeFromTheUserSettings) {
  engine::Limits saved = engine::current_limits();
  const auto query = "SELECT current_setting('memory_limit') AS m, current_setting('threads') AS t FROM data";
  ::setenv(engine::memory_setting, "300", 1);
  ::setenv(engine::threads_setting, "1", 1);
  {
    // The variables are set before the host is made, because making it is what applies them. The
    // query goes to this new host, not to the shared one.
    auto host = make_host({});
    ASSERT_TRUE(host.ok()) << host.error();
    auto r = testing::call((*host)->commands(), "execute_sql", {{"csvData", "a\n1\n"}, {"sql", query}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["csvData"], "m,t\n300.0 MiB,1\n");
  }
  ::setenv(engine::memory_setting, "lots", 1);
  {
    auto host = make_host({});
    ASSERT_TRUE(host.ok()) << host.error();
    // The thread setting is still "1" here, yet the full defaults are expected: one unreadable
    // value is enough to set the other aside. The host itself still starts.
    EXPECT_EQ(engine::current_limits(), engine::default_limits());
  }
  ::unsetenv(engine::memory_setting);
  ::unsetenv(engine::threads_setting);
  // Making the two hosts changed the limits for the whole process, so the shared host's earlier
  // ones are put back.
  engine::set_limits(saved);
  expect_alive();
}

// Private folders of runs that ended are removed; live ones, other names and other kinds stay.
TEST_F(HostileInput, StaleTemporaryFoldersAreRemoved) {
  auto root = home_->path() / "tmp-root";
  std::filesystem::create_directories(root);
  // A process id that has ended: a child that exited.
  pid_t child = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // it copied from the test process. The wait that follows collects the child; until then its id
  // would still count as a process.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Three folders with a process id in their names: one that has ended, this process, and its
  // parent, which is alive but not this process. Only the first may go.
  std::string dead = "orvelle-" + std::to_string(child) + "-aB3xY9";
  std::string alive = "orvelle-" + std::to_string(::getpid()) + "-Qw12Er";
  std::string parent = "orvelle-" + std::to_string(::getppid()) + "-Zx98Cv";
  // Names without a process id can only be judged by form and age: "old123" and "new456" have the
  // same form and differ in age, while "test-abc123" and "data" have other forms and stay.
  for (const auto& n : {dead, alive, parent, std::string("orvelle-old123"), std::string("orvelle-new456"),
                        std::string("orvelle-test-abc123"), std::string("orvelle-data")}) {
    testing::write_file(root / n / "input.csv", "x\n");
  }
  // The time is 172,800 seconds back, two full days, so the folder is clearly old and not on the
  // edge of a limit.
  auto day_ago = ::time(nullptr) - 2 * 24 * 3600;
  struct timespec times[2] = {{day_ago, 0}, {day_ago, 0}};
  // The times are set after the files are written, because creating input.csv inside a folder
  // renews that folder's modification time. "test-abc123" is made just as old, to show that age
  // alone does not get a folder removed.
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "orvelle-old123").c_str(), times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "orvelle-test-abc123").c_str(), times, 0), 0);
  // Carries the ended process's id but is a plain file, so it must survive: the name alone is not
  // enough either.
  testing::write_file(root / ("orvelle-" + std::to_string(child) + "-file01"), "a file, not a folder");
  // The two removed are the ended process's folder and "orvelle-old123". The count is checked
  // along with the folders, so a removal not listed below would show too.
  EXPECT_EQ(engine::remove_stale_private_dirs(root), 2u);
  EXPECT_FALSE(std::filesystem::exists(root / dead));
  EXPECT_FALSE(std::filesystem::exists(root / "orvelle-old123"));
  for (const auto& n : {alive, parent, std::string("orvelle-new456"), std::string("orvelle-test-abc123"),
                        std::string("orvelle-data"), "orvelle-" + std::to_string(child) + "-file01"})
    EXPECT_TRUE(std::filesystem::exists(root / n)) << n;
  // The engine's folders carry this process's id and go with their owner.
  auto dir = engine::create_private_dir();
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_TRUE(dir->filename().string().starts_with("orvelle-" + std::to_string(::getpid()) + "-"));
  std::filesystem::remove_all(*dir);
}

}  // namespace
}  // namespace orvelle
