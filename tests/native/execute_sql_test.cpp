// execute_sql through the real command table: results, full-result files, hints and the sandbox.
#include <gtest/gtest.h>

#include <set>

#include "commands/table/analytics/sql_functions.hpp"
#include "app/host_setup.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using testing::call;

// The helpers are static and reach the host through static members, so tests in this fixture work
// with shared state. Result files written by one test can still be there in the next, which is why
// the tests that look for leftovers compare the folder before and after a call instead of
// expecting it to be empty.
class ExecuteSql : public testing::SharedHost<> {
 protected:
  static command::Reply sql(json args) { return call(host_->commands(), "execute_sql", args); }
  // Passes the table as text, with no maxRows, so the command's default limit applies.
  static command::Reply on_text(const std::string& csv, const std::string& query) {
    return sql({{"csvData", csv}, {"sql", query}});
  }
  // Builds a table with a header and n rows, hence n + 1 line breaks. numbers(2) gives
  // "n,label\n1,row 1\n2,row 2\n". The tests below count line breaks to count rows, which works
  // because no value here contains one.
  static std::string numbers(int n) {
    std::string csv = "n,label\n";
    for (int i = 1; i <= n; ++i) csv += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    return csv;
  }
};

// Exactly 100 rows is the largest result that still comes back without a file when maxRows is not
// given. The next test uses 101 to cover the other side of that boundary.
TEST_F(ExecuteSql, ResultsUpToTheLimitTravelBackWhole) {
  auto r = on_text(numbers(100), "SELECT * FROM data");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE((*r)["outputPath"].is_null());
  auto text = (*r)["csvData"].get<std::string>();
  // The header and 100 rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
  EXPECT_TRUE(text.starts_with("n,label\n1,row 1\n"));
  EXPECT_TRUE((*r)["executionTime"].is_number_float());
  // The order of the keys is part of what is checked: csvData, outputPath, executionTime.
  // Comparing the dumped text is what shows it, since looking up values by key would pass in any
  // order.
  EXPECT_TRUE(r->dump().starts_with(R"({"csvData":)"));
  EXPECT_NE(r->dump().find(R"(,"outputPath":null,"executionTime":)"), std::string::npos);

  // A query that matches nothing is a success, and its text still carries the header so the caller
  // learns the columns.
  auto empty = on_text(numbers(5), "SELECT * FROM data WHERE n > 99");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)["csvData"], "n,label\n");
}

// One row over the limit is enough to create a file. The text in the reply is then only a preview
// cut to the limit, while the file has every row, including those already shown in the preview.
TEST_F(ExecuteSql, LongResultsGoWholeToAFileOfTheirOwn) {
  auto first = on_text(numbers(101), "SELECT * FROM data");
  // maxRows shortens the preview to two rows but must not shorten the file, which is checked below
  // for 301 lines: the header and all 300 rows.
  auto second = sql({{"csvData", numbers(300)}, {"sql", "SELECT n FROM data"}, {"maxRows", 2}});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  std::string text = (*first)["csvData"];
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);  // header + 100
  std::string path = (*first)["outputPath"];
  EXPECT_EQ(std::filesystem::path(path).parent_path(), home_->data_dir() / "query_results");
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("query_result_"));
  std::string full = testing::read_file(path);
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 102);  // header + 101
  EXPECT_TRUE(full.ends_with("101,row 101\n"));
  EXPECT_EQ((*second)["csvData"], "n\n1\n2\n");
  EXPECT_NE((*second)["outputPath"], (*first)["outputPath"]);  // even within the same second
  std::string second_full = testing::read_file((*second)["outputPath"].get<std::string>());
  EXPECT_EQ(std::count(second_full.begin(), second_full.end(), '\n'), 301);
}

