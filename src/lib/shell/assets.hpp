#pragma once
// The user interface's files, embedded in the executable at build time.
#include <optional>
#include <string_view>

namespace orvelle::shell {

struct Asset {
  std::string_view bytes;
  std::string_view mime;
};

// Looks up an asset by its URL path ("/" is the entry page).
std::optional<Asset> find_asset(std::string_view path);
std::string_view mime_for(std::string_view path);

// The asset for a request on the app origin. Paths of the user interface's own routes ("/tables/x",
// no extension) get the page itself, so a reload on any route shows the app; missing files stay missing.
inline std::optional<Asset> find_app_asset(std::string_view path) {
  if (auto asset = find_asset(path)) return asset;
  std::string_view last = path.substr(path.rfind('/') + 1);
  if (last.find('.') != std::string_view::npos) return std::nullopt;
  return find_asset("/index.html");
}

}  // namespace orvelle::shell
