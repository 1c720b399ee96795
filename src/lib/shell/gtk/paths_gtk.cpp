#include <glib.h>

#include "app_info.hpp"
#include "shell/paths.hpp"

namespace orvelle::shell {

Result<std::filesystem::path> app_data_dir() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return fail("no per-user data directory");
  return std::filesystem::path(base) / std::string(app::identifier);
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
