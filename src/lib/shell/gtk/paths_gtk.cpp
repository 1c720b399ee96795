/*
 * Works out per-user directories from environment variables and GLib's lookups, with the log
 * directory built on the data directory and failing whenever that one does. The paths are only
 * computed: none is created or checked for existence.
 */
#include <glib.h>

#include <cstdlib>

#include "lib/app_info.hpp"
#include "lib/shell/paths.hpp"

namespace orvelle::shell {

// Read on every call (GLib caches its answer for the life of the process).
Result<std::filesystem::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as the XDG base directory rules ask, and the home directory is
  // used instead.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / std::string(app::identifier);
  const char* home = std::getenv("HOME");
  if (!home || !*home) home = g_get_home_dir();
  if (!home || !*home) return fail("no per-user data directory");
  return std::filesystem::path(home) / ".local" / "share" / std::string(app::identifier);
}

Result<std::filesystem::path> app_log_dir() {
  auto data = app_data_dir();
  if (!data) return data;
  return *data / "logs";
}

Result<std::filesystem::path> downloads_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
    return std::filesystem::path(dir);
  const char* home = g_get_home_dir();
  if (!home || !*home) return fail("no home directory");
  return std::filesystem::path(home) / "Downloads";
}

}  // namespace orvelle::shell
