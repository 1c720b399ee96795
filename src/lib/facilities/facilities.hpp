#pragma once
// Each facility adds its operations, named "<facility>:<operation>", to the host's facility table.
#include <optional>
#include <string>
#include <vector>

#include "lib/host.hpp"
#include "lib/shell/scope.hpp"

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
// Self-update from the release feed (updater.cpp).
void register_updater(Host& host);
void register_process(Host& host);
// What a restart starts with: the program and its options ("-..."), never the files or links given.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);
void register_http(Host& host);
// Show or hide a browser view by label; the main window's content origin and scale factor.
void register_window(Host& host);

// The files the UI may reach: the data directory and Downloads, the secret key's file aside.
shell::FsScope ui_file_scope(const Host& host);

// Files the user picked in an open dialog stay readable (exists, stat, read_file), and a file chosen in a
// save dialog writable (write_file, write_text_file, the target of copy_file), for the rest of the run
// even outside the file-system scope: exactly those paths, in canonical form, nothing beside them.
enum class PickedUse { none, read, write };
void grant_picked_files(Host& host, const std::vector<std::string>& paths, PickedUse use);

// "--automation-endpoints=<JSON object>" of an "--automation" run; nothing without the flag.
std::optional<command::json> automation_endpoints_arg(const std::vector<std::string>& args);
// The operation "automation:endpoints": registered for automation runs only.
void register_automation(Host& host, command::json endpoints);

// Runs on the main thread of the shell; fails when there is no shell (headless).
template <class F>
command::Reply with_shell(Host& host, F&& f) {
  if (!host.shell()) return fail(std::string(needs_window));
  return f(*host.shell());
}

}  // namespace orvelle::facilities
