// orvelle-cmd: runs one command through the real dispatcher without a window.
//   orvelle-cmd COMMAND 'JSON-ARGS'   prints the JSON result (exit 0) or the error text (exit 1)
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "app/host_setup.hpp"
#include "lib/log/logger.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: orvelle-cmd COMMAND ['JSON-ARGS']\n");
    return 2;
  }
  orvelle::log::set_stdout_enabled(false);  // standard output carries the result only
  auto host = orvelle::make_host({});
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  auto args = nlohmann::ordered_json::parse(argc == 3 ? argv[2] : "{}", nullptr, false);
  if (args.is_discarded()) {
    std::fprintf(stderr, "invalid JSON arguments\n");
    return 2;
  }
  std::promise<orvelle::command::Reply> done;
  auto answer = done.get_future();
  (*host)->commands().call(argv[1], std::move(args), orvelle::command::Caller{},
                           [&done](orvelle::command::Reply r) { done.set_value(std::move(r)); });
  auto reply = answer.get();
  if (!reply) {
    std::fprintf(stderr, "%s\n", reply.error().c_str());
    return 1;
  }
  std::printf("%s\n", reply->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return 0;
}
