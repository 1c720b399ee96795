// get_file_metadata and get_table_data through the real command table, on real files with DuckDB.
#include <gtest/gtest.h>
#include <sys/time.h>

#include "engine/duckdb.hpp"
#include "app/host_setup.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using testing::call;

// The tests share one host and one files directory, so a file written by one test is still there
// for the next, and writing the same name again replaces it. Both helpers return the raw reply,
// leaving each test to check for success or for an error text.
class TableIo : public testing::SharedHost<> {
 protected:
  static command::Reply metadata(const std::string& path) { return call(host_->commands(), "get_file_metadata", {{"filePath", path}}); }
  // The argument here is spelled "filepath", while get_file_metadata above takes "filePath".
  static command::Reply page(json args) { return call(host_->commands(), "get_table_data", args); }
};

// The expected count is physical lines less the header, not CSV records. quoted_break.csv has two
// records on four lines and so counts 3; a blank line counts too, and so does a last line without
// a line break.
TEST_F(TableIo, CsvMetadataCountsPhysicalLines) {
  struct Case {
    const char* name;
    const char* contents;
    std::uint64_t rows;
  } cases[] = {
      {"two.csv", "a,b\n1,2\n3,4\n", 2},
      {"no_final_lf.csv", "a,b\n1,2\n3,4", 2},
      {"blank_line.csv", "a,b\n1,2\n\n3,4\n", 3},
      {"crlf.csv", "a,b\r\n1,2\r\n3,4\r\n", 2},
      {"quoted_break.csv", "a,b\n\"x\ny\",2\n3,4\n", 3},
      {"header_only.csv", "a,b\n", 0},
      {"invalid_utf8_line.csv", "a,b\n1,2\n\xff\xfe,3\n", 2},
  };
  for (const auto& c : cases) {
    auto r = metadata(file(c.name, c.contents));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ((*r)["num_rows"], c.rows) << c.name;
    EXPECT_EQ((*r)["column_names"], json::array({"a", "b"})) << c.name;
  }
  // Names must come back in file order with their case kept. The file size is 15 bytes of header
  // plus 6 of data, 21, and the text comparison below stops before the value of modified_at, which
  // changes from run to run.
  auto r = metadata(file("order.csv", "Zeta,alpha,Mid\n1,2,3\n"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)["column_names"], json::array({"Zeta", "alpha", "Mid"}));
  // Keys in their fixed order.
  EXPECT_TRUE(r->dump().starts_with(R"({"filesize":21,"column_names":["Zeta","alpha","Mid"],"num_rows":1,"modified_at":)"))
      << r->dump();
}

// Each refusal is matched by the start of its message, since the rest may carry details from the
// system or the engine. An empty prefix marks the one path that must succeed: an upper-case
// extension is accepted.
TEST_F(TableIo, MetadataRefusalsAndFailures) {
  auto old = file("old.csv", "a\n1\n");
  // One day before the Unix epoch, a time the file system can store but the command is expected to
  // refuse to convert.
  timeval times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimes(old.c_str(), times), 0);
  // A directory with a .csv name gets past the extension check and the file status, and must fail
  // only when its header is read.
  std::filesystem::create_directories(home_->path() / "files" / "dir.csv");
  struct Case {
    std::string path;
    std::string error_prefix;
  } cases[] = {
      {file("UPPER.CSV", "a,b\n1,2\n"), ""},
      {file("noext", "a,b\n"), "Invalid file extension"},
      {file("notes.txt", "a,b\n"), "Unsupported file type: txt"},
      {file("book.XLSX", "PK"), "Excel file reading not yet supported. Please convert to CSV first."},
      {file("book.xls", ""), "Excel file reading not yet supported. Please convert to CSV first."},
      {old, "Failed to convert modified time: "},
      {file("empty.csv", ""), "Failed to parse CSV header: "},
      {(home_->path() / "files" / "missing.csv").string(), "Failed to get file metadata: No such file or directory"},
      {(home_->path() / "files" / "dir.csv").string(), "Failed to read CSV header: "},
      {file("not_array.json", R"({"a": 1})"), "Failed to read JSON file: "},
      {file("broken.jsonl", "{\"a\": 1}\n{not json\n"), "Failed to read JSONL file: "},
      {file("truncated.parquet", "PAR1\x01\x02\x03"), "Failed to read Parquet schema: "},
  };
  for (const auto& c : cases) {
    auto r = metadata(c.path);
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(r.ok()) << c.path << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << c.path << ": " << r.error();
  }
}

