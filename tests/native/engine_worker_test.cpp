// The table engine runs in a worker process: a command that crashes it, or is killed with it, fails with
// a clear error; the next command, in the same run, starts a new worker and answers. Commands run side by
// side, and a command whose caller has gone is stopped while the others go on.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "commands/table/engine_work.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;
using command::Reply;

constexpr std::string_view stopped = "Task execution error: the table engine stopped while running this command (";

// A query that describes a type nested 30,000 levels deep: the engine recurses past its thread's stack.
std::string crashing_query() {
  std::string deep = "repeat('[',30000)||repeat(']',30000)";
  return "SELECT typeof(json_transform(" + deep + ", json_structure(" + deep + ")))";
}

class EngineWorker : public testing::SharedHost<> {
 protected:
  // Starts a call; its answer arrives in the future.
  static std::future<Reply> start(const std::string& name, const json& args, std::shared_ptr<command::Cancel> cancel = nullptr) {
    auto done = std::make_shared<std::promise<Reply>>();
    auto answer = done->get_future();
    host_->commands().call(name, args, command::Caller{}, [done](Reply r) { done->set_value(std::move(r)); }, cancel);
    return answer;
  }
  static Reply wait(std::future<Reply>& answer, const std::string& what, int seconds = 120) {
    if (answer.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
      ADD_FAILURE() << what << " did not answer within " << seconds << " s";
      return fail("no answer");
    }
    return answer.get();
  }
  static Reply call(const std::string& name, const json& args) {
    auto answer = start(name, args);
    return wait(answer, name);
  }
  static json small_query(int n) {
    return {{"csvData", "a\n" + std::to_string(n) + "\n"}, {"sql", "SELECT a * 2 AS b FROM data"}};
  }
  static void expect_answers() {
    auto r = call("execute_sql", small_query(21));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["csvData"], "b\n42\n");
  }
};

// The two inputs that took the whole app down before, through the real command table: the deep file is
// refused by the app's own scanner before the engine sees it, the query crashes the worker; either way
// the command answers an error and the next command works.
TEST_F(EngineWorker, ACrashFailsOnlyItsCommandAndTheNextOneWorks) {
  expect_answers();
  std::string deep_arrays = std::string(20000, '[') + "1" + std::string(20000, ']');
  auto json_path = file("deep_20000.json", "[{\"a\": " + deep_arrays + "}]");
  auto csv_path = file("small.csv", "a\n1\n");
  struct Case {
    std::string label;
    std::string command;
    json args;
    std::string error;  // what the answer begins with or holds
    bool crashes;
  } cases[] = {
      {"metadata of a JSON file nested 20,000 deep", "get_file_metadata", {{"filePath", json_path}},
       "nested more than 1000 levels deep", false},
      {"page of a JSON file nested 20,000 deep", "get_table_data", {{"filepath", json_path}, {"page", 0}, {"pageSize", 10}},
       "nested more than 1000 levels deep", false},
      {"json_transform 30,000 deep over CSV text", "execute_sql", {{"csvData", "a\n1\n"}, {"sql", crashing_query()}},
       std::string(stopped), true},
      {"json_transform 30,000 deep over a CSV file", "execute_sql", {{"inputPath", csv_path}, {"sql", crashing_query()}},
       std::string(stopped), true},
  };
  for (const auto& c : cases) {
    long before = commands::table::engine_worker_id(*host_);
    ASSERT_NE(before, 0) << c.label;
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r.ok()) << c.label << " answered " << r->dump();
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.label << ": " << r.error();
    if (c.crashes) EXPECT_NE(r.error().find("the next command starts it again"), std::string::npos) << r.error();
    expect_answers();
    long after = commands::table::engine_worker_id(*host_);
    if (c.crashes) EXPECT_NE(after, before) << c.label << ": a new worker answers the next command";
    else EXPECT_EQ(after, before) << c.label << ": refused without harm to the worker";
  }
}

