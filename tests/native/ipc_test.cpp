// Messages from pages: malformed, hostile and oversized ones are refused without running anything.
#include <gtest/gtest.h>

#include <future>

#include "app/host_setup.hpp"
#include "commands/webview/webview_state.hpp"
#include "lib/shell/ipc.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using command::json;

struct Answer {
  bool replied = false;
  std::string id;
  std::optional<Result<json>> value;
};

class Ipc : public ::testing::Test {
 protected:
  void SetUp() override { host_ = make_host({}).value(); }

  Answer send(const std::string& text, shell::ViewKind kind = shell::ViewKind::main,
              const std::string& origin = "orvelle://localhost", int wait_ms = 5000) {
    std::promise<Answer> done;
    auto future = done.get_future();
    bool replied = false;
    shell::route_message(host_->commands(), host_->facilities(), {"main", kind, origin, text},
                         [&](std::string id, Result<json> v) {
                           replied = true;
                           Answer a{true, std::move(id), std::move(v)};
                           done.set_value(std::move(a));
                         });
    if (future.wait_for(std::chrono::milliseconds(wait_ms)) == std::future_status::ready) return future.get();
    return Answer{replied, "", std::nullopt};
  }

  testing::TempHome home_;
  std::unique_ptr<Host> host_;
};

TEST_F(Ipc, MalformedMessagesAreRefusedQuietly) {
  host_->opened_files().replace({"/keep.csv"});
  for (const std::string& text : std::vector<std::string>{"", "not json", "{", "[]", "42", R"({"cmd":"clear_opened_files"})",
                                 R"({"id":7,"cmd":"clear_opened_files"})", std::string("{\"id\":\"1\",\"cmd\":\"\xff\"}")}) {
    // Refusals happen inside the routing call itself, so no waiting is needed to see there was no answer.
    auto a = send(text, shell::ViewKind::main, "orvelle://localhost", 0);
    EXPECT_FALSE(a.replied) << text;
  }
  auto bad_cmd = send(R"({"id":"1","cmd":42})");
  EXPECT_TRUE(bad_cmd.replied);
  EXPECT_FALSE(bad_cmd.value->ok());
  EXPECT_EQ(host_->opened_files().copy(), std::vector<std::string>{"/keep.csv"});
}

// Text cut inside an emoji reaches the host as a lone surrogate escape: the call still goes through,
// with U+FFFD in its place, instead of being dropped with nobody to answer.
TEST_F(Ipc, LoneSurrogatesInArgumentsAreMended) {
  commands::webview::state_of(*host_).eval_results.expect("k1", "main");
  auto a = send(R"({"id":"1","cmd":"store_eval_result","args":{"key":"k1","result":"half \ud83d, whole \ud83d\ude00, \\ud83d"}})");
  ASSERT_TRUE(a.replied);
  ASSERT_TRUE(a.value->ok()) << a.value->error();
  EXPECT_EQ(commands::webview::state_of(*host_).eval_results.take("k1"), "half \uFFFD, whole \U0001F600, \\ud83d");
}

// An oversized message is not parsed or run; it is answered when its opening names the call.
TEST_F(Ipc, OversizedMessageIsRefused) {
  std::string huge = R"({"id":"p1","cmd":"clear_opened_files","args":{"x":")" +
                     std::string(shell::max_message_bytes, 'a') + "\"}}";
  host_->opened_files().replace({"/keep.csv"});
  auto a = send(huge, shell::ViewKind::main, "orvelle://localhost", 0);
  ASSERT_TRUE(a.replied);
  EXPECT_EQ(a.id, "p1");
  EXPECT_EQ(a.value->error(), "the call's message is too large (more than 268435456 bytes)");
  huge.replace(0, 11, R"({"cmd":"x","id":"p1")");
  EXPECT_FALSE(send(huge, shell::ViewKind::main, "orvelle://localhost", 0).replied);
  EXPECT_EQ(host_->opened_files().copy().size(), 1u);
}

TEST_F(Ipc, RefusedCallsRunNothing) {
  host_->opened_files().replace({"/keep.csv"});
  auto a = send(R"({"id":"9","cmd":"clear_opened_files","args":{}})", shell::ViewKind::browser, "http://127.0.0.1:1");
  ASSERT_TRUE(a.replied);
  EXPECT_EQ(a.id, "9");
  EXPECT_EQ(a.value->error(), "clear_opened_files not allowed from this page");
  auto other_origin = send(R"({"id":"9","cmd":"clear_opened_files"})", shell::ViewKind::main, "orvelle://localhost.evil");
  EXPECT_FALSE(other_origin.value->ok());
  EXPECT_EQ(host_->opened_files().copy().size(), 1u);
  auto unknown_facility = send(R"({"id":"2","cmd":"process:exit"})");
  EXPECT_EQ(unknown_facility.value->error(), "operation process:exit not found");
}

TEST_F(Ipc, AllowedCallsAnswerWithTheirId) {
  host_->opened_files().replace({"/a.csv", "/b.csv"});
  auto a = send(R"({"id":"p17","cmd":"get_opened_files","args":null})");
  ASSERT_TRUE(a.replied);
  EXPECT_EQ(a.id, "p17");
  EXPECT_EQ(a.value->value(), json::array({"/a.csv", "/b.csv"}));
  auto cleared = send(R"({"id":"p18","cmd":"clear_opened_files"})");
  EXPECT_TRUE(cleared.value->value().is_null());
  EXPECT_TRUE(host_->opened_files().copy().empty());
}

// A page that gives up on a call sends {"cancel": id}: the call stops and answers with its error; a cancel
// for an id that is not running (or another view's) changes nothing.
TEST_F(Ipc, APageCancelsItsOwnRunningCall) {
  std::promise<Answer> done;
  auto future = done.get_future();
  const std::string endless =
      R"({"id":"p41","cmd":"execute_sql","args":{"csvData":"a\n1\n","sql":"SELECT sum(x.range) AS s FROM range(1000000000000) x"}})";
  shell::route_message(host_->commands(), host_->facilities(), {"main", shell::ViewKind::main, "orvelle://localhost", endless},
                       [&](std::string id, Result<json> v) { done.set_value(Answer{true, std::move(id), std::move(v)}); });
  auto ignored = [](std::string, Result<json>) { ADD_FAILURE() << "a cancel message answered"; };
  shell::route_message(host_->commands(), host_->facilities(),
                       {"other-view", shell::ViewKind::main, "orvelle://localhost", R"({"cancel":"p41"})"}, ignored);
  shell::route_message(host_->commands(), host_->facilities(),
                       {"main", shell::ViewKind::main, "orvelle://localhost", R"({"cancel":"p40"})"}, ignored);
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << "cancelled by someone else";
  shell::route_message(host_->commands(), host_->facilities(),
                       {"main", shell::ViewKind::main, "orvelle://localhost", R"({"cancel":"p41"})"}, ignored);
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto answer = future.get();
  EXPECT_EQ(answer.id, "p41");
  ASSERT_FALSE(answer.value->ok());
  EXPECT_EQ(answer.value->error(), "Task execution error: the command was cancelled");
}

}  // namespace
}  // namespace orvelle
