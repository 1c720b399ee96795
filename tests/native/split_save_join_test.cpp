// split_table, save_table and join_files through the real command table.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "engine/duckdb.hpp"
#include "app/host_setup.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using testing::call;

// Each test gets a fresh host and a temporary home. Inputs lie directly in the home and outputs in
// "out" below it, so a listing of "out" shows exactly what a command left behind.
class SplitSaveJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = make_host({}).value();
    out_ = home_.path() / "out";
    std::filesystem::create_directories(out_);
  }
  // Writes an input file and returns its path. Using the same name twice in a test replaces the
  // earlier file.
  std::string file(const std::string& name, std::string_view contents) {
    auto p = home_.path() / name;
    testing::write_file(p, contents);
    return p.string();
  }
  command::Reply run(const std::string& command, json args) { return call(host_->commands(), command, args); }
  // Sorted because a directory is listed in no particular order. The sort is by text, so
  // "x_10_12.csv" comes before "x_2_4.csv".
  std::vector<std::string> outputs() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(out_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A header and n records counted from zero: rows(2) is "id,name\n0,n0\n1,n1\n". The id equals
  // the record's index, so file names and contents can be checked against each other.
  static std::string rows(int n) {
    std::string csv = "id,name\n";
    for (int i = 0; i < n; ++i) csv += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    return csv;
  }
  testing::TempHome home_;
  std::unique_ptr<Host> host_;
  std::filesystem::path out_;
};

