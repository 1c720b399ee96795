/*
 * Checks the form of log records and what reaches the log file: level filtering, redaction of link
 * tokens, the size limit, concurrent writers and a file that cannot be opened. The logger is
 * shared by the whole process, so the fixture points it at a temporary directory before a test and
 * closes it afterwards. Tests write through the logging calls and read the file back while it is
 * still open, so a record must be in the file once its call returns.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "lib/log/logger.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    log::set_stdout_enabled(false);
    log::open_file(home_.path() / "logs");
  }
  // Runs before `home_` is destroyed, so the log file is closed before its directory goes away.
  void TearDown() override {
    log::close_file();
    log::set_stdout_enabled(true);
  }
  std::string contents() { return testing::read_file(home_.path() / "logs" / "Orvelle.log"); }
  testing::TempHome home_;
};

TEST(LogRecord, HasTheFixedFormInUtc) {
  // 2024-02-29 23:59:58 UTC
  EXPECT_EQ(log::format_record(1709251198, log::Level::info, "orvelle_lib::commands::table::io", "[x] done"),
            "[2024-02-29][23:59:58][INFO][orvelle_lib::commands::table::io] [x] done\n");
  EXPECT_EQ(log::format_record(0, log::Level::warn, "t", "m"), "[1970-01-01][00:00:00][WARN][t] m\n");
  // An empty message still leaves the space after the last bracket.
  EXPECT_EQ(log::format_record(0, log::Level::error, "t", ""), "[1970-01-01][00:00:00][ERROR][t] \n");
}

TEST_F(Logging, WritesInfoAndAboveOnly) {
  log::info("a::b", "hello {}", 1);
  log::warn("a::b", "careful");
  log::error("a::b", "broken: {}", "why");
  log::debug("a::b", "never {}", 2);
  log::write(log::Level::trace, "a::b", "never");
  std::string text = contents();
  std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(INFO|WARN|ERROR)\]\[a::b\] .*\n)");
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\]\[INFO\]\[a::b\] hello 1\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\]\[WARN\]\[a::b\] careful\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\]\[ERROR\]\[a::b\] broken: why\n)")));
  EXPECT_EQ(text.find("never"), std::string::npos);
}

TEST_F(Logging, SignInTokensOfLinksAreRedacted) {
  log::info("webview", "Handling deep link orvelle://auth/callback?token=s3cr3t&next=1 now");
  log::info("webview", "a token=kept outside a link");
  std::string text = contents();
  // Redaction stops at the `&`, so the parameters after the token and the rest of the message stay
  // readable.
  EXPECT_NE(text.find("orvelle://auth/callback?token=[redacted]&next=1 now\n"), std::string::npos);
  EXPECT_NE(text.find("a token=kept outside a link"), std::string::npos);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
}

TEST_F(Logging, FilePastTheLimitIsDiscardedAndBegunAnew) {
  std::string message(999, 'x');
  auto file = home_.path() / "logs" / "Orvelle.log";
  int written = 0;
  // After 38 records the file has 39,216 bytes, still within the limit, so one more is written,
  // making 40,248. The record that crosses the limit stays whole; the next write discards the
  // file.
  while (std::filesystem::file_size(file) <= log::max_file_bytes) {
    log::info("t", "{}", message);
    ++written;
  }
  EXPECT_EQ(written, 39);  // 39 records of 1,032 bytes pass 40,000; nothing was discarded on the way
  std::string before = contents();
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 39);
  log::info("t", "first of the new file");
  std::string text = contents();
  EXPECT_EQ(text.find(message), std::string::npos);
  EXPECT_NE(text.find("first of the new file"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // No backups next to it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(home_.path() / "logs")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(Logging, ConcurrentWritersProduceWholeLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log::info("thread", "writer {} record {} {}", t, i, std::string(40, 'a' + t));
    });
  for (auto& th : threads) th.join();
  std::istringstream lines(contents());
  // The back-reference demands 40 equal letters, so text mixed in from another writer breaks the
  // match.
  std::regex whole(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[INFO\]\[thread\] writer (\d) record \d+ ([a-h])\2{39})");
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    // Ties the letter to the writer's number, for example writer 3 to `d`.
    EXPECT_EQ(m[2].str()[0], 'a' + (m[1].str()[0] - '0'));
  }
  // The 1,600 records come to more than 150,000 bytes, so the file is begun anew along the way and
  // the final count is not fixed.
  EXPECT_GT(count, 0);
}

TEST_F(Logging, UnwritableFileDropsRecordsWithoutFailing) {
  // The fixture has already opened a valid file, which would otherwise still be in use.
  log::close_file();
  testing::write_file(home_.path() / "blocked", "not a directory");
  log::open_file(home_.path() / "blocked");  // cannot create a directory over a file
  log::info("t", "dropped");  // must not throw or crash
  SUCCEED();
}

}  // namespace
}  // namespace orvelle
