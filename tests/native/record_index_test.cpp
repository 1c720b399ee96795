// The run's record index: deep pages through it equal the plain walk's, a changed file drops it, and its
// memory bound drops the least recently used files first.
#include "commands/table/io/record_index.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/record_walk.hpp"
#include "commands/table/engine_work.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using namespace commands::table::io;
using command::json;
using testing::call;

constexpr std::uint64_t step = RecordIndex::step;

// Rows of every awkward kind, short so a few index intervals fit in a small file.
std::string awkward_csv(std::uint64_t rows, unsigned seed, const char* crlf = "\r\n") {
  std::mt19937 rng(seed);
  std::string s = std::string("id,text") + crlf;
  for (std::uint64_t i = 0; i < rows; ++i) {
    s += std::to_string(i);
    switch (rng() % 8) {
      case 0:
        s += ",\"two\nlines\"\n";
        break;
      case 1:
        s += std::string(",\"say \"\"hi\"\"\"") + crlf;
        break;
      case 2:
        s += ",x\n\n";
        break;  // a blank line after the record
      case 3:
        s += ",  \n \t\n";
        break;
      default:
        s += ",v\n";
        break;
    }
  }
  return s;
}

class RecordIndexTest : public testing::SharedHost<> {
 protected:
  static void expect_same_slice(const std::string& path, RecordKind kind, RecordIndex& index, std::uint64_t skip,
                                std::uint64_t count, WalkSpread spread = WalkSpread::of_this_machine()) {
    auto walk = RecordWalk::open(path, kind, index, spread);
    ASSERT_TRUE(walk.ok()) << walk.error();
    auto got = walk->slice(skip, count);
    ASSERT_TRUE(got.ok()) << got.error();
    auto expected = kind == RecordKind::csv ? slice_csv_records(path, skip, count) : slice_lines(path, skip, count);
    ASSERT_TRUE(expected.ok()) << expected.error();
    EXPECT_EQ(got->taken, expected->taken) << "skip " << skip;
    EXPECT_EQ(got->records, expected->records) << "skip " << skip;
    if (kind == RecordKind::csv) {
      EXPECT_EQ(got->header, expected->header);
    }
  }
  static FileStamp stamp(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return stamp_of(st);
  }
};

TEST_F(RecordIndexTest, DeepPagesEqualThePlainWalk) {
  const std::uint64_t rows = 3 * step + 1234;
  auto path = file("awkward.csv", awkward_csv(rows, 1));
  RecordIndex index;
  std::uint64_t probes[] = {0, 1, step - 1, step, step + 1, 2 * step - 50, 3 * step, rows - 3, rows, rows + 10};
  // Before any index, while it is being learned page by page, and after a full pass.
  for (auto skip : probes) expect_same_slice(path, RecordKind::csv, index, skip, 100);
  auto walk = RecordWalk::open(path, RecordKind::csv, index);
  ASSERT_TRUE(walk.ok());
  auto totals = walk->totals();
  ASSERT_TRUE(totals.ok()) << totals.error();
  EXPECT_EQ(totals->records, rows);
  auto lines = count_lines(path);
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(totals->lines, *lines);  // the row count stays the physical-line count
  ASSERT_TRUE(index.holds(path, 'c'));
  auto marks = index.find(path, 'c', stamp(path));
  ASSERT_TRUE(marks.has_value());
  EXPECT_EQ(marks->offsets.size(), 4u);
  EXPECT_EQ(marks->records, rows);
  for (auto skip : probes) expect_same_slice(path, RecordKind::csv, index, skip, 100);
}