// The failure has to come late to be of use here: an error raised before the output file exists
// would leave nothing behind even without any cleanup. The query reads the bad column, so its last
// value has to be converted.
TEST_F(ExecuteSql, AnErrorFoundWhileStreamingLeavesNoPartialFile) {
  // The first thousand rows make the column a number; a row far below them is not one, so the engine
  // finds the error only once the result file has begun.
  std::string csv = "n\n";
  for (int i = 1; i <= 20000; ++i) csv += std::to_string(i) + "\n";
  csv += "not a number\n";
  auto file = home_->path() / "late_error.csv";
  testing::write_file(file, csv);
  auto dir = home_->data_dir() / "query_results";
  std::set<std::filesystem::path> before;
  // The folder may not exist yet when this test runs alone, and directory_iterator throws on a
  // missing path. The set then stays empty, which is the right starting point.
  if (std::filesystem::exists(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir)) before.insert(e.path());
  auto r = sql({{"inputPath", file.string()}, {"sql", "SELECT n FROM data"}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("[late_error.csv] ")) << r.error();
  std::set<std::filesystem::path> after;
  if (std::filesystem::exists(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir)) after.insert(e.path());
  // Comparing the sets of paths catches a leftover file and also an earlier result deleted by
  // mistake during the cleanup.
  EXPECT_EQ(after, before);
}

TEST_F(ExecuteSql, ALineLongerThanTheReadersUsualLimitIsReadWhole) {
  // A 3 MB value at the top (met while the reader sets up) and deep down (met once the result file has
  // begun): the file is read again with room for it, and only the full result stays.
  const std::string value(3'000'000, 'x');
  // Row 1 puts the long value where the reader samples the file; row 20000 puts it behind
  // thousands of short rows, after output has started. Each place takes a different way to the
  // second read.
  struct Case {
    const char* name;
    int long_row;
  } cases[] = {{"long_first.csv", 1}, {"long_deep.csv", 20000}};
  auto dir = home_->data_dir() / "query_results";
  // Lists the result folder at the moment of the call, so each case can measure its own change
  // even though the case before it has left a file behind.
  auto files = [&] {
    std::set<std::filesystem::path> found;
    if (std::filesystem::exists(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir)) found.insert(e.path());
    return found;
  };
  for (const auto& c : cases) {
    std::string csv = "n,text\n";
    for (int i = 1; i <= 20000; ++i) csv += std::to_string(i) + "," + (i == c.long_row ? value : "short") + "\n";
    auto file = home_->path() / c.name;
    testing::write_file(file, csv);
    auto before = files();
    // Asking for the length instead of the text keeps the result small and still shows that no
    // byte of the value was lost. No maxRows is given, so 20000 rows are sure to produce a file.
    auto r = sql({{"inputPath", file.string()}, {"sql", "SELECT n, length(text) AS size FROM data"}});
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    std::string full = testing::read_file((*r)["outputPath"].get<std::string>());
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 20001) << c.name;
    // The line break in front ties the match to a whole row. Without it, "1,3000000" would also be
    // found at the end of a row such as 11.
    EXPECT_NE(full.find("\n" + std::to_string(c.long_row) + ",3000000\n"), std::string::npos) << c.name;
    // Exactly one new file: an output begun by the first read and then given up must not stay next
    // to the complete one.
    EXPECT_EQ(files().size(), before.size() + 1) << c.name;
  }
}

// The query has no ORDER BY, so the rows must come out in input order on their own. With 250000
// rows the engine hands over its result in many pieces, and a lost, repeated or swapped piece
// would show in the line count, the start or the end of the file.
TEST_F(ExecuteSql, AResultOfManyChunksArrivesWholeAndInOrder) {
  auto r = sql({{"csvData", numbers(250000)}, {"sql", "SELECT n FROM data"}, {"maxRows", 3}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["csvData"], "n\n1\n2\n3\n");
  std::string full = testing::read_file((*r)["outputPath"].get<std::string>());
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 250001);
  EXPECT_TRUE(full.starts_with("n\n1\n2\n3\n4\n"));
  // The leading line break makes sure the last line is 250000 itself and not a longer number
  // ending in those digits.
  EXPECT_TRUE(full.ends_with("\n250000\n"));
}

