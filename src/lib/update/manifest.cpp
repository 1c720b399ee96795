/*
 * Decides from the feed's JSON text whether there is a release to offer. parse_manifest checks the
 * size, parses, and compares versions first; only a newer version has its platform entry read, its
 * address tested by allowed_update_url and its signature decoded. An empty optional thus means
 * nothing newer, while an error means the manifest could not be used. The signature is decoded
 * here, not checked against the payload.
 */
#include "lib/update/manifest.hpp"

#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/update/minisign.hpp"

namespace orvelle::update {
namespace {

struct Version {
  std::vector<std::uint64_t> parts;
  bool prerelease = false;
};

Result<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build text is removed before the dash is searched for, so "1.0.0+a-b" is plain 1.0.0 and not a
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  Version v;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.prerelease = true;
    // The tag itself is dropped: "1.0.0-rc1" and "1.0.0-rc2" compare as equal, so neither is
    // offered over the other.
    text = text.substr(0, dash);
  }
  while (true) {
    auto dot = text.find('.');
    auto part = text.substr(0, dot);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // The whole part must be digits that fit 64 bits. "1..2" and "1." fail because they leave an
    // empty part, "1.2x" because the conversion stops before the part's end.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return fail("not a version");
    v.parts.push_back(n);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return v;
}

}  // namespace

Result<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_version(a);
  auto vb = parse_version(b);
  if (!va || !vb) return fail("not a version");
  auto n = std::max(va->parts.size(), vb->parts.size());
  // Missing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers, so "1.10" comes
  // after "1.9".
  for (std::size_t i = 0; i < n; ++i) {
    auto x = i < va->parts.size() ? va->parts[i] : 0;
    auto y = i < vb->parts.size() ? vb->parts[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (va->prerelease != vb->prerelease) return va->prerelease ? -1 : 1;
  return 0;
}

bool allowed_update_url(std::string_view url, bool allow_loopback_http) {
  if (url.starts_with("https://")) return url.size() > 8;
  if (!allow_loopback_http || !url.starts_with("http://")) return false;
  auto rest = url.substr(7);
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (!rest.starts_with(host)) continue;
    auto after = rest.substr(host.size());
    // The host name must end here: "localhost:3000/x" passes, "localhostx/" does not.
    if (after.empty() || after[0] == ':' || after[0] == '/') return true;
  }
  return false;
}

Result<std::optional<Release>> parse_manifest(std::string_view text, std::string_view current,
                                              bool allow_loopback_http) {
  if (text.size() > max_manifest_bytes) return fail("the update manifest is larger than 1 MB");
  // With exceptions turned off, broken JSON comes back as a discarded value, tested next.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the update manifest is not a JSON object");
  // A field of the wrong type counts as absent: an error for version, url and signature, empty
  // text for notes and published.
  auto text_field = [&doc](const nlohmann::json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text_field(doc, "version");
  if (!version) return fail("the update manifest has no version");
  auto order = compare_versions(*version, current);
  if (!order) return fail("the update manifest's version is not a version: " + *version);
  if (*order <= 0) return std::optional<Release>();

  auto platform = doc.find(std::string(platform_key));
  if (platform == doc.end() || !platform->is_object()) return fail("the update manifest has no release for Linux x86-64");
  Release release;
  release.version = *version;
  release.notes = text_field(doc, "notes").value_or("");
  release.published = text_field(doc, "published").value_or("");
  auto url = text_field(*platform, "url");
  auto signature = text_field(*platform, "signature");
  auto size = platform->find("size");
  // The unsigned test turns away -5, 5.0 and "5", so reading the size below cannot wrap or round.
  if (!url || !signature || size == platform->end() || !size->is_number_unsigned())
    return fail("the update manifest's Linux x86-64 release lacks its url, size or signature");
  if (!allowed_update_url(*url, allow_loopback_http)) return fail("the update address is not HTTPS: " + *url);
  auto signature_text = decode_base64(*signature);
  if (!signature_text) return fail("the update's signature is not base64");
  release.url = *url;
  release.size = size->get<std::uint64_t>();
  release.signature = std::move(*signature_text);
  return std::optional<Release>(std::move(release));
}

}  // namespace orvelle::update
