#include <unistd.h>

#include <climits>
#include <fstream>
#include <vector>

#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"

namespace orvelle::facilities {
namespace {

// The program's own command line, as the kernel recorded it.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

}  // namespace

// Restart replaces the process image with a fresh start of the same executable; exit is not offered.
void register_process(Host& host) {
  host.facilities().add_sync("process:restart", [](const command::Args&, const command::Caller&) -> command::Reply {
    auto args = own_arguments();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log::info("orvelle_lib::facilities::process", "Restarting the application");
    ::execv("/proc/self/exe", argv.data());
    return fail("failed to restart the application");
  });
}

}  // namespace orvelle::facilities