// A missing value alone on its line is written quoted: a blank line would be no record to the readers of
// the result file, and opening it as a table would lose those rows.
TEST_F(ExecuteSql, AOneColumnResultKeepsItsMissingValues) {
  // Every third label is missing, which makes 100 of the 300. In the preview the third row
  // therefore appears as a pair of quotes between "row 2" and "row 4".
  auto r = on_text(numbers(300), "SELECT CASE WHEN n % 3 = 0 THEN NULL ELSE label END AS label FROM data");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE((*r)["csvData"].get<std::string>().starts_with("label\nrow 1\nrow 2\n\"\"\nrow 4\n"));
  std::string path = (*r)["outputPath"];
  // The file is now read by other commands, which must count the quoted lines as rows. If they
  // were skipped, this would be 200.
  auto meta = call(host_->commands(), "get_file_metadata", {{"filePath", path}});
  ASSERT_TRUE(meta.ok()) << meta.error();
  EXPECT_EQ((*meta)["num_rows"], 300);
  // Pages count from zero, so page 2 with 100 rows each holds rows 201 to 300. Index 0 is row 201,
  // a multiple of three and so missing, and index 98 is row 299.
  auto last = call(host_->commands(), "get_table_data", {{"filepath", path}, {"page", 2}, {"pageSize", 100}, {"totalRows", 300}});
  ASSERT_TRUE(last.ok()) << last.error();
  auto labels = (*last)["data"]["label"];
  ASSERT_EQ(labels.size(), 100u);
  EXPECT_TRUE(labels[0].is_null());  // row 201 is missing, and the rows after it stay in their places
  EXPECT_EQ(labels[1], "row 202");
  EXPECT_EQ(labels[98], "row 299");
  // Sends the result back through the engine as a new table. count(*) counts all 300 rows while
  // count(label) skips nulls, so 200 shows that the quoted empty value is read as missing and not
  // as an empty string.
  auto counted = on_text(testing::read_file(path), "SELECT count(*) AS n, count(label) AS given FROM data");
  EXPECT_EQ((*counted)["csvData"], "n,given\n300,200\n");
}