// The chunk size is the record count divided by the parts, rounded up: 10 / 3 gives 4, hence 0-4,
// 4-8 and a shorter 8-10. The second number in a name is exclusive, and each file repeats the
// header.
TEST_F(SplitSaveJoin, SplitsAFileIntoNamedChunks) {
  auto input = file("sales.csv", rows(10));
  ASSERT_TRUE(run("split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 3}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"sales_0_4.csv", "sales_4_8.csv", "sales_8_10.csv"}));
  EXPECT_EQ(testing::read_file(out_ / "sales_0_4.csv"), "id,name\n0,n0\n1,n1\n2,n2\n3,n3\n");
  EXPECT_EQ(testing::read_file(out_ / "sales_8_10.csv"), "id,name\n8,n8\n9,n9\n");
}

TEST_F(SplitSaveJoin, AFileWithALongNameSplitsIntoNamesTheFileSystemHolds) {
  std::string stem(250, 'n');  // with ".csv", 254 bytes: a name that fits, whose parts' names would not
  ASSERT_TRUE(run("split_table", {{"inputPath", file(stem + ".csv", rows(10))}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  auto names = outputs();
  ASSERT_EQ(names.size(), 2u);
  // The stem is cut just enough to reach the 255-byte limit on a Linux file name. "_0_5.csv" takes
  // 8 bytes and leaves 247 of the 250 letters; "_5_10.csv" takes 9 and leaves 246.
  for (const auto& name : names) EXPECT_EQ(name.size(), 255u) << name;
  // Searched by its ending, since the cut stems differ in length.
  auto second = std::ranges::find_if(names, [](const std::string& n) { return n.ends_with("n_5_10.csv"); });
  ASSERT_NE(second, names.end());
  EXPECT_EQ(testing::read_file(out_ / *second), "id,name\n5,n5\n6,n6\n7,n7\n8,n8\n9,n9\n");
}

TEST_F(SplitSaveJoin, SplitEdgeCases) {
  // With fewer records than parts, the chunk size is 1 and two files come out, not five with three
  // of them empty.
  ASSERT_TRUE(run("split_table", {{"inputPath", file("two.csv", rows(2))}, {"outputDir", out_.string()}, {"numSplits", 5}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"two_0_1.csv", "two_1_2.csv"}));
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  // A header without records is no error, but there is nothing to write either.
  ASSERT_TRUE(run("split_table", {{"inputPath", file("empty.csv", "id,name\n")}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_TRUE(outputs().empty());
  // Inputs are refused by their extension: the .xlsx file is empty, and its message still speaks
  // of Excel. Both 0 and 1 fall below the minimum of two parts.
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"outputDir", out_.string()}, {"numSplits", 2}}, "Either csv_data or input_path must be provided"},
      {{{"csvData", "a\n1\n"}, {"outputDir", out_.string()}, {"numSplits", 1}}, "Number of splits must be at least 2"},
      {{{"csvData", "a\n1\n"}, {"outputDir", out_.string()}, {"numSplits", 0}}, "Number of splits must be at least 2"},
      {{{"inputPath", file("book.xlsx", "")}, {"outputDir", out_.string()}, {"numSplits", 2}},
       "Excel file splitting is not yet supported. Please convert to CSV first."},
      {{{"inputPath", file("data.json", "[]")}, {"outputDir", out_.string()}, {"numSplits", 2}}, "Unsupported file type: json"},
      {{{"inputPath", file("noext", "a\n")}, {"outputDir", out_.string()}, {"numSplits", 2}}, "Invalid file extension"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("split_table", c.args).error(), c.error) << c.args.dump();
  // Nobody can create folders under /proc, not even root, so this fails whoever runs the test. The
  // system's reason after the prefix is left open.
  auto unwritable = run("split_table", {{"inputPath", file("x.csv", rows(4))}, {"outputDir", "/proc/no/such/dir"}, {"numSplits", 2}});
  EXPECT_TRUE(unwritable.error().starts_with("Failed to create output file: ")) << unwritable.error();
}

TEST_F(SplitSaveJoin, SplitsTextAndKeepsQuotedRecordsWhole) {
  // Text input has no file name, so the parts are called "data". Five records in two parts round
  // up to 3, then 2.
  ASSERT_TRUE(run("split_table", {{"csvData", rows(5)}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"data_0_3.csv", "data_3_5.csv"}));
  EXPECT_EQ(testing::read_file(out_ / "data_3_5.csv"), "id,name\n3,n3\n4,n4\n");
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  // Records name the files, as the table page counts rows; records keep their quoted line breaks.
  auto input = file("notes.csv", "id,note\n1,\"a\nb\"\n2,plain\n3,\"x, y\"\n");
  ASSERT_TRUE(run("split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"notes_0_2.csv", "notes_2_3.csv"}));
  // Three records in two parts give 2 and 1. The first file holds two records on three lines after
  // the header, so counting line feeds would have cut at the wrong place.
  EXPECT_EQ(testing::read_file(out_ / "notes_0_2.csv"), "id,note\n1,\"a\nb\"\n2,plain\n");
  EXPECT_EQ(testing::read_file(out_ / "notes_2_3.csv"), "id,note\n3,\"x, y\"\n");
}

TEST_F(SplitSaveJoin, SavesCsvAndParquetAsCsv) {
  auto input = file("in.csv", "a,b\n1,\"x,y\"\n2,\n");
  auto target = out_ / "saved.csv";
  // Longer than the new contents, so a write that did not replace the whole file would leave a
  // visible tail.
  testing::write_file(target, "old contents that must go");
  ASSERT_TRUE(run("save_table", {{"inputPath", input}, {"outputPath", target.string()}}).ok());
  EXPECT_EQ(testing::read_file(target), "a,b\n1,\"x,y\"\n2,\n");
  auto parquet = (home_.path() / "t.parquet").string();
  {
    // The Parquet file is made by a session of its own, closed at the end of the block before the
    // host reads the file.
    auto s = engine::Session::open();
    ASSERT_TRUE(s->con.exec("COPY (SELECT 1 AS n, 'z' AS s) TO " + engine::quote_literal(parquet) + " (FORMAT PARQUET)").ok());
  }
  ASSERT_TRUE(run("save_table", {{"inputPath", parquet}, {"outputPath", (out_ / "p.csv").string()}}).ok());
  EXPECT_EQ(testing::read_file(out_ / "p.csv"), "n,s\n1,z\n");
  EXPECT_EQ(run("save_table", {{"inputPath", file("x.json", "[]")}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Unsupported input file type: json");
  // The extension is matched without regard to case, so "XLS" gets the Excel message and not the
  // one for unknown types.
  EXPECT_EQ(run("save_table", {{"inputPath", file("x.XLS", "")}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Excel file export is not yet supported. Please convert to CSV first.");
  EXPECT_EQ(run("save_table", {{"inputPath", "/tmp/noext"}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Invalid input file extension");
  EXPECT_TRUE(run("save_table", {{"inputPath", (home_.path() / "missing.csv").string()}, {"outputPath", (out_ / "m.csv").string()}})
                  .error()
                  .starts_with("Failed to read CSV: "));
  // The input failed to open, so no empty or partial target may appear.
  EXPECT_FALSE(std::filesystem::exists(out_ / "m.csv"));
}

// Blank lines before the header: the engine passes over them and takes the next line as the header, and
// so does every command that cuts the file (pages, split, join, queries).
TEST_F(SplitSaveJoin, BlankLinesBeforeTheHeaderArePassedOver) {
  // First an empty line, then a line of spaces followed by an empty one: both count as blank.
  for (std::string lead : {"\n", "  \n\n"}) {
    std::string body;
    for (int i = 0; i < 6; ++i) body += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    auto input = file("lead.csv", lead + "id,name\n" + body);
    auto meta = run("get_file_metadata", {{"filePath", input}});
    ASSERT_TRUE(meta.ok()) << meta.error();
    EXPECT_EQ((*meta)["column_names"], json::array({"id", "name"}));
    // Pages count from zero, so page 1 with 4 rows each begins at row 4 and holds the last two of
    // six. A blank line wrongly counted as a record would shift these ids.
    auto second = run("get_table_data", {{"filepath", input}, {"page", 1}, {"pageSize", 4}, {"columnNames", {"id", "name"}}, {"totalRows", 6}});
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ((*second)["data"]["id"], json::array({4, 5}));
    auto counted = run("execute_sql", {{"inputPath", input}, {"sql", "SELECT count(*) AS n, max(name) AS last FROM data"}});
    ASSERT_TRUE(counted.ok()) << counted.error();
    EXPECT_EQ((*counted)["csvData"], "n,last\n6,n5\n");
    // The previous round of the loop left its chunks here, and the listing below must show this
    // round's alone.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ASSERT_TRUE(run("split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
    EXPECT_EQ(outputs(), (std::vector<std::string>{"lead_0_3.csv", "lead_3_6.csv"}));
    // The chunk begins with the header itself; the blank lines in front of it are not copied into
    // the parts.
    EXPECT_EQ(testing::read_file(out_ / "lead_3_6.csv"), "id,name\n3,n3\n4,n4\n5,n5\n");
    auto joined = home_.path() / "joined.csv";
    ASSERT_TRUE(run("join_files", {{"inputPaths", {input, file("more.csv", lead + "id,name\n9,n9\n")}}, {"outputPath", joined.string()}}).ok());
    // Both inputs begin with blank lines, and the result has neither those nor a second header.
    EXPECT_EQ(testing::read_file(joined), "id,name\n" + body + "9,n9\n");
  }
}

// The first file sets the schema and supplies the header; the records of the others follow in the
// order given.
TEST_F(SplitSaveJoin, JoinsFilesWithTheSameSchema) {
  auto a = file("a.csv", "id,v\n1,x\n2,y\n");
  auto b = file("b.csv", "id,v\n3,z\n");
  auto target = out_ / "joined.csv";
  ASSERT_TRUE(run("join_files", {{"inputPaths", {a, b}}, {"outputPath", target.string()}}).ok());
  EXPECT_EQ(testing::read_file(target), "id,v\n1,x\n2,y\n3,z\n");
  // The column names agree, but 1.5 makes `id` a decimal where the first file has whole numbers,
  // so types must match as well as names. The table below also has the same columns in another
  // order, which is refused too.
  auto decimals = file("c.csv", "id,v\n1.5,x\n");
  struct Case {
    json paths;
    std::string error;
  } cases[] = {
      {json::array(), "No input files provided"},
      {json::array({a}), "At least 2 files are required to join"},
      {json::array({a, decimals}), "File " + decimals + " has a different schema than the first file. All files must have the same columns."},
      {json::array({a, file("r.csv", "v,id\nx,1\n")}),
       "File " + (home_.path() / "r.csv").string() + " has a different schema than the first file. All files must have the same columns."},
      {json::array({a, file("d.xlsx", "")}), "Excel file joining is not yet supported: " + (home_.path() / "d.xlsx").string() + ". Please convert to CSV first."},
      {json::array({a, file("d.txt", "")}), "Unsupported file type for: " + (home_.path() / "d.txt").string()},
      {json::array({a, "/tmp/noext"}), "Invalid file extension for: /tmp/noext"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run("join_files", {{"inputPaths", c.paths}, {"outputPath", (out_ / "bad.csv").string()}}).error(), c.error)
        << c.paths.dump();
  // All the refused joins were given this one target, and none of them may have created it.
  EXPECT_FALSE(std::filesystem::exists(out_ / "bad.csv"));
}


// Fixtures that re-rendering would change: leading zeros, "2.50", times, integers past 2^53, quoted line
// breaks and quotes, CRLF, blank lines, no final line feed.
struct Fixture {
  // Doubles as the file's name on disk, and its stem becomes the prefix of the split files.
  const char* name;
  std::string bytes;
};

// Built anew on each call, including the large "many.csv", which lets the tests cover files of
// many records as well as tiny ones.
std::vector<Fixture> fixtures() {
  std::string many = "n,text\n";
  // Multiples of 997 become a record on two lines and other multiples of 1999 a blank line. Zero
  // is a multiple of both and takes the first branch, so blanks begin at 1999. There are 75 of
  // them below 150000, which leaves 149925 records.
  for (int i = 0; i < 150000; ++i)
    many += i % 997 == 0 ? std::to_string(i) + ",\"two\nlines\"\n" : i % 1999 == 0 ? "\n" : std::to_string(i) + ",x\n";
  return {
      {"mixed.csv",
       "id,code,price,time,big,note\n"
       "1,01234,2.50,07:30,9007199254740993,\"line one\nline two\"\n"
       "\n"
       "2,00007,3.10,23:59,12345678901234567890,plain\n"
       "3,\"0\",\"1,5\",00:00,-9007199254740993,\"say \"\"hi\"\"\"\n"
       "4,01234,2.50,07:30,1,last"},
      {"crlf.csv",
       "id,code,price\r\n1,01234,2.50\r\n\r\n2,\"a\r\nb\",07:30\r\n3,9007199254740993,x\r\n4,5,6\r\n5,7,8\r\n"},
      {"many.csv", many},
  };
}

// Records as the table page counts them: a line feed outside double quotes ends one; blank lines are
// not records. Written apart from the host's scanner on purpose.
struct Records {
  // Offset of the first byte after the header's line feed, so `substr(0, header_end)` is the
  // header with its line end.
  std::size_t header_end = 0;
  // Records after the header; neither the header nor blank lines are included.
  std::uint64_t count = 0;
};
// One pass over the bytes with three flags. The first line is taken as the header even if it is
// blank, so inputs here must not begin with blank lines. Empty input gives zero for both fields.
Records reference_records(std::string_view bytes) {
  Records r;
  bool quoted = false, header = true, blank = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // A doubled quote inside a field flips the flag twice and so changes nothing: in "say ""hi"""
    // the state is right again after each pair.
    if (c == '"') quoted = !quoted;
    // A carriage return counts as blank, so an empty line in a CRLF file is not taken for a
    // record.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') blank = false;
    // The last byte ends a record too, which counts a final line without a line feed.
    bool end = (c == '\n' && !quoted) || i + 1 == bytes.size();
    if (!end) continue;
    if (header) r.header_end = i + 1, header = false;
    else if (!blank) ++r.count;
    blank = true;
  }
  return r;
}

// Reads the ranges back from the file names and checks that they join without gap or overlap, that
// each holds as many records as its name says, and that the chunks without their headers add up to
// the source. With 3 parts, the 4 records of "mixed.csv" give chunks of 2: 0-2 and 2-4.
TEST_F(SplitSaveJoin, SplitChunksAreTheSourceBytesCutBetweenRecords) {
  for (const auto& f : fixtures()) {
    auto input = file(f.name, f.bytes);
    auto source = reference_records(f.bytes);
    std::string header = f.bytes.substr(0, source.header_end);
    std::string stem = std::filesystem::path(f.name).stem().string();
    // Seven is more than some fixtures have records, so those must yield fewer files than asked
    // for.
    for (std::uint64_t parts : {2, 3, 7}) {
      for (bool from_text : {false, true}) {
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        json args = {{"outputDir", out_.string()}, {"numSplits", parts}};
        // The same bytes go in once as text and once as a file, and both ways must cut alike.
        if (from_text) args["csvData"] = f.bytes;
        else args["inputPath"] = input;
        auto r = run("split_table", args);
        ASSERT_TRUE(r.ok()) << f.name << ": " << r.error();
        std::string prefix = from_text ? "data_" : stem + "_";
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        for (const auto& name : outputs()) {
          ASSERT_TRUE(name.starts_with(prefix)) << name;
          std::uint64_t first = 0, end = 0;
          // Both numbers must parse; otherwise a file with an odd name would enter the list with
          // zeros.
          ASSERT_EQ(std::sscanf(name.c_str() + prefix.size(), "%lu_%lu.csv", &first, &end), 2) << name;
          ranges.emplace_back(first, end);
        }
        // The listing is in text order, where 10 comes before 2; adjoining ranges can be checked
        // in number order alone.
        std::sort(ranges.begin(), ranges.end());
        std::string joined;
        std::uint64_t next = 0;
        for (auto [first, end] : ranges) {
          std::string chunk = testing::read_file(out_ / (prefix + std::to_string(first) + "_" + std::to_string(end) + ".csv"));
          ASSERT_TRUE(chunk.starts_with(header)) << f.name;
          EXPECT_EQ(first, next) << f.name;
          EXPECT_EQ(reference_records(chunk).count, end - first) << f.name << " " << first << "-" << end;
          // The repeated header is cut off so that the pieces can be compared with the source
          // after its own header.
          joined += chunk.substr(header.size());
          next = end;
        }
        // Catches missing chunks at the end, which the checks inside the loop cannot see.
        EXPECT_EQ(next, source.count) << f.name;
        // Equality inside EXPECT_TRUE keeps a failure from printing megabytes of text. Blank lines
        // and line ends are part of the comparison, so they must land in one chunk or another.
        EXPECT_TRUE(joined == f.bytes.substr(header.size())) << f.name << " split into " << parts;
      }
    }
  }
}

TEST_F(SplitSaveJoin, ExportCopiesTheBytesEvenOntoItself) {
  for (const auto& f : fixtures()) {
    auto input = file(f.name, f.bytes);
    auto target = out_ / f.name;
    testing::write_file(target, "old");
    ASSERT_TRUE(run("save_table", {{"inputPath", input}, {"outputPath", target.string()}}).ok()) << f.name;
    EXPECT_TRUE(testing::read_file(target) == f.bytes) << f.name;
    // Input and output are the same file here. Emptying the target before reading the source would
    // destroy the data.
    ASSERT_TRUE(run("save_table", {{"inputPath", input}, {"outputPath", input}}).ok()) << f.name;
    EXPECT_TRUE(testing::read_file(input) == f.bytes) << f.name;
  }
  // One file per fixture, so a temporary file left behind would raise the count.
  EXPECT_EQ(outputs().size(), fixtures().size());  // nothing else left beside the targets
}

// The `v` columns contain "x" and "2.50 EUR", so both files have a text column there and the
// schemas agree, although 01234 and 07:30 alone would look like other types.
TEST_F(SplitSaveJoin, JoinWritesRecordsAsTheyAre) {
  auto a = file("a.csv", "id,v\r\n1,01234\r\n2,\"x\r\ny\"");  // no final line end
  auto b = file("b.csv", "id,v\r\n3,07:30\r\n\r\n4,2.50 EUR\r\n");
  auto target = out_ / "joined.csv";
  auto joined = run("join_files", {{"inputPaths", {a, b}}, {"outputPath", target.string()}});
  ASSERT_TRUE(joined.ok()) << joined.error();
  // A line end is added after the last record of the first file, or "3,07:30" would run into it.
  // It is CRLF like the rest. The blank line inside the second file is kept.
  EXPECT_EQ(testing::read_file(target), "id,v\r\n1,01234\r\n2,\"x\r\ny\"\r\n3,07:30\r\n\r\n4,2.50 EUR\r\n");
  // Onto one of its own inputs.
  ASSERT_TRUE(run("join_files", {{"inputPaths", {a, b}}, {"outputPath", a}}).ok());
  // Same inputs, same result: the first file has to be read to its end before it is replaced.
  EXPECT_EQ(testing::read_file(a), testing::read_file(target));
}

// A failure while writing leaves whatever was at the target as it was, and nothing beside it.
TEST_F(SplitSaveJoin, AFailedWriteLeavesTheOldFile) {
  // About 20 kB, well over the size limit set below, so each half of a split also exceeds it.
  std::string big = "id,text\n";
  while (big.size() < 20000) big += std::to_string(big.size()) + ",some text to fill the file\n";
  auto input = file("big.csv", big);
  auto other = file("other.csv", big);
  auto parquet = (home_.path() / "p.parquet").string();
  {
    auto s = engine::Session::open();
    ASSERT_TRUE(s->con.exec("COPY (SELECT range AS n, 'text ' || range AS s FROM range(5000)) TO " +
                            engine::quote_literal(parquet) + " (FORMAT PARQUET)").ok());
  }
  // Name of the first of two chunks, with the half rounded up as the split does: 7 records would
  // give "big_0_4.csv".
  auto chunk = out_ / ("big_0_" + std::to_string((reference_records(big).count + 1) / 2) + ".csv");
  // Each row names the file its command would replace, so one loop can check them all in the same
  // way.
  struct Case {
    const char* what;
    std::string command;
    json args;
    std::filesystem::path target;
  } cases[] = {
      {"save csv", "save_table", {{"inputPath", input}, {"outputPath", (out_ / "saved.csv").string()}}, out_ / "saved.csv"},
      {"save parquet", "save_table", {{"inputPath", parquet}, {"outputPath", (out_ / "p.csv").string()}}, out_ / "p.csv"},
      {"join", "join_files", {{"inputPaths", {input, other}}, {"outputPath", (out_ / "j.csv").string()}}, out_ / "j.csv"},
      {"split", "split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 2}}, chunk},
  };
  // Root may write whatever the permission bits say, so the second half of each round is skipped
  // for it.
  auto folder_writable = [&] { return ::access(out_.c_str(), W_OK) == 0; };
  for (const auto& c : cases) {
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // Written before the limit takes hold, so there is an old file to lose.
    testing::write_file(c.target, "old");
    {
      testing::FileSizeLimit limit(4096);  // every write past 4 KiB fails
      // Restarted inside the block so that the worker starts with the limit in force; the restart
      // after the block brings back one without it.
      testing::restart_engine_worker(*host_);
      auto r = run(c.command, c.args);
      ASSERT_FALSE(r.ok()) << c.what;
      // The system's text for a write past the size limit, which shows that the command failed for
      // the intended reason and passed that reason on.
      EXPECT_NE(r.error().find("File too large"), std::string::npos) << c.what << ": " << r.error();
    }
    testing::restart_engine_worker(*host_);
    EXPECT_EQ(testing::read_file(c.target), "old") << c.what;
    // The target is the one file left: no temporary file, and for a split no other chunk.
    EXPECT_EQ(outputs(), std::vector<std::string>{c.target.filename().string()}) << c.what;
    // A folder that cannot be written: the same, where permissions apply (not to root).
    ::chmod(out_.c_str(), 0555);
    // The folder is now read-only, so no new file can be created in it. It is made writable again
    // afterwards; otherwise the next round could not empty it.
    if (!folder_writable()) {
      auto r = run(c.command, c.args);
      EXPECT_TRUE(r.error().starts_with("Failed to create output file: Permission denied")) << c.what << ": " << r.error();
      EXPECT_EQ(testing::read_file(c.target), "old") << c.what;
      EXPECT_EQ(outputs(), std::vector<std::string>{c.target.filename().string()}) << c.what;
    }
    ::chmod(out_.c_str(), 0755);
  }
}

TEST_F(SplitSaveJoin, DataLossAndRunawayCases) {
  auto target = out_ / "keep.csv";
  // Serves two checks: the failed save must not touch it, and it must still be listed after the
  // split further down.
  testing::write_file(target, "precious");
  // An empty CSV fails as its metadata does and keeps the target.
  EXPECT_EQ(run("save_table", {{"inputPath", file("empty.csv", "")}, {"outputPath", target.string()}}).error(),
            "Failed to parse CSV: empty CSV file: there is no header line");
  EXPECT_EQ(testing::read_file(target), "precious");
  // A split count near 2^64 ends: one record per file.
  ASSERT_TRUE(run("split_table", {{"inputPath", file("three.csv", rows(3))},
                                  {"outputDir", out_.string()},
                                  {"numSplits", std::numeric_limits<std::uint64_t>::max()}})
                  .ok());
  // Rounding up as (rows + parts - 1) / parts would overflow: 3 + (2^64 - 1) - 1 wraps to 1, and
  // the division gives a chunk size of 0, with which a loop would not advance. The size must be at
  // least 1, hence three files.
  EXPECT_EQ(outputs(), (std::vector<std::string>{"keep.csv", "three_0_1.csv", "three_1_2.csv", "three_2_3.csv"}));
  // A compressed-looking name still gets plain CSV.
  auto csv = file("plain.csv", "a,b\n1,2\n");
  ASSERT_TRUE(run("save_table", {{"inputPath", csv}, {"outputPath", (out_ / "o.csv.gz").string()}}).ok());
  EXPECT_EQ(testing::read_file(out_ / "o.csv.gz"), "a,b\n1,2\n");
  auto parquet = (home_.path() / "g.parquet").string();
  {
    auto s = engine::Session::open();
    ASSERT_TRUE(s->con.exec("COPY (SELECT 1 AS n) TO " + engine::quote_literal(parquet) + " (FORMAT PARQUET)").ok());
  }
  // Repeated with Parquet because DuckDB's COPY picks gzip by itself for a name that ends in
  // ".gz".
  ASSERT_TRUE(run("save_table", {{"inputPath", parquet}, {"outputPath", (out_ / "p.csv.gz").string()}}).ok());
  EXPECT_EQ(testing::read_file(out_ / "p.csv.gz"), "n\n1\n");
}

// Each input has a .csv name, so the extension check lets it through and the kind of file must be
// what stops it. Six commands are tried on each of the three inputs.
TEST_F(SplitSaveJoin, OnlyRegularFilesAreRead) {
  auto fifo = home_.path() / "pipe.csv";
  // Opening a pipe for reading normally blocks until someone writes to it, so a command that just
  // opened it would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto zero = home_.path() / "zero.csv";
  // Reading /dev/zero has no end. It is reached through a link, so the check must look at what the
  // link points to.
  std::filesystem::create_symlink("/dev/zero", zero);
  auto dir = home_.path() / "folder.csv";
  std::filesystem::create_directories(dir);
  // Goes first in the join, so the failure concerns the second input and the message must name
  // that one.
  auto good = file("good.csv", rows(2));
  struct Case {
    std::filesystem::path input;
    std::string reason;
  } inputs[] = {{fifo, "not a regular file"}, {zero, "not a regular file"}, {dir, "Is a directory (os error 21)"}};
  for (const auto& c : inputs) {
    std::string p = c.input.string();
    struct Call {
      std::string command;
      json args;
      std::string error;
    } calls[] = {
        {"split_table", {{"inputPath", p}, {"outputDir", out_.string()}, {"numSplits", 2}}, "Failed to count CSV rows: "},
        {"save_table", {{"inputPath", p}, {"outputPath", (out_ / "s.csv").string()}}, "Failed to read CSV: "},
        {"join_files", {{"inputPaths", {good, p}}, {"outputPath", (out_ / "j.csv").string()}}, "Failed to read CSV " + p + ": "},
        {"convert_file_to_utf8", {{"inputPath", p}, {"outputDir", out_.string()}}, "Failed to detect encoding: "},
        {"check_file_encoding", {{"filePath", p}}, "Failed to detect encoding: "},
        {"convert_json_to_jsonl", {{"inputPath", p}, {"outputPath", (out_ / "j.jsonl").string()}}, "Failed to open JSON file: "},
    };
    // Each command keeps its own prefix; the reason may name the path and the kind of file before it.
    for (const auto& call : calls) {
      auto error = run(call.command, call.args).error();
      EXPECT_TRUE(error.starts_with(call.error)) << call.command << ": " << error;
      // Three endings are accepted because the commands word the reason differently; which one a
      // command uses is not fixed here.
      EXPECT_TRUE(error.ends_with(c.reason) || error.ends_with(", not a regular file") || error.ends_with(" is a folder, not a file"))
          << call.command << ": " << error;
    }
  }
  // Eighteen refused calls, and none may have left an output, not even an empty one.
  EXPECT_TRUE(outputs().empty());
}

}  // namespace
}  // namespace orvelle