// A walk spread over several cores guesses that each piece after the first starts a record; quoted line
// breaks make some guesses wrong. Whatever the pieces, the marks, counts and pages equal one walk's.
TEST_F(RecordIndexTest, WalksSpreadOverCoresMarkWhatOneWalkMarks) {
  std::string spanning = "id,text\n0,\"";  // one quoted field over most of the file's lines
  for (int i = 0; i < 150000; ++i) spanning += "line " + std::to_string(i) + "\n";
  spanning += "\"\n";
  for (int i = 1; i < 70000; ++i) spanning += std::to_string(i) + ",v\n";
  std::string jsonl;
  for (std::uint64_t i = 0; i < 2 * step + 77; ++i) jsonl += (i % 50 == 0 ? "\n  \n" : "") + std::to_string(i) + "\n";
  std::string unterminated = awkward_csv(2 * step + 5, 12, "\n") + "tail,\"open";
  struct Case {
    const char* name;
    std::string text;
    RecordKind kind;
  };
  const Case cases[] = {
      {"awkward_crlf.csv", awkward_csv(3 * step + 1234, 5), RecordKind::csv},
      {"awkward_lf.csv", awkward_csv(2 * step + 99, 6, "\n"), RecordKind::csv},
      {"spanning.csv", spanning, RecordKind::csv},
      {"no_last_feed.csv", awkward_csv(2 * step, 7, "\n") + "last,row", RecordKind::csv},
      {"unterminated.csv", unterminated, RecordKind::csv},
      {"blank_tail.csv", awkward_csv(step + 3, 8, "\n") + "\n\n  \n", RecordKind::csv},
      {"exact.csv", awkward_csv(2 * step, 11, "\n"), RecordKind::csv},
      {"lines.jsonl", jsonl, RecordKind::lines},
      {"header_only.csv", "a,b\n", RecordKind::csv},
      {"one_long_line.csv", "a,b\n" + std::string(3 << 20, 'x'), RecordKind::csv},
      {"no_line_feed.csv", std::string(3 << 20, 'y'), RecordKind::csv},
      {"empty.csv", "", RecordKind::csv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = file(c.name, c.text);
    RecordIndex one_index;
    auto one = RecordWalk::open(path, c.kind, one_index, WalkSpread{UINT64_MAX, 1});
    ASSERT_TRUE(one.ok()) << one.error();
    auto expected = one->totals();
    ASSERT_TRUE(expected.ok()) << expected.error();
    auto expected_marks = one_index.find(path, static_cast<char>(c.kind), stamp(path));
    for (unsigned parts : {2u, 3u, 4u, 7u}) {
      SCOPED_TRACE(parts);
      const WalkSpread spread{1, parts};
      RecordIndex index;
      auto walk = RecordWalk::open(path, c.kind, index, spread);
      ASSERT_TRUE(walk.ok()) << walk.error();
      auto totals = walk->totals();
      ASSERT_TRUE(totals.ok()) << totals.error();
      EXPECT_EQ(totals->records, expected->records);
      EXPECT_EQ(totals->lines, expected->lines);
      auto marks = index.find(path, static_cast<char>(c.kind), stamp(path));
      ASSERT_EQ(marks.has_value(), expected_marks.has_value());
      if (marks) {
        EXPECT_EQ(marks->offsets, expected_marks->offsets);
      }
      // A deep page in a fresh run walks toward its record on several cores.
      const std::uint64_t last = expected->records > 0 ? expected->records - 1 : 0;
      for (std::uint64_t skip : {std::uint64_t{0}, step - 1, step + 7, 2 * step, last, expected->records + 3}) {
        RecordIndex fresh;
        expect_same_slice(path, c.kind, fresh, skip, 100, spread);
      }
    }
  }
}

TEST_F(RecordIndexTest, LinesOfJsonlThroughTheIndex) {
  std::string text;
  for (std::uint64_t i = 0; i < 2 * step + 77; ++i)
    text += (i % 50 == 0 ? "\n  \n" : "") + std::string("{\"a\":\"") + std::to_string(i) + "\\\"\"}\n";
  auto path = file("lines.jsonl", text);
  RecordIndex index;
  auto walk = RecordWalk::open(path, RecordKind::lines, index);
  ASSERT_TRUE(walk.ok());
  auto totals = walk->totals();
  ASSERT_TRUE(totals.ok());
  auto nonblank = count_nonblank_lines(path);
  ASSERT_TRUE(nonblank.ok());
  EXPECT_EQ(totals->records, *nonblank);
  for (std::uint64_t skip : {std::uint64_t{0}, step - 1, step, 2 * step + 70, 3 * step})
    expect_same_slice(path, RecordKind::lines, index, skip, 100);
}

TEST_F(RecordIndexTest, AChangedFileDropsItsIndex) {
  auto path = file("changing.csv", awkward_csv(step + 500, 2));
  RecordIndex index;
  {
    auto walk = RecordWalk::open(path, RecordKind::csv, index);
    ASSERT_TRUE(walk.ok());
    ASSERT_TRUE(walk->totals().ok());
  }
  ASSERT_TRUE(index.holds(path, 'c'));
  // Other bytes of another size: the next page is read from the new file, not through old marks.
  testing::write_file(path, awkward_csv(step + 900, 3));
  EXPECT_FALSE(index.find(path, 'c', stamp(path)).has_value());
  EXPECT_FALSE(index.holds(path, 'c'));
  expect_same_slice(path, RecordKind::csv, index, step + 10, 100);
  ASSERT_TRUE(index.holds(path, 'c'));
  // The same size with only the modification time moved also drops it.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_FALSE(index.find(path, 'c', stamp(path)).has_value());
  expect_same_slice(path, RecordKind::csv, index, step + 10, 100);
}

TEST_F(RecordIndexTest, TheMemoryBoundDropsTheLeastRecentlyUsed) {
  RecordMarks marks;
  marks.offsets.assign(1000, 1);  // about 8 KB each
  RecordIndex index(3 * 8000 + 3 * 400);
  FileStamp s{1, 1, 100, 5};
  index.keep("/a.csv", 'c', s, marks);
  index.keep("/b.csv", 'c', s, marks);
  index.keep("/c.csv", 'c', s, marks);
  EXPECT_TRUE(index.holds("/a.csv", 'c') && index.holds("/b.csv", 'c') && index.holds("/c.csv", 'c'));
  ASSERT_TRUE(index.find("/a.csv", 'c', s).has_value());  // a is now the most recently used
  index.keep("/d.csv", 'c', s, marks);
  EXPECT_TRUE(index.holds("/a.csv", 'c'));
  EXPECT_FALSE(index.holds("/b.csv", 'c'));
  EXPECT_TRUE(index.holds("/c.csv", 'c'));
  EXPECT_TRUE(index.holds("/d.csv", 'c'));
  EXPECT_LE(index.bytes(), 3u * 8000 + 3 * 400);
  index.set_budget(9000);
  EXPECT_TRUE(index.holds("/d.csv", 'c'));
  EXPECT_FALSE(index.holds("/a.csv", 'c') || index.holds("/c.csv", 'c'));
}

// The commands fill the index of the process their engine work runs in (the engine worker's, in the
// app); these tests look at it, so the work runs in this process while they last.
struct InProcessEngine {
  explicit InProcessEngine(Host& host) : host(host) { commands::table::set_engine_isolation(host, false); }
  ~InProcessEngine() { commands::table::set_engine_isolation(host, true); }
  Host& host;
};

TEST_F(RecordIndexTest, DeepPageCommandAfterMetadataEqualsAFreshWalk) {
  InProcessEngine here(*host_);
  const std::uint64_t rows = 2 * step + 321;
  // The engine reading the page wants one kind of line end throughout.
  auto path = file("deep.csv", awkward_csv(rows, 4, "\n"));
  auto& run = RecordIndex::run();
  json args = {{"filepath", path}, {"page", (rows - 200) / 100}, {"pageSize", 100}, {"totalRows", rows}};
  run.clear();
  auto fresh = call(host_->commands(), "get_table_data", args);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  run.clear();
  auto meta = call(host_->commands(), "get_file_metadata", {{"filePath", path}});
  ASSERT_TRUE(meta.ok()) << meta.error();
  EXPECT_TRUE(run.holds(path, 'c'));
  auto indexed = call(host_->commands(), "get_table_data", args);
  ASSERT_TRUE(indexed.ok()) << indexed.error();
  EXPECT_EQ(*indexed, *fresh);
  EXPECT_EQ((*indexed)["data"]["id"].size(), 100u);
  EXPECT_EQ((*indexed)["data"]["id"][0], (rows - 200) / 100 * 100);
}

TEST_F(RecordIndexTest, JsonlDeepPageCommandUsesTheCountsPass) {
  InProcessEngine here(*host_);
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "{\"n\":" + std::to_string(i) + "}\n";
  auto path = file("deep.jsonl", text);
  RecordIndex::run().clear();
  auto page = call(host_->commands(), "get_table_data", {{"filepath", path}, {"page", 690}, {"pageSize", 100}});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_TRUE(RecordIndex::run().holds(path, 'l'));
  EXPECT_EQ((*page)["total_rows"], 70000);
  EXPECT_EQ((*page)["data"]["n"][0], 69000);
  EXPECT_EQ((*page)["data"]["n"].size(), 100u);
}

TEST_F(RecordIndexTest, SplitAndExportReadTheIndexAndCutWhereAFreshWalkDoes) {
  InProcessEngine here(*host_);
  const std::uint64_t rows = 2 * step + 777;
  std::string text = awkward_csv(rows, 9, "\n");  // one kind of line end, for the page read
  auto path = file("cut.csv", text);
  auto& run = RecordIndex::run();
  // The files a split into 7 writes, by name.
  auto split_into = [&](const std::string& name) {
    auto dir = home_->path() / "splits" / name;
    std::filesystem::create_directories(dir);
    auto r = call(host_->commands(), "split_table", {{"inputPath", path}, {"outputDir", dir.string()}, {"numSplits", 7}});
    EXPECT_TRUE(r.ok()) << r.error();
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir)) files[e.path().filename().string()] = testing::read_file(e.path());
    return files;
  };
  run.clear();
  auto fresh = split_into("fresh");
  ASSERT_EQ(fresh.size(), 7u);
  EXPECT_TRUE(run.holds(path, 'c'));  // the split's own walk is kept for the pages after it
  // In row order, the chunks after their header are the file's bytes after its own.
  std::string header = text.substr(0, text.find('\n') + 1);
  std::map<std::uint64_t, std::string> by_first_row;
  for (const auto& [name, bytes] : fresh) {
    ASSERT_TRUE(bytes.starts_with(header)) << name;
    by_first_row[std::stoull(name.substr(4))] = bytes.substr(header.size());
  }
  std::string joined;
  for (const auto& [first, bytes] : by_first_row) joined += bytes;
  EXPECT_TRUE(joined == text.substr(header.size()));
  // After a metadata pass (the whole file indexed) and after a deep page (marks partway, no total).
  run.clear();
  ASSERT_TRUE(call(host_->commands(), "get_file_metadata", {{"filePath", path}}).ok());
  EXPECT_EQ(split_into("after_metadata"), fresh);
  run.clear();
  ASSERT_TRUE(call(host_->commands(), "get_table_data",
                   {{"filepath", path}, {"page", (step + 10) / 100}, {"pageSize", 100}, {"totalRows", rows}})
                  .ok());
  ASSERT_FALSE(run.find(path, 'c', stamp(path))->records.has_value());
  EXPECT_EQ(split_into("after_a_page"), fresh);
  // An export through the index copies the same bytes.
  auto saved = home_->path() / "splits" / "saved.csv";
  ASSERT_TRUE(call(host_->commands(), "save_table", {{"inputPath", path}, {"outputPath", saved.string()}}).ok());
  EXPECT_TRUE(testing::read_file(saved) == text);
  // Another file at the same path: its own cuts, not the old marks'.
  text = awkward_csv(rows + 5000, 10, "\n");
  testing::write_file(path, text);
  std::filesystem::remove_all(home_->path() / "splits");
  auto changed = split_into("changed");
  run.clear();
  std::filesystem::remove_all(home_->path() / "splits");
  EXPECT_EQ(split_into("changed_fresh"), changed);
}

}  // namespace
}  // namespace orvelle