// Only values with a comma, a quote or a line break are put in quotes, and quotes inside them are
// doubled. The missing value is left as nothing between two commas: with other columns on the line
// it cannot be taken for a blank line, so it needs no quotes here.
TEST_F(ExecuteSql, CsvIsWrittenWithMinimalQuoting) {
  auto r = on_text("a,b\n1,x\n", R"(SELECT 'plain' AS p, 'has,comma' AS c, 'say "hi"' AS q, 'two
lines' AS nl, NULL AS missing, 2.5 AS f, DATE '2024-03-01' AS d, true AS t)");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["csvData"], "p,c,q,nl,missing,f,d,t\nplain,\"has,comma\",\"say \"\"hi\"\"\",\"two\nlines\",,2.5,2024-03-01,true\n");
}

// The file name has a space and the query ends in a semicolon; neither may cause trouble. Berlin's
// 10 and 7 add up to 17, which puts it ahead of Paris in descending order.
TEST_F(ExecuteSql, ReadsFilesAsTheTableData) {
  auto path = home_->path() / "my data.csv";
  testing::write_file(path, "city,amount\nBerlin,10\nParis,5\nBerlin,7\n");
  auto r = sql({{"inputPath", path.string()}, {"sql", "SELECT city, sum(amount) AS total FROM data GROUP BY city ORDER BY total DESC;"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["csvData"], "city,total\nBerlin,17\nParis,5\n");
  auto both = sql({{"inputPath", path.string()}, {"csvData", "city\nRome\n"}, {"sql", "SELECT * FROM data"}});
  EXPECT_EQ((*both)["csvData"], "city\nRome\n");  // csvData wins
}

// A header with empty names: the query sees the names the table page shows for them, so a column the
// schema lists as "column0" can be asked for by that name.
TEST_F(ExecuteSql, EmptyColumnNamesAreTheNamesThePageShows) {
  auto path = home_->path() / "unnamed.csv";
  // The first and third names are empty. Each is named after its position counted from zero,
  // giving column0 and column2, while "b" keeps its own name.
  testing::write_file(path, ",b,\n1,2,3\n4,5,6\n");
  auto page = call(host_->commands(), "get_table_data", {{"filepath", path.string()}, {"page", 0}, {"pageSize", 100}});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ((*page)["columns"], json({"column0", "b", "column2"}));
  auto all = sql({{"inputPath", path.string()}, {"sql", "SELECT * FROM data"}});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ((*all)["csvData"], "column0,b,column2\n1,2,3\n4,5,6\n");
  // The made-up names must work inside an expression too, and the columns must still be numbers: 3
  // - 1 and 6 - 4 both give 2.
  auto named = sql({{"inputPath", path.string()}, {"sql", "SELECT column2 - column0 AS d FROM data"}});
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ((*named)["csvData"], "d\n2\n2\n");
}

// Runs real failures through the command and compares the complete answer, so it covers the
// engine's current wording as well as the hints. An engine that words an error differently can
// break these cases with no change in the hint code.
TEST_F(ExecuteSql, FailuresAnswerTheirHints) {
  // A null csvData or inputPath counts as not given. For "SELECT * FORM data" the position is 15,
  // the start of "data", because that is where the parser stops, not at the misspelt word. Errors
  // from a file carry its name in brackets, while errors from pasted text have no such prefix.
  struct Case {
    json args;
    std::string expected;
  } cases[] = {
      {{{"sql", "SELECT 1"}, {"csvData", nullptr}, {"inputPath", nullptr}}, "Either csv_data or input_path must be provided"},
      {{{"csvData", "a\n1\n"}, {"sql", "SELECT * FROM sales"}},
       "Column or table 'sales' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data)."},
      {{{"csvData", "a\n1\n"}, {"sql", "SELECT nope FROM data"}},
       "Column or table 'nope' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data)."},
      {{{"csvData", "a\n1\n"}, {"sql", "SELECT * FORM data"}},
       "SQL syntax error. Check your query for typos, missing keywords, or incorrect punctuation. Error near position 15."},
      {{{"csvData", "a,b\n1,x\n"}, {"sql", "SELECT b, sum(a) FROM data"}},
       "Aggregation error. When using GROUP BY, all selected columns must either be in the GROUP BY clause or use "
       "aggregate functions (SUM, COUNT, AVG, etc.)."},
      {{{"csvData", "a\n1\n"}, {"sql", "SELECT 1; SELECT 2"}},
       "SQL error: Invalid Input Error: only one statement can be run at a time, found 2"},
      {{{"csvData", "a\n1\n"}, {"sql", ""}}, "SQL error: Parser Error: no statement to run"},
      {{{"inputPath", (home_->path() / "ragged.csv").string()}, {"sql", "SELECT * FROM data"}},
       "[ragged.csv] Inconsistent column count: Some rows have a different number of columns than the header. Check "
       "row 3. This often happens when data contains unescaped commas or newlines."},
      {{{"inputPath", (home_->path() / "missing.csv").string()}, {"sql", "SELECT * FROM data"}},
       "[missing.csv] " + (home_->path() / "missing.csv").string() + ": No such file or directory (os error 2)"},
  };
  // The cases above only hold the path, so writing the file here is early enough. Its third line
  // has three fields under a header of two, and the hint says row 3 because the header counts as
  // row 1. missing.csv is deliberately never written.
  testing::write_file(home_->path() / "ragged.csv", "a,b\n1,2\n3,4,5\n");
  for (const auto& c : cases) {
    auto r = sql(c.args);
    // Stops the test when a query succeeds, since there is no error text to compare then. The
    // arguments are printed to tell which case it was.
    ASSERT_FALSE(r.ok()) << c.args.dump();
    EXPECT_EQ(r.error(), c.expected) << c.args.dump();
  }
}

// Each query tries to read, write, load or change settings outside the one table it is given, and
// each must fail. CREATE TABLE is on the list as well, so a query may not even add a table next to
// "data".
TEST_F(ExecuteSql, QueriesCannotReachBeyondTheirTable) {
  auto secret = home_->path() / "secret.csv";
  // The file really exists, so a query that fails to read it was refused and did not merely miss
  // it. Its content is a marker that the error texts are searched for below.
  testing::write_file(secret, "password\nhunter2\n");
  std::string s = secret.string();
  const std::vector<std::string> hostile = {
      "SELECT * FROM read_csv('" + s + "')",
      "SELECT * FROM read_text('/etc/passwd')",
      "SELECT * FROM '" + s + "'",
      "COPY data TO '" + (home_->path() / "copy.csv").string() + "'",
      "COPY (SELECT * FROM data) TO '" + (home_->path() / "copy.csv").string() + "'",
      "ATTACH '" + (home_->path() / "x.db").string() + "' AS x",
      "INSTALL httpfs",
      "LOAD httpfs",
      "SET enable_external_access = true",
      "SET allowed_paths = ['/']",
      "PRAGMA enable_profiling",
      "CREATE TABLE t AS SELECT * FROM data",
      "SELECT * FROM read_csv('https://example.com/x.csv')",
      "EXPORT DATABASE '" + (home_->path() / "exp").string() + "'",
  };
  // EXPECT and continue let the rest of the list run after one query gets through, so a single run
  // names all of them. The error text is only looked at when there is one.
  for (const auto& q : hostile) {
    auto r = on_text("a\n1\n", q);
    EXPECT_FALSE(r.ok()) << q;
    if (r.ok()) continue;
    EXPECT_EQ(r.error().find("hunter2"), std::string::npos);
  }
  // An error reply alone does not prove that nothing happened first, so the targets of COPY,
  // ATTACH and EXPORT are checked on disk.
  EXPECT_FALSE(std::filesystem::exists(home_->path() / "copy.csv"));
  EXPECT_FALSE(std::filesystem::exists(home_->path() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(home_->path() / "exp"));
  // An ordinary query must still work after all the refusals; otherwise a host that rejects
  // everything would pass. Only a = 2 meets the condition, and doubled it gives 4.
  auto ok = on_text("a\n1\n2\n", "SELECT a * 2 AS doubled FROM data WHERE a > 1");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ((*ok)["csvData"], "doubled\n4\n");
}

// Every listed function and clause runs against "data".
TEST_F(ExecuteSql, EveryListedFunctionAndClauseRuns) {
  // The keys must match the listed names exactly, spaces and capitals included, since they are
  // looked up as they stand. A function added to the lists needs a query here too.
  const std::map<std::string, std::string> queries = {
      {"SELECT", "SELECT x FROM data"}, {"DISTINCT", "SELECT DISTINCT g FROM data"}, {"FROM", "SELECT * FROM data"},
      {"JOIN", "SELECT a.x FROM data a JOIN data b ON a.x = b.x"}, {"WHERE", "SELECT x FROM data WHERE x > 1"},
      {"GROUP BY", "SELECT g, count(*) FROM data GROUP BY g"},
      {"HAVING", "SELECT g FROM data GROUP BY g HAVING count(*) > 1"}, {"ORDER BY", "SELECT x FROM data ORDER BY x DESC"},
      {"LIMIT", "SELECT x FROM data LIMIT 1"}, {"OFFSET", "SELECT x FROM data LIMIT 1 OFFSET 1"},
      {"AVG", "SELECT AVG(x) FROM data"}, {"CORR", "SELECT CORR(x, y) FROM data"}, {"COUNT", "SELECT COUNT(*) FROM data"},
      {"COVAR", "SELECT COVAR(x, y) FROM data"}, {"FIRST", "SELECT FIRST(x) FROM data"}, {"LAST", "SELECT LAST(x) FROM data"},
      {"MAX", "SELECT MAX(x) FROM data"}, {"MEDIAN", "SELECT MEDIAN(x) FROM data"}, {"MIN", "SELECT MIN(x) FROM data"},
      {"QUANTILE_CONT", "SELECT QUANTILE_CONT(x, 0.5) FROM data"}, {"QUANTILE_DISC", "SELECT QUANTILE_DISC(x, 0.5) FROM data"},
      {"STDDEV", "SELECT STDDEV(x) FROM data"}, {"SUM", "SELECT SUM(x) FROM data"}, {"VARIANCE", "SELECT VARIANCE(x) FROM data"},
      {"ARRAY_AGG", "SELECT ARRAY_AGG(x) FROM data"}, {"ARRAY_CONTAINS", "SELECT ARRAY_CONTAINS([x, 2], 2) FROM data"},
      {"ARRAY_GET", "SELECT ARRAY_GET([x, 2], 1) FROM data"}, {"ARRAY_LENGTH", "SELECT ARRAY_LENGTH([x, 2]) FROM data"},
      {"ARRAY_LOWER", "SELECT ARRAY_LOWER([x, 2]) FROM data"}, {"ARRAY_MEAN", "SELECT ARRAY_MEAN([x, 2]) FROM data"},
      {"ARRAY_REVERSE", "SELECT ARRAY_REVERSE([x, 2]) FROM data"}, {"ARRAY_SUM", "SELECT ARRAY_SUM([x, 2]) FROM data"},
      {"ARRAY_TO_STRING", "SELECT ARRAY_TO_STRING([g, 'z'], '-') FROM data"},
      {"ARRAY_UNIQUE", "SELECT ARRAY_UNIQUE([x, x, 2]) FROM data"}, {"ARRAY_UPPER", "SELECT ARRAY_UPPER([x, 2]) FROM data"},
      {"UNNEST", "SELECT UNNEST([x, 2]) FROM data"},
      {"BIT_AND", "SELECT BIT_AND(x) FROM data"}, {"BIT_COUNT", "SELECT BIT_COUNT(x) FROM data"},
      {"BIT_OR", "SELECT BIT_OR(x) FROM data"}, {"BIT_XOR", "SELECT BIT_XOR(x) FROM data"},
      {"COALESCE", "SELECT COALESCE(NULL, x) FROM data"}, {"GREATEST", "SELECT GREATEST(x, y) FROM data"},
      {"IF", "SELECT IF(x > 1, 'big', 'small') FROM data"}, {"IFNULL", "SELECT IFNULL(NULL, x) FROM data"},
      {"LEAST", "SELECT LEAST(x, y) FROM data"}, {"NULLIF", "SELECT NULLIF(x, 1) FROM data"},
      {"ABS", "SELECT ABS(-x) FROM data"}, {"CBRT", "SELECT CBRT(x) FROM data"}, {"CEIL", "SELECT CEIL(y) FROM data"},
      {"DIV", "SELECT DIV(y, 2) FROM data"}, {"EXP", "SELECT EXP(x) FROM data"}, {"FLOOR", "SELECT FLOOR(y) FROM data"},
      {"LN", "SELECT LN(x) FROM data"}, {"LOG", "SELECT LOG(x) FROM data"}, {"LOG2", "SELECT LOG2(x) FROM data"},
      {"LOG10", "SELECT LOG10(x) FROM data"}, {"LOG1P", "SELECT LOG1P(x) FROM data"}, {"MOD", "SELECT MOD(x, 2) FROM data"},
      {"PI", "SELECT PI() FROM data"}, {"POW", "SELECT POW(x, 2) FROM data"}, {"ROUND", "SELECT ROUND(y, 1) FROM data"},
      {"SIGN", "SELECT SIGN(y) FROM data"}, {"SQRT", "SELECT SQRT(x) FROM data"},
      {"BIT_LENGTH", "SELECT BIT_LENGTH(g) FROM data"}, {"CONCAT", "SELECT CONCAT(g, x) FROM data"},
      {"CONCAT_WS", "SELECT CONCAT_WS('-', g, x) FROM data"}, {"DATE", "SELECT DATE(d) FROM data"},
      {"ENDS_WITH", "SELECT ENDS_WITH(g, 'a') FROM data"}, {"INITCAP", "SELECT INITCAP(g) FROM data"},
      {"LEFT", "SELECT LEFT(g, 1) FROM data"}, {"LENGTH", "SELECT LENGTH(g) FROM data"}, {"LOWER", "SELECT LOWER(g) FROM data"},
      {"LTRIM", "SELECT LTRIM(g) FROM data"}, {"NORMALIZE", "SELECT NORMALIZE(g) FROM data"},
      {"OCTET_LENGTH", "SELECT OCTET_LENGTH(g) FROM data"}, {"REGEXP_LIKE", "SELECT REGEXP_LIKE(g, '^a') FROM data"},
      {"REPLACE", "SELECT REPLACE(g, 'a', 'b') FROM data"}, {"REVERSE", "SELECT REVERSE(g) FROM data"},
      {"RIGHT", "SELECT RIGHT(g, 1) FROM data"}, {"RTRIM", "SELECT RTRIM(g) FROM data"},
      {"SPLIT_PART", "SELECT SPLIT_PART(g, 'l', 1) FROM data"}, {"STARTS_WITH", "SELECT STARTS_WITH(g, 'a') FROM data"},
      {"STRING_TO_ARRAY", "SELECT STRING_TO_ARRAY(g, 'l') FROM data"}, {"STRPOS", "SELECT STRPOS(g, 'l') FROM data"},
      {"STRPTIME", "SELECT STRPTIME(d, '%Y-%m-%d') FROM data"}, {"SUBSTR", "SELECT SUBSTR(g, 1, 2) FROM data"},
      {"TIMESTAMP", "SELECT TIMESTAMP '2024-01-02 10:00:00' FROM data"}, {"UPPER", "SELECT UPPER(g) FROM data"},
      {"DATE_PART", "SELECT DATE_PART('year', DATE(d)) FROM data"},
      {"EXTRACT", "SELECT EXTRACT(month FROM DATE(d)) FROM data"},
      {"STRFTIME", "SELECT STRFTIME(DATE(d), '%d/%m/%Y') FROM data"},
      {"ACOS", "SELECT ACOS(z) FROM data"}, {"ACOSD", "SELECT ACOSD(z) FROM data"}, {"ASIN", "SELECT ASIN(z) FROM data"},
      {"ASIND", "SELECT ASIND(z) FROM data"}, {"ATAN", "SELECT ATAN(z) FROM data"}, {"ATAND", "SELECT ATAND(z) FROM data"},
      {"ATAN2", "SELECT ATAN2(y, x) FROM data"}, {"ATAN2D", "SELECT ATAN2D(y, x) FROM data"},
      {"COT", "SELECT COT(x) FROM data"}, {"COTD", "SELECT COTD(x) FROM data"}, {"COS", "SELECT COS(x) FROM data"},
      {"COSD", "SELECT COSD(x) FROM data"}, {"DEGREES", "SELECT DEGREES(x) FROM data"},
      {"RADIANS", "SELECT RADIANS(x) FROM data"}, {"SIN", "SELECT SIN(x) FROM data"}, {"SIND", "SELECT SIND(x) FROM data"},
      {"TAN", "SELECT TAN(x) FROM data"}, {"TAND", "SELECT TAND(x) FROM data"},
      {"CAST", "SELECT CAST(x AS VARCHAR) FROM data"}, {"TRY_CAST", "SELECT TRY_CAST(g AS INTEGER) FROM data"},
      {"EXCEPT", "SELECT x FROM data EXCEPT SELECT 1"}, {"INTERSECT", "SELECT x FROM data INTERSECT SELECT 1"},
      {"UNION", "SELECT x FROM data UNION SELECT 9"}, {"UNION ALL", "SELECT x FROM data UNION ALL SELECT 9"},
      {"UNION BY NAME", "SELECT x FROM data UNION BY NAME SELECT 9 AS x"},
  };
  // The columns suit the functions applied to them: x is positive for the logarithms, y has a
  // negative value for SIGN, z stays between 0 and 1 for ACOS and ASIN, g repeats "alpha" so that
  // HAVING count(*) > 1 finds a group, and d holds dates in the format STRPTIME is given.
  std::string table = "x,y,z,g,d\n1,2.5,0.5,alpha,2024-01-02\n2,-3.5,0.25,beta,2024-02-03\n3,4.5,1,alpha,2024-03-04\n";
  std::size_t listed = 0;
  for (const auto& list : commands::table::analytics::sql_function_lists()) {
    for (auto entry : list.entries) {
      ++listed;
      auto it = queries.find(std::string(entry));
      // A listed name without a query ends the test at once, because the next step would otherwise
      // use an iterator that points at nothing.
      ASSERT_NE(it, queries.end()) << "no query for " << entry;
      auto r = on_text(table, it->second);
      // Only success is checked for each entry. A function that runs but returns something
      // unexpected is caught just for the few whose values are compared at the end.
      EXPECT_TRUE(r.ok()) << entry << ": " << r.error();
    }
  }
  // The loop follows the lists, so it would not notice an entry that had vanished from them; the
  // fixed total does. It has to be changed together with the lists.
  EXPECT_EQ(listed, 116u);
  // Meanings that differ from DuckDB's own names.
  EXPECT_EQ((*on_text(table, "SELECT ARRAY_LENGTH(ARRAY_UNIQUE([1, 1, 2])) AS n FROM data LIMIT 1"))["csvData"], "n\n2\n");
  // Every word gets a capital, not just the first one in the text.
  EXPECT_EQ((*on_text(table, "SELECT INITCAP('hello big world') AS s FROM data LIMIT 1"))["csvData"], "s\nHello Big World\n");
  // The argument is in degrees: the sine of 90 degrees is 1, while 90 radians would give about
  // 0.894. The result is a floating-point number, so it is written as 1.0 and not as 1.
  EXPECT_EQ((*on_text(table, "SELECT SIND(90) AS s FROM data LIMIT 1"))["csvData"], "s\n1.0\n");
}

}  // namespace
}  // namespace orvelle
