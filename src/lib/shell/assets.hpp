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

}  // namespace orvelle::shell