TEST_F(TableIo, HostileFilesFailCleanly) {
  std::string binary;
  // 7919 is odd, so any 256 bytes in a row hold each byte value once, including NUL, quotes and
  // line breaks. The content is the same on every run, so a failure can be repeated.
  for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
  auto bin = file("binary.csv", binary);
  auto r = metadata(bin);  // counts lines or refuses; never crashes
  if (!r.ok()) {
    EXPECT_TRUE(r.error().starts_with("Failed to parse CSV header: ")) << r.error();
  }
  // Either outcome is accepted here; a refusal only has to come with a message.
  auto p = page({{"filepath", bin}, {"page", 0}, {"pageSize", 10}});
  if (!p.ok()) {
    EXPECT_FALSE(p.error().empty());
  }

  // One record whose first field is 10 MiB. It must count as a single row, and the cell must come
  // back at its full length, not cut short.
  std::string long_line = "a,b\n" + std::string(10 * 1024 * 1024, 'x') + ",1\n";
  auto big = file("long line.csv", long_line);
  auto m = metadata(big);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ((*m)["num_rows"], 1);
  auto lp = page({{"filepath", big}, {"page", 0}, {"pageSize", 10}});
  ASSERT_TRUE(lp.ok()) << lp.error();
  EXPECT_EQ((*lp)["data"]["a"][0].get<std::string>().size(), 10u * 1024 * 1024);

  // A stray inch mark early in a large file: the rest of the file would be one record. The reading stops
  // at the longest line the engine takes instead of holding the rest of the file (and copying it).
  std::string stray = "a,b\n1,2\n3,27\" monitor\n";
  // The loop adds 400,000 lines of 100 bytes, 40,000,000 in all, so this one reservation covers
  // the whole string without regrowing.
  stray.reserve(41'000'000);
  for (int i = 0; i < 400'000; ++i) stray += std::string(99, 'y') + "\n";
  auto inch = file("inch.csv", stray);
  // The row count passed in is the two short data lines plus the 400,000 long ones, 400,002.
  auto sp = page({{"filepath", inch}, {"page", 0}, {"pageSize", 10}, {"totalRows", 400'002}});
  ASSERT_FALSE(sp.ok());
  EXPECT_NE(sp.error().find("Quote parsing error"), std::string::npos) << sp.error();

  // Spaces, parentheses, single quotes, umlauts and a ligature in the name check that the path
  // reaches the engine unaltered, and the umlaut in the cell that the text does.
  auto unicode = file("Umsätze März 2024 (ﬁnal) 'quoted'.csv", "name,wert\nÄpfel,3\n");
  auto u = page({{"filepath", unicode}, {"page", 0}, {"pageSize", 10}});
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ((*u)["data"]["name"], json::array({"Äpfel"}));
}

// The 250 records are built so that pages of 100 differ. Scores are whole numbers up to record 99
// and end in .5 from 100 on, so page 0 must give integers and page 1 floats. Record 7 has an empty
// score, and record 120 has a quoted label with a comma, doubled quotes and a line break.
TEST_F(TableIo, CsvPagesSkipRecordsAndRenderCells) {
  std::string csv = "id,label,score,when,flag\n";
  for (int i = 0; i < 250; ++i) {
    std::string label = i == 120 ? "\"two\nlines, and \"\"quotes\"\"\"" : "item" + std::to_string(i);
    std::string score = i < 100 ? std::to_string(i) : std::to_string(i) + ".5";
    if (i == 7) score = "";
    // Days run from 1 to 28, which suits any month. Remainders 0 to 8 give days 1 to 9 and need
    // the leading zero; remainder 9 already gives 10.
    csv += std::to_string(i) + "," + label + "," + score + ",2024-01-" + (i % 28 < 9 ? "0" : "") +
           std::to_string(i % 28 + 1) + "," + (i % 2 ? "true" : "false") + "\n";
  }
  auto path = file("items.csv", csv);
  auto first = page({{"filepath", path}, {"page", 0}, {"pageSize", 100}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["columns"], json::array({"id", "label", "score", "when", "flag"}));
  EXPECT_EQ((*first)["total_rows"], 251);  // physical lines: the quoted line break adds one
  EXPECT_EQ((*first)["data"]["score"][3], 3);  // whole numbers on this page: integers
  EXPECT_TRUE((*first)["data"]["score"][7].is_null());  // empty field
  EXPECT_EQ((*first)["data"]["when"][0], "2024-01-01");  // a date is text
  EXPECT_EQ((*first)["data"]["flag"][1], true);
  EXPECT_TRUE(first->dump().starts_with(R"({"columns":["id","label","score","when","flag"],"data":{"id":[0,1,)"));

  auto second = page({{"filepath", path}, {"page", 1}, {"pageSize", 100}});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ((*second)["data"]["id"][0], 100);
  EXPECT_EQ((*second)["data"]["score"][0], 100.5);  // decimals on this page: floats
  // Record 120 is index 20 of the page that starts at 100. The doubled quotes come back as single
  // ones and the line break stays in the cell.
  EXPECT_EQ((*second)["data"]["label"][20], "two\nlines, and \"quotes\"");
  // The record after the two-line one sits at the very next index, so the extra physical line must
  // not take up a row of its own.
  EXPECT_EQ((*second)["data"]["id"][21], 121);

  auto last = page({{"filepath", path}, {"page", 2}, {"pageSize", 100}});
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ((*last)["data"]["id"].size(), 50u);  // 250 records; the count of 251 lines asks for 51
  // This page starts after the two-line record. Skipping 200 lines instead of 200 records would
  // begin it one record early.
  EXPECT_EQ((*last)["data"]["id"].back(), 249);

  // Three ways to ask for nothing: page 3 starts at record 300 of 250, a page size of 0, and page
  // 5 with the total supplied by the caller. Each is a success that still names all five columns,
  // with an empty array under each.
  for (json args : {json{{"filepath", path}, {"page", 3}, {"pageSize", 100}},
                    json{{"filepath", path}, {"page", 0}, {"pageSize", 0}},
                    json{{"filepath", path}, {"page", 5}, {"pageSize", 100}, {"totalRows", 250}}}) {
    auto empty = page(args);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ((*empty)["columns"].size(), 5u);
    for (auto& [k, v] : (*empty)["data"].items()) EXPECT_TRUE(v.empty()) << k;
  }

  // The requested order, flag before id, decides both the column list and the key order of the
  // data, although id comes first in the file. The total of 250 differs from the 251 that a count
  // would give, so the check below can tell the two apart.
  auto picked = page({{"filepath", path}, {"page", 0}, {"pageSize", 3}, {"columnNames", {"flag", "id"}}, {"totalRows", 250}});
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ((*picked)["columns"], json::array({"flag", "id"}));
  EXPECT_EQ((*picked)["data"].size(), 2u);
  EXPECT_EQ((*picked)["data"]["id"], json::array({0, 1, 2}));
  EXPECT_EQ((*picked)["total_rows"], 250);  // trusted, not recounted
  EXPECT_TRUE(picked->dump().starts_with(R"({"columns":["flag","id"],"data":{"flag":)"));
}

// Errors from reading a page carry the file name in brackets, while refusals based on the
// extension come without it.
TEST_F(TableIo, CsvPageErrorsGiveHints) {
  // The record with three fields is on the third physical line, so the row number in the message
  // counts the header as row 1.
  auto ragged = file("sales.csv", "a,b\n1,2\n3,4,5\n6,7\n");
  auto r = page({{"filepath", ragged}, {"page", 0}, {"pageSize", 10}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "[sales.csv] Inconsistent column count: Some rows have a different number of columns than the header. "
            "Check row 3. This often happens when data contains unescaped commas or newlines.");
  // The quote opened on the third line is never closed, so the record runs on to the end of the
  // file.
  auto quotes = file("quotes.csv", "a,b\n1,2\n3,\"open\n4,5\n");
  auto q = page({{"filepath", quotes}, {"page", 0}, {"pageSize", 10}, {"totalRows", 3}});
  ASSERT_FALSE(q.ok());
  EXPECT_TRUE(q.error().starts_with("[quotes.csv] Quote parsing error:")) << q.error();
  auto unknown = page({{"filepath", file("cols.csv", "a,b\n1,2\n")}, {"page", 0}, {"pageSize", 10}, {"columnNames", {"zz"}}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.error().starts_with("[cols.csv] ")) << unknown.error();
  EXPECT_EQ(page({{"filepath", file("x.XLS", "")}, {"page", 0}, {"pageSize", 1}}).error(),
            "Excel file reading not yet supported. Please convert to CSV first.");
  EXPECT_EQ(page({{"filepath", file("x.tsv", "")}, {"page", 0}, {"pageSize", 1}}).error(), "Unsupported file type: tsv");
  // This path does not exist, yet the answer is about the extension: the name is judged before the
  // file is looked for.
  EXPECT_EQ(page({{"filepath", "/nowhere/noext"}, {"page", 0}, {"pageSize", 1}}).error(), "Invalid file extension");
}

// The same thousand rows are written as Parquet, as JSON lines and as one JSON array, and the
// three must page alike. The upper-case JSONL extension is deliberate input, since extensions are
// matched without regard to case.
TEST_F(TableIo, ParquetAndJsonPages) {
  // DuckDB's / divides integers as floating point, so half is 0.5 for row 1 and 2.0 for row 4. Row
  // 3 holds NaN, which JSON numbers cannot express, so the page must show null there.
  std::string rows = "SELECT i AS id, 'n' || i AS name, DATE '2024-01-01' + CAST(i AS INTEGER) AS day, "
                     "CASE WHEN i = 3 THEN 'NaN'::DOUBLE ELSE i / 2 END AS half FROM range(1000) t(i)";
  auto parquet = engine_file("t.parquet", rows, "PARQUET");
  auto jsonl = engine_file("t.JSONL", rows, "JSON");
  auto json_array = engine_file("t.json", rows, "JSON, ARRAY true");
  for (const auto& path : {parquet, jsonl, json_array}) {
    auto m = metadata(path);
    ASSERT_TRUE(m.ok()) << path << ": " << m.error();
    EXPECT_EQ((*m)["num_rows"], 1000) << path;
    EXPECT_EQ((*m)["column_names"], json::array({"id", "name", "day", "half"})) << path;
    // Page 9 covers ids 900 to 999, the last full page, so index 99 is the final row, n999.
    auto p = page({{"filepath", path}, {"page", 9}, {"pageSize", 100}});
    ASSERT_TRUE(p.ok()) << path << ": " << p.error();
    EXPECT_EQ((*p)["total_rows"], 1000);
    EXPECT_EQ((*p)["data"]["id"][0], 900) << path;
    EXPECT_EQ((*p)["data"]["id"].size(), 100u);
    EXPECT_EQ((*p)["data"]["name"][99], "n999");
    // Across the three formats only the type is checked; the exact date text is checked once
    // below, for Parquet.
    EXPECT_TRUE((*p)["data"]["day"][0].is_string()) << path;
    auto first = page({{"filepath", path}, {"page", 0}, {"pageSize", 5}, {"columnNames", {"half", "id"}}});
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ((*first)["columns"], json::array({"half", "id"}));
    EXPECT_TRUE((*first)["data"]["half"][3].is_null()) << path;  // NaN
    EXPECT_EQ((*first)["data"]["half"][4], 2.0);
    // Page 10 starts at row 1000, exactly one past the last, and must be an empty success.
    auto past = page({{"filepath", path}, {"page", 10}, {"pageSize", 100}});
    ASSERT_TRUE(past.ok());
    EXPECT_TRUE((*past)["data"]["id"].empty());
    // An empty selection is every column, as none is.
    auto all = page({{"filepath", path}, {"page", 0}, {"pageSize", 2}, {"columnNames", json::array()}});
    ASSERT_TRUE(all.ok()) << path << ": " << all.error();
    EXPECT_EQ((*all)["columns"], json::array({"id", "name", "day", "half"})) << path;
  }
  auto day = page({{"filepath", parquet}, {"page", 0}, {"pageSize", 1}});
  EXPECT_EQ((*day)["data"]["day"][0], "2024-01-01");

  // A Parquet file with a column named like the reader's own row numbers pages all the same.
  auto numbered = engine_file("numbered.parquet", "SELECT i * 10 AS file_row_number, i AS id FROM range(250) t(i)", "PARQUET");
  // Null stands for leaving columnNames out, so the clash of names is tried both with every column
  // and with an explicit list. Page 2 holds rows 200 to 249, and the last value must be the file's
  // own 249 * 10 = 2490, not a row number made up by the reader.
  for (json columns : {json(nullptr), json::array({"id", "file_row_number"})}) {
    json args{{"filepath", numbered}, {"page", 2}, {"pageSize", 100}};
    if (!columns.is_null()) args["columnNames"] = columns;
    auto p = page(args);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ((*p)["data"]["id"].size(), 50u);
    EXPECT_EQ((*p)["data"]["id"][0], 200);
    EXPECT_EQ((*p)["data"]["file_row_number"][49], 2490);
  }
}


// The engine that reads pages stays open between calls: a file written anew under its name, even with
// its old modification time, is read as it is now.
TEST_F(TableIo, AFileWrittenAnewIsReadAsItIsNow) {
  // The first version has one column and three rows, the second two other columns and five rows,
  // so a remembered schema, row count or page would each show up in the checks.
  struct Case {
    std::string name, format;
  } cases[] = {{"again.parquet", "PARQUET"}, {"again.jsonl", "JSON"}, {"again.json", "JSON, ARRAY true"}, {"again.csv", "CSV"}};
  for (const auto& c : cases) {
    auto path = engine_file(c.name, "SELECT i AS old FROM range(3) t(i)", c.format);
    auto before = page({{"filepath", path}, {"page", 0}, {"pageSize", 100}});
    ASSERT_TRUE(before.ok()) << c.name << ": " << before.error();
    ASSERT_EQ((*before)["data"]["old"], json::array({0, 1, 2})) << c.name;
    // Both versions get this same modification time, so the time alone cannot reveal that the file
    // has changed.
    timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    std::filesystem::remove(path);
    engine_file(c.name, "SELECT 10 + i AS fresh, 'x' AS more FROM range(5) t(i)", c.format);
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    // Metadata is asked for before the page, so names and count are checked on their own, not only
    // through the page's data.
    auto m = metadata(path);
    ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
    EXPECT_EQ((*m)["column_names"], json::array({"fresh", "more"})) << c.name;
    EXPECT_EQ((*m)["num_rows"], 5) << c.name;
    auto after = page({{"filepath", path}, {"page", 0}, {"pageSize", 100}});
    ASSERT_TRUE(after.ok()) << c.name << ": " << after.error();
    EXPECT_EQ((*after)["data"]["fresh"], json::array({10, 11, 12, 13, 14})) << c.name;
  }
}

// A number whose JSON form a reader would show with other digits travels as the file's text.
TEST_F(TableIo, NumbersAreShownAsWritten) {
  // 9007199254740993 is 2^53 + 1, which a double rounds to ...992, so it must travel as text. 2^53
  // itself is exact and stays a number. The choice is made for each cell: the big column holds
  // both kinds.
  auto path = file("numbers.csv",
                   "big,huge,price,small,neg\n"
                   "9007199254740993,12345678901234567890,2.50,1,-9007199254740993\n"
                   "9007199254740992,1.5,0.1,2,-9007199254740992\n"
                   "1,0.30000000000000004,1e3,3,-1\n");
  auto p = page({{"filepath", path}, {"page", 0}, {"pageSize", 10}});
  ASSERT_TRUE(p.ok()) << p.error();
  const json& d = (*p)["data"];
  // Only the value must survive, not the notation: 2.50 is expected as the number 2.5 and 1e3 as
  // 1000.0.
  struct Case {
    const char* column;
    std::size_t row;
    json expected;
  } cases[] = {
      {"big", 0, "9007199254740993"},  {"big", 1, 9007199254740992},   {"big", 2, 1},
      {"huge", 0, "12345678901234567890"}, {"huge", 1, 1.5},         {"huge", 2, 0.30000000000000004},
      {"price", 0, 2.5},               {"price", 1, 0.1},              {"price", 2, 1000.0},
      {"small", 0, 1},                 {"neg", 0, "-9007199254740993"}, {"neg", 1, -9007199254740992},
  };
  // What the page's JSON text tells apart: text, whole numbers (signed or not is no part of the text), others.
  auto kind = [](const json& j) { return j.is_number_unsigned() ? json::value_t::number_integer : j.type(); };
  for (const auto& c : cases) {
    EXPECT_EQ(d[c.column][c.row], c.expected) << c.column << "[" << c.row << "]";
    // Comparing values alone would let an integer 1000 pass for 1000.0, because the JSON library
    // treats equal numbers of different types as equal. The kind is therefore checked as well.
    EXPECT_EQ(kind(d[c.column][c.row]), kind(c.expected)) << c.column << "[" << c.row << "]";
  }
}

TEST_F(TableIo, AMissingFileSaysSo) {
  auto path = file("gone.csv", "a\n1\n");
  std::filesystem::remove(path);
  // The second call already supplies the row total and the columns, the first neither. The missing
  // file must be reported the same way in both cases.
  for (json args : {json{{"filepath", path}, {"page", 0}, {"pageSize", 10}},
                    json{{"filepath", path}, {"page", 0}, {"pageSize", 10}, {"totalRows", 1}, {"columnNames", {"a"}}}}) {
    auto r = page(args);
    ASSERT_FALSE(r.ok());
    // The operating system's reason, which the tables view reads as "the file is gone".
    EXPECT_NE(r.error().find("No such file or directory (os error 2)"), std::string::npos) << r.error();
    // The message starts with the failed action and not with the bracketed file name that parse
    // errors carry.
    EXPECT_TRUE(r.error().starts_with("Failed to ")) << r.error();
  }
}

}  // namespace
}  // namespace orvelle
