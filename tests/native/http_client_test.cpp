// The HTTP client facility: requests that wait for an answer hold no thread, so file and engine work
// goes on however many requests are outstanding.
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "support/http_fixture_server.hpp"
#include "support/test_host.hpp"

namespace orvelle::testing {
namespace {

using command::json;
using namespace std::chrono_literals;

class HttpClient : public SharedHost<> {};

TEST_F(HttpClient, ManyWaitingRequestsLeaveTheBlockingPoolFree) {
  std::unique_ptr<HttpFixtureServer> service;
  try {
    service = std::make_unique<HttpFixtureServer>(3000);  // the one loopback port the scope allows
  } catch (...) {
    GTEST_SKIP() << "port 3000 is busy";
  }
  service->route("/slow", {0, "text/plain", "", {}});  // never answered
  constexpr int waiting = 12;                            // more than the blocking pool has threads
  std::vector<std::uint64_t> ids;
  std::vector<std::future<command::Reply>> sends;
  for (int i = 0; i < waiting; ++i) {
    auto rid = call(host_->facilities(), "http:fetch",
                    {{"clientConfig", {{"method", "GET"}, {"url", "http://localhost:3000/slow"}, {"headers", json::array()}}}});
    ASSERT_TRUE(rid.ok()) << rid.error();
    ids.push_back(rid->get<std::uint64_t>());
    auto done = std::make_shared<std::promise<command::Reply>>();
    sends.push_back(done->get_future());
    host_->facilities().call("http:fetch_send", {{"rid", ids.back()}}, command::Caller{},
                             [done](command::Reply r) { done->set_value(std::move(r)); });
  }
  std::this_thread::sleep_for(300ms);
  for (auto& s : sends) ASSERT_EQ(s.wait_for(0ms), std::future_status::timeout) << "a request answered early";

  // Work for the blocking pool still runs while all of them wait.
  std::promise<command::Reply> path;
  auto answered = path.get_future();
  host_->commands().call("get_database_path", json::object(), command::Caller{},
                         [&path](command::Reply r) { path.set_value(std::move(r)); });
  ASSERT_EQ(answered.wait_for(10s), std::future_status::ready) << "blocking work waited behind the requests";
  EXPECT_TRUE(answered.get().ok());

  // Cancelled, every waiting request ends with an error.
  for (auto id : ids) EXPECT_TRUE(call(host_->facilities(), "http:fetch_cancel", {{"rid", id}}).ok());
  for (auto& s : sends) {
    ASSERT_EQ(s.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(s.get().ok());
  }
}

}  // namespace
}  // namespace orvelle::testing
