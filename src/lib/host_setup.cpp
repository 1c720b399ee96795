#include "host_setup.hpp"

#include "build_settings.hpp"
#include "commands/database/store_commands.hpp"
#include "engine/private_dir.hpp"
#include "log/logger.hpp"
#include "shell/paths.hpp"

namespace orvelle {

Result<std::unique_ptr<Host>> make_host(const std::vector<std::string>& args) {
  auto data = shell::app_data_dir();
  if (!data) return fail("no application data directory: " + data.error());
  auto logs = shell::app_log_dir();
  if (!logs) return fail("no application log directory: " + logs.error());
  auto downloads = shell::downloads_dir();
  log::open_file(*logs);

  HostConfig config;
  config.data_dir = *data;
  config.log_dir = *logs;
  config.downloads_dir = downloads ? *downloads : std::filesystem::path();
  config.service_domain = std::string(build::service_domain);
  for (const auto& a : args)
    if (a.starts_with("orvelle://")) config.deep_links.push_back(a);

  auto host = std::make_unique<Host>(std::move(config));
  register_facilities(*host);
  commands::database::register_store(*host);
  register_commands(*host);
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

}  // namespace orvelle
