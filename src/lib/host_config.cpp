/*
 * Gathers the per-user directories, the build settings and the start arguments into one
 * HostConfig, and fails when the data or log directory cannot be found.
 */
#include "lib/host_config.hpp"

#include "build_settings.hpp"
#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"
#include "lib/shell/paths.hpp"

namespace orvelle {

Result<HostConfig> make_host_config(const std::vector<std::string>& args) {
  auto data = shell::app_data_dir();
  if (!data) return fail("no application data directory: " + data.error());
  auto logs = shell::app_log_dir();
  if (!logs) return fail("no application log directory: " + logs.error());
  auto downloads = shell::downloads_dir();
  // Opened only once both required directories are known, so a failure above returns without
  // touching the log.
  log::open_file(*logs);

  HostConfig config;
  config.data_dir = *data;
  config.log_dir = *logs;
  // A missing downloads folder does not stop the start; it leaves an empty path, which readers
  // must expect.
  config.downloads_dir = downloads ? *downloads : std::filesystem::path();
  config.service_domain = std::string(build::service_domain);
  for (const auto& a : args)
    if (a.starts_with("orvelle://")) config.deep_links.push_back(a);
  config.update.feed_url = "https://" + std::string(build::release_host) + "/releases/latest/download/latest.json";
  config.update.public_key = std::string(build::update_public_key);
  // An automation run may name a local feed and a test key; no other run can.
  if (auto endpoints = facilities::automation_endpoints_arg(args)) {
    // An absent or non-string entry leaves the build's own setting in place, and feed and key are
    // replaced independently.
    if (auto feed = endpoints->find("updateFeed"); feed != endpoints->end() && feed->is_string())
      config.update.feed_url = feed->get<std::string>();
    if (auto key = endpoints->find("updatePublicKey"); key != endpoints->end() && key->is_string())
      config.update.public_key = key->get<std::string>();
    config.update.allow_loopback_http = true;
  }
  return config;
}

}  // namespace orvelle
