// get_content end to end on a real view (capture script, report through the bridge, decoding, page
// cleaning) for pages of growing size. The command waits half a second for the page's report, so a page
// whose capture and transfer take longer ends in the timeout text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/host_setup.hpp"
#include "html_page.hpp"
#include "lib/shell/ipc.hpp"
#include "support/http_fixture_server.hpp"
#include "support/test_host.hpp"

using namespace orvelle;

int main() {
  orvelle::testing::TempHome home;
  auto host = make_host({}).value();
  auto shell = shell::create_shell({host->config().data_dir.string(), false}).value();
  host->attach_shell(shell.get());
  shell->set_message_handler([&](const shell::Message& m, shell::ReplyFn reply) {
    shell::route_message(host->commands(), host->facilities(), m, reply);
  });
  orvelle::testing::HttpFixtureServer web;
  auto call = [&](const std::string& name, const command::json& args) {
    std::optional<command::Reply> reply;
    host->commands().call(name, args, command::Caller{"main"},
                          [&](command::Reply r) { shell->post([&reply, r]() { reply.emplace(r); }); });
    shell->run_until([&] { return reply.has_value(); }, 60000);
    return reply.value_or(fail("no answer"));
  };
  std::printf("%-46s %10s %12s\n", "get_content end to end (goal < 1 s)", "median", "html out");
  for (std::size_t mb : {1, 2, 5}) {
    std::string path = "/page" + std::to_string(mb) + ".html";
    web.route(path, {200, "text/html; charset=utf-8", make_bench_page(mb << 20), {}});
    std::string label = "bench" + std::to_string(mb);
    if (auto created = call("create_webview", {{"label", label}, {"url", web.url(path)}}); !created) {
      std::fprintf(stderr, "create_webview: %s\n", created.error().c_str());
      return 1;
    }
    std::vector<double> times;
    std::string outcome;
    for (int i = 0; i < 5; ++i) {
      auto start = std::chrono::steady_clock::now();
      auto content = call("get_content", {{"label", label}});
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      outcome = content ? std::to_string((*content)["html"].get<std::string>().size()) + " B" : content.error();
    }
    std::sort(times.begin(), times.end());
    std::printf("%-46s %7.0f ms %12s\n", (std::to_string(mb) + " MB page").c_str(), times[2], outcome.c_str());
    call("close_webview", {{"label", label}});
  }
}