// A worker killed while it runs a command: that command says so, the next one starts a new worker.
TEST_F(EngineWorker, AKilledWorkerIsStartedAgainOnDemand) {
  expect_answers();
  long first = commands::table::engine_worker_id(*host_);
  auto endless = start("execute_sql", {{"csvData", "a\n1\n"}, {"sql", "SELECT sum(x.range) AS s FROM range(1000000000000) x"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  commands::table::stop_engine_worker(*host_);
  auto r = wait(endless, "the endless query");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with(stopped)) << r.error();
  EXPECT_NE(r.error().find("killed by signal 9"), std::string::npos) << r.error();
  expect_answers();
  long second = commands::table::engine_worker_id(*host_);
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  // Killed with nothing running, it is started again just the same.
  commands::table::stop_engine_worker(*host_);
  expect_answers();
  EXPECT_NE(commands::table::engine_worker_id(*host_), second);
}

// Commands run side by side in one worker; one that crashes it among them fails alone: the others that
// were running are run again, one at a time, and answer as usual.
TEST_F(EngineWorker, ConcurrentCommandsAnswerAndACrashAmongThemFailsAlone) {
  auto csv_path = file("rows.csv", "n,w\n1,a\n2,b\n3,c\n");
  std::vector<std::future<Reply>> answers;
  std::vector<std::string> expected;  // the query's CSV, "page" for a page, "" for the crash
  for (int i = 0; i < 6; ++i) {
    answers.push_back(start("execute_sql", small_query(i)));
    expected.push_back("b\n" + std::to_string(2 * i) + "\n");
    answers.push_back(start("get_table_data", {{"filepath", csv_path}, {"page", 0}, {"pageSize", 2}, {"totalRows", 3}}));
    expected.push_back("page");
    if (i == 2) {
      answers.push_back(start("execute_sql", {{"csvData", "a\n1\n"}, {"sql", crashing_query()}}));
      expected.push_back("");
    }
  }
  int crashed = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto r = wait(answers[i], "call " + std::to_string(i));
    if (expected[i].empty()) {
      ASSERT_FALSE(r.ok()) << "the crashing query answered " << r->dump();
      EXPECT_TRUE(r.error().starts_with(stopped)) << r.error();
      ++crashed;
    } else if (!r.ok()) {
      ADD_FAILURE() << "call " << i << " failed beside the crash: " << r.error();
    } else if (expected[i] == "page") {
      EXPECT_EQ((*r)["data"]["w"], json::array({"a", "b"})) << i;
    } else {
      EXPECT_EQ((*r)["csvData"], expected[i]) << i;
    }
  }
  EXPECT_EQ(crashed, 1) << "only the crashing query fails";
  expect_answers();
}

// A command whose caller has gone (its call cancelled) answers at once, its queries are interrupted in
// the worker, and the app answers other commands all the while. Eight endless queries would hold every
// thread of the worker; once cancelled, the worker that ran them answers the next command.
TEST_F(EngineWorker, CancelledCommandsStopAndOthersAnswerMeanwhile) {
  expect_answers();
  long worker = commands::table::engine_worker_id(*host_);
  std::vector<std::shared_ptr<command::Cancel>> cancels;
  std::vector<std::future<Reply>> endless;
  for (int i = 0; i < 8; ++i) {
    cancels.push_back(std::make_shared<command::Cancel>());
    endless.push_back(start("execute_sql",
                            {{"csvData", "a\n1\n"}, {"sql", "SELECT sum(x.range) AS s FROM range(1000000000000) x"}},
                            cancels.back()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Other commands that need no engine answer meanwhile.
  auto opened = call("get_opened_files", json::object());
  EXPECT_TRUE(opened.ok()) << opened.error();
  for (auto& answer : endless) EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  for (auto& c : cancels) c->cancel();
  for (auto& answer : endless) {
    auto r = wait(answer, "a cancelled query", 30);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Task execution error: the command was cancelled");
  }
  expect_answers();
  EXPECT_EQ(commands::table::engine_worker_id(*host_), worker) << "cancelling ends the work, not the worker";
}

// Commands run again one at a time after a crash: cancelling the one being run again lets the next go.
TEST_F(EngineWorker, CancellingTheCommandRunAgainLetsTheOthersRun) {
  expect_answers();
  auto cancel = std::make_shared<command::Cancel>();
  auto endless = start("execute_sql", {{"csvData", "a\n1\n"}, {"sql", "SELECT sum(x.range) AS s FROM range(1000000000000) x"}}, cancel);
  auto waiting = start("execute_sql", {{"csvData", "a\n1\n"}, {"sql", "SELECT a, sum(x.range) AS s FROM data, range(300000000) x GROUP BY a"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  commands::table::stop_engine_worker(*host_);  // both are run again, the endless one first
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cancel->cancel();
  auto r = wait(endless, "the cancelled query", 30);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Task execution error: the command was cancelled");
  r = wait(waiting, "the command waiting behind it", 60);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["csvData"], "a,s\n1,44999999850000000\n");
  expect_answers();
}

}  // namespace
}  // namespace orvelle
