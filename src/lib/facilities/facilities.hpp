#pragma once
// Each facility adds its operations, named "<facility>:<operation>", to the host's facility table.
#include "lib/host.hpp"

namespace orvelle::facilities {

void register_os(Host& host);
// Application version and name; the per-user data and downloads directories.
void register_app_paths(Host& host);
void register_clipboard(Host& host);
void register_log(Host& host);
void register_sql(Host& host);
void register_secrets(Host& host);
void register_dialog(Host& host);
void register_fs(Host& host);
void register_opener(Host& host);
void register_deep_link(Host& host);
void register_screen_capture(Host& host);
void register_process(Host& host);
void register_http(Host& host);

// Runs on the main thread of the shell; fails when there is no shell (headless).
template <class F>
command::Reply with_shell(Host& host, F&& f) {
  if (!host.shell()) return fail(std::string(needs_window));
  return f(*host.shell());
}

}  // namespace orvelle::facilities
