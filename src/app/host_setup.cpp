#include "app/host_setup.hpp"

#include <cstdlib>

#include "app/command_host.hpp"

#include "app/registration.hpp"
#include "commands/table/engine_work.hpp"
#include "engine/limits.hpp"
#include "engine/private_dir.hpp"
#include "lib/host_config.hpp"
#include "lib/log/logger.hpp"

namespace orvelle {

namespace {

Result<std::unique_ptr<Host>> build_host(const std::vector<std::string>& args, bool start_engine) {
  auto config = make_host_config(args);
  if (!config) return fail(config.error());
  auto host = std::make_unique<Host>(std::move(*config));
  // The user may set the engine's memory and thread limits; every request carries them to the worker.
  const engine::Limits defaults = engine::default_limits();
  auto limits = engine::limits_with_settings(defaults, std::getenv(engine::memory_setting),
                                             std::getenv(engine::threads_setting));
  if (!limits) log::error("orvelle_lib::engine", "[startup] Engine limits kept at their defaults: {}", limits.error());
  engine::set_limits(limits ? *limits : defaults);
  // The engine worker starts (and loads the engine) while the store opens.
  if (start_engine) host->runtime().post_blocking([h = host.get()] { commands::table::start_engine_worker(*h); });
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

}  // namespace

Result<std::unique_ptr<Host>> make_host(const std::vector<std::string>& args) { return build_host(args, false); }

Result<std::unique_ptr<Host>> make_host_for_commands(const std::vector<std::string>& args,
                                                     const std::vector<std::string>& commands) {
  bool engine = false;
  for (const auto& name : commands) engine = engine || commands::table::runs_in_engine_worker(name);
  return build_host(args, engine);
}

void start_engine_worker_after(Host& host, std::chrono::milliseconds delay) {
  auto timer = std::make_shared<asio::steady_timer>(host.runtime().io(), delay);
  timer->async_wait([timer, h = &host](const std::error_code& ec) {
    if (!ec) h->runtime().post_blocking([h] { commands::table::start_engine_worker(*h); });
  });
}

void run_engine_in_process(Host& host) { commands::table::set_engine_isolation(host, false); }

}  // namespace orvelle
