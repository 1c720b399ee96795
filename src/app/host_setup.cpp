#include "app/host_setup.hpp"

#include "app/registration.hpp"
#include "commands/table/engine_work.hpp"
#include "engine/private_dir.hpp"
#include "lib/host_config.hpp"
#include "lib/log/logger.hpp"

namespace orvelle {

Result<std::unique_ptr<Host>> make_host(const std::vector<std::string>& args) {
  auto config = make_host_config(args);
  if (!config) return fail(config.error());
  auto host = std::make_unique<Host>(std::move(*config));
  register_all(*host);
  // Private folders of runs that were killed or crashed (input links, samples, spill files) go now,
  // off the start-up path and after the store has begun to open.
  host->runtime().post_blocking([] {
    std::error_code ec;
    auto root = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    if (auto n = engine::remove_stale_private_dirs(root))
      log::info("orvelle_lib::engine", "[startup] Removed {} stale temporary folders", n);
  });
  return host;
}

void run_engine_in_process(Host& host) { commands::table::set_engine_isolation(host, false); }

}  // namespace orvelle
