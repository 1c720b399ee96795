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

// The program's installed path. After an update replaced it, /proc/self/exe still names the old file,
// now unlinked ("... (deleted)"); its path is where the new one lies.
std::string program_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return "/proc/self/exe";
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

}  // namespace

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (i == 0 || args[i].starts_with("-")) kept.push_back(args[i]);
  return kept;
}

// Restart replaces the process image with a fresh start of the installed program, with the options it
// was started with and nothing else: the first start's files and links would import their tables and
// replay a sign-in again. Exit is not offered.
void register_process(Host& host) {
  host.facilities().add_sync("process:restart", [](const command::Args&, const command::Caller&) -> command::Reply {
    auto args = restart_arguments(own_arguments());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto path = program_path();
    log::info("orvelle_lib::facilities::process", "Restarting the application");
    ::execv(path.c_str(), argv.data());
    return fail("failed to restart the application");
  });
}

}  // namespace orvelle::facilities
