// orvelle-cmd: runs commands through the real dispatcher without a window.
//   orvelle-cmd [--time] [--in-process] COMMAND ['JSON-ARGS'] [COMMAND 'JSON-ARGS' ...]
// Commands run in order in one process (what the app keeps between calls carries over); each result is
// printed as one JSON line. The first failure prints its error text and ends the run (exit 1). With
// --time, each command's wall time goes to standard error. With --in-process, the table commands' engine
// work runs in this process instead of the engine worker (to compare the two).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/command_host.hpp"
#include "lib/log/logger.hpp"

namespace {

void usage() { std::fprintf(stderr, "usage: orvelle-cmd [--time] [--in-process] COMMAND ['JSON-ARGS'] [COMMAND 'JSON-ARGS' ...]\n"); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  bool timed = !words.empty() && words.front() == "--time";
  if (timed) words.erase(words.begin());
  bool in_process = !words.empty() && words.front() == "--in-process";
  if (in_process) words.erase(words.begin());
  // A lone command may leave out its arguments; in a sequence every command carries them.
  if (words.size() == 1) words.push_back("{}");
  if (words.empty() || words.size() % 2 != 0) {
    usage();
    return 2;
  }
  std::vector<std::pair<std::string, nlohmann::ordered_json>> calls;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    auto args = nlohmann::ordered_json::parse(words[i + 1], nullptr, false);
    if (args.is_discarded()) {
      std::fprintf(stderr, "invalid JSON arguments for %s\n", words[i].c_str());
      return 2;
    }
    calls.emplace_back(words[i], std::move(args));
  }
  orvelle::log::set_stdout_enabled(false);  // standard output carries the results only
  std::vector<std::string> names;
  for (const auto& call : calls) names.push_back(call.first);
  auto host = orvelle::make_host_for_commands({}, in_process ? std::vector<std::string>{} : names);
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  if (in_process) orvelle::run_engine_in_process(**host);
  for (auto& [name, args] : calls) {
    auto started = std::chrono::steady_clock::now();
    std::promise<orvelle::command::Reply> done;
    auto answer = done.get_future();
    (*host)->commands().call(name, std::move(args), orvelle::command::Caller{},
                             [&done](orvelle::command::Reply r) { done.set_value(std::move(r)); });
    auto reply = answer.get();
    if (timed) {
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      std::fprintf(stderr, "%s: %.2f ms\n", name.c_str(), ms);
    }
    if (!reply) {
      std::fprintf(stderr, "%s\n", reply.error().c_str());
      return 1;
    }
    std::printf("%s\n", reply->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    std::fflush(stdout);
  }
  return 0;
}
