#pragma once
// The facilities' scopes: which hosts the HTTP client may reach, which paths the file system may touch,
// which links the opener may open. Every check works on canonical forms.
#include <filesystem>
#include <vector>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::shell {

// Loopback on port 3000 over http or https; the service domain and its subdomains over https only.
bool http_scope_allows(std::string_view url, std::string_view service_domain);

// Only mailto, tel, http and https links.
bool opener_allows(std::string_view url);

struct FsScope {
  std::filesystem::path app_data;   // any depth below it
  std::filesystem::path downloads;  // the folder itself and its direct children
  std::vector<std::filesystem::path> private_files = {};  // inside the above, yet never reached
};

// The canonical form of `path` when it lies inside the scope, otherwise a refusal naming the path.
Result<std::filesystem::path> fs_scope_resolve(const FsScope& scope, const std::string& path);

// The refusal's text for a path outside the scope.
std::string fs_scope_refusal(std::string_view path);

// Whether the folder `canonical` holds one of the private files: moving or removing it would carry that
// file within reach (or away from the app).
bool fs_scope_holds_private(const FsScope& scope, const std::filesystem::path& canonical);

}  // namespace orvelle::shell
