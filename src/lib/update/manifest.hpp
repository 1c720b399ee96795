#pragma once
// The release manifest the update feed serves:
//   {"version", "notes", "published", "linux-x86_64": {"url", "size", "signature"}}
// where "signature" is base64 of the payload's minisign signature file and the payload is a .tar.gz of
// the installed files, paths relative to the installation prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::update {

inline constexpr std::string_view platform_key = "linux-x86_64";
inline constexpr std::size_t max_manifest_bytes = 1 << 20;

struct Release {
  std::string version;
  std::string notes;
  std::string published;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;  // the signature file's text, decoded from base64
};

// The release when it is strictly newer than `current`; nothing when it is not (an older or the same
// version is never offered, so a replayed old release installs nothing). Addresses must be HTTPS; plain
// HTTP only to the loopback host and only when `allow_loopback_http`.
Result<std::optional<Release>> parse_manifest(std::string_view text, std::string_view current,
                                              bool allow_loopback_http);

// Compares dotted numeric versions ("0.1.3", "v1.2"); a pre-release ("1.0.0-rc1") comes before its
// release. Fails for anything else.
Result<int> compare_versions(std::string_view a, std::string_view b);

// Whether `url` may be fetched: https, or http to 127.0.0.1, localhost or [::1] when allowed.
bool allowed_update_url(std::string_view url, bool allow_loopback_http);

}  // namespace orvelle::update
