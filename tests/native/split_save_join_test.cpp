// split_table, save_table and join_files through the real command table.
#include <gtest/gtest.h>

#include "engine/duckdb.hpp"
#include "app/host_setup.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using testing::call;

class SplitSaveJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = make_host({}).value();
    out_ = home_.path() / "out";
    std::filesystem::create_directories(out_);
  }
  std::string file(const std::string& name, std::string_view contents) {
    auto p = home_.path() / name;
    testing::write_file(p, contents);
    return p.string();
  }
  command::Reply run(const std::string& command, json args) { return call(host_->commands(), command, args); }
  std::vector<std::string> outputs() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(out_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string rows(int n) {
    std::string csv = "id,name\n";
    for (int i = 0; i < n; ++i) csv += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    return csv;
  }
  testing::TempHome home_;
  std::unique_ptr<Host> host_;
  std::filesystem::path out_;
};

TEST_F(SplitSaveJoin, SplitsAFileIntoNamedChunks) {
  auto input = file("sales.csv", rows(10));
  ASSERT_TRUE(run("split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 3}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"sales_0_4.csv", "sales_4_8.csv", "sales_8_10.csv"}));
  EXPECT_EQ(testing::read_file(out_ / "sales_0_4.csv"), "id,name\n0,n0\n1,n1\n2,n2\n3,n3\n");
  EXPECT_EQ(testing::read_file(out_ / "sales_8_10.csv"), "id,name\n8,n8\n9,n9\n");
}

TEST_F(SplitSaveJoin, SplitEdgeCases) {
  ASSERT_TRUE(run("split_table", {{"inputPath", file("two.csv", rows(2))}, {"outputDir", out_.string()}, {"numSplits", 5}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"two_0_1.csv", "two_1_2.csv"}));
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  ASSERT_TRUE(run("split_table", {{"inputPath", file("empty.csv", "id,name\n")}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_TRUE(outputs().empty());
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
  auto unwritable = run("split_table", {{"inputPath", file("x.csv", rows(4))}, {"outputDir", "/proc/no/such/dir"}, {"numSplits", 2}});
  EXPECT_TRUE(unwritable.error().starts_with("Failed to create output file: ")) << unwritable.error();
}

TEST_F(SplitSaveJoin, SplitsTextAndKeepsQuotedRecordsWhole) {
  ASSERT_TRUE(run("split_table", {{"csvData", rows(5)}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"data_0_3.csv", "data_3_5.csv"}));
  EXPECT_EQ(testing::read_file(out_ / "data_3_5.csv"), "id,name\n3,n3\n4,n4\n");
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  // Physical lines name the files; records keep their quoted line breaks.
  auto input = file("notes.csv", "id,note\n1,\"a\nb\"\n2,plain\n3,\"x, y\"\n");
  ASSERT_TRUE(run("split_table", {{"inputPath", input}, {"outputDir", out_.string()}, {"numSplits", 2}}).ok());
  EXPECT_EQ(outputs(), (std::vector<std::string>{"notes_0_2.csv", "notes_2_4.csv"}));
  EXPECT_EQ(testing::read_file(out_ / "notes_0_2.csv"), "id,note\n1,\"a\nb\"\n2,plain\n");
  EXPECT_EQ(testing::read_file(out_ / "notes_2_4.csv"), "id,note\n3,\"x, y\"\n");
}

TEST_F(SplitSaveJoin, SavesCsvAndParquetAsCsv) {
  auto input = file("in.csv", "a,b\n1,\"x,y\"\n2,\n");
  auto target = out_ / "saved.csv";
  testing::write_file(target, "old contents that must go");
  ASSERT_TRUE(run("save_table", {{"inputPath", input}, {"outputPath", target.string()}}).ok());
  EXPECT_EQ(testing::read_file(target), "a,b\n1,\"x,y\"\n2,\n");
  auto parquet = (home_.path() / "t.parquet").string();
  {
    auto s = engine::Session::open();
    ASSERT_TRUE(s->con.exec("COPY (SELECT 1 AS n, 'z' AS s) TO " + engine::quote_literal(parquet) + " (FORMAT PARQUET)").ok());
  }
  ASSERT_TRUE(run("save_table", {{"inputPath", parquet}, {"outputPath", (out_ / "p.csv").string()}}).ok());
  EXPECT_EQ(testing::read_file(out_ / "p.csv"), "n,s\n1,z\n");
  EXPECT_EQ(run("save_table", {{"inputPath", file("x.json", "[]")}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Unsupported input file type: json");
  EXPECT_EQ(run("save_table", {{"inputPath", file("x.XLS", "")}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Excel file export is not yet supported. Please convert to CSV first.");
  EXPECT_EQ(run("save_table", {{"inputPath", "/tmp/noext"}, {"outputPath", (out_ / "j.csv").string()}}).error(),
            "Invalid input file extension");
  EXPECT_TRUE(run("save_table", {{"inputPath", (home_.path() / "missing.csv").string()}, {"outputPath", (out_ / "m.csv").string()}})
                  .error()
                  .starts_with("Failed to read CSV: "));
  EXPECT_FALSE(std::filesystem::exists(out_ / "m.csv"));
}

TEST_F(SplitSaveJoin, JoinsFilesWithTheSameSchema) {
  auto a = file("a.csv", "id,v\n1,x\n2,y\n");
  auto b = file("b.csv", "id,v\n3,z\n");
  auto target = out_ / "joined.csv";
  ASSERT_TRUE(run("join_files", {{"inputPaths", {a, b}}, {"outputPath", target.string()}}).ok());
  EXPECT_EQ(testing::read_file(target), "id,v\n1,x\n2,y\n3,z\n");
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
  EXPECT_FALSE(std::filesystem::exists(out_ / "bad.csv"));
}

}  // namespace
}  // namespace orvelle
