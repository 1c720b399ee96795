#include "lib/shell/scope.hpp"

#include <curl/curl.h>

#include <memory>

#include "lib/ascii.hpp"
#include "lib/shell/origin.hpp"

namespace orvelle::shell {
namespace {

bool is_loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool http_scope_allows(std::string_view url, std::string_view service_domain) {
  std::string origin = origin_of(url);
  if (origin.empty()) return false;
  auto sep = origin.find("://");
  std::string scheme = origin.substr(0, sep);
  std::string authority = origin.substr(sep + 3);
  std::string host = authority;
  std::string port;
  if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.back() != ']') {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (scheme != "http" && scheme != "https") return false;
  if (is_loopback(host)) return port == "3000";
  if (scheme != "https" || service_domain.empty()) return false;
  if (!port.empty() && port != "443") return false;
  return host == service_domain ||
         (host.size() > service_domain.size() + 1 && host.ends_with(service_domain) &&
          host[host.size() - service_domain.size() - 1] == '.');
}

bool opener_allows(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = ascii_lower(url.substr(0, colon));
  if (scheme == "mailto" || scheme == "tel") return true;
  if (scheme == "http" || scheme == "https") return !origin_of(url).empty();
  return false;
}

Result<std::filesystem::path> fs_scope_resolve(const FsScope& scope, const std::string& path) {
  namespace fs = std::filesystem;
  auto refused = [&] { return fail(fs_scope_refusal(path)); };
  if (path.empty() || path.find('\0') != std::string::npos) return refused();
  fs::path p(path);
  if (!p.is_absolute()) return refused();
  // No ".." at all: past a part that does not exist, the resolution below would take it as text, and
  // "missing/../link" would name a symlink it never resolved.
  for (const auto& part : p)
    if (part == "..") return refused();
  std::error_code ec;
  // Resolves every symlink of the part that exists, so none can lead out of the scope.
  fs::path canonical = fs::weakly_canonical(p, ec);
  if (ec) return refused();
  // A link left in the result is one whose target does not exist: writing through it would create that
  // target, wherever it is.
  fs::path prefix;
  for (const auto& part : canonical)
    if (std::error_code link_ec; fs::is_symlink(fs::symlink_status(prefix /= part, link_ec))) return refused();
  for (const auto& kept : scope.private_files)
    if (std::error_code kept_ec; canonical == fs::weakly_canonical(kept, kept_ec) && !kept_ec) return refused();
  fs::path data = fs::weakly_canonical(scope.app_data, ec);
  if (!ec && !scope.app_data.empty() && is_within(canonical, data)) return canonical;
  fs::path downloads = fs::weakly_canonical(scope.downloads, ec);
  if (!ec && !scope.downloads.empty() &&
      (canonical == downloads || canonical.parent_path() == downloads))
    return canonical;
  return refused();
}

std::string fs_scope_refusal(std::string_view path) {
  return "path not allowed by the file-system scope: " + std::string(path);
}

bool fs_scope_holds_private(const FsScope& scope, const std::filesystem::path& canonical) {
  for (const auto& kept : scope.private_files)
    if (std::error_code ec; is_within(std::filesystem::weakly_canonical(kept, ec), canonical) && !ec) return true;
  return false;
}

}  // namespace orvelle::shell
