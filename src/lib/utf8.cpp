#include "lib/utf8.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvelle {
namespace {

// A lead byte's number of continuation bytes and the range its first one must fall in (which rules out
// overlong forms, surrogates and code points past U+10FFFF); nothing for a byte that cannot lead.
struct Lead {
  int extra;
  std::uint8_t lo, hi;
};

std::optional<Lead> lead_byte(std::uint8_t c) {
  if (c >= 0xC2 && c <= 0xDF) return Lead{1, 0x80, 0xBF};
  if (c >= 0xE0 && c <= 0xEF) return Lead{2, c == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80}, c == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
  if (c >= 0xF0 && c <= 0xF4) return Lead{3, c == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80}, c == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
  return std::nullopt;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Fast path over ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      __builtin_memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    std::uint8_t c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    auto lead = lead_byte(c);
    if (!lead) return false;
    if (end - p <= lead->extra) return false;
    if (p[1] < lead->lo || p[1] > lead->hi) return false;
    for (int i = 2; i <= lead->extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += lead->extra + 1;
  }
  return true;
}

namespace {

bool hex4(std::string_view s, std::size_t at, unsigned& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    unsigned digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
    if (digit == 16) return false;
    value = value * 16 + digit;
  }
  return true;
}

// Where the next unpaired surrogate escape at or after `from` starts, or npos.
std::size_t next_lone_surrogate(std::string_view json, std::size_t from) {
  for (std::size_t at; (at = json.find('\\', from)) != std::string_view::npos && at + 1 < json.size();) {
    unsigned unit = 0, next = 0;
    from = at + 2;  // any other escape is taken whole: an escaped backslash never starts one
    if (json[at + 1] != 'u' || !hex4(json, at + 2, unit) || unit < 0xD800 || unit > 0xDFFF) continue;
    bool paired = unit <= 0xDBFF && at + 7 < json.size() && json[at + 6] == '\\' && json[at + 7] == 'u' &&
                  hex4(json, at + 8, next) && next >= 0xDC00 && next <= 0xDFFF;
    if (!paired) return at;
    from = at + 12;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> mend_lone_surrogate_escapes(std::string_view json) {
  std::size_t at = next_lone_surrogate(json, 0);
  if (at == std::string_view::npos) return std::nullopt;
  std::string mended(json);
  do {
    mended.replace(at, 6, "\\ufffd");  // the same length, so positions in `json` still hold
    at = next_lone_surrogate(json, at + 6);
  } while (at != std::string_view::npos);
  return mended;
}

std::string fitted_file_name(std::string_view stem, std::string_view suffix) {
  constexpr std::size_t name_max = 255;
  std::size_t room = suffix.size() < name_max ? name_max - suffix.size() : 0;
  if (stem.size() > room) {
    std::size_t cut = room;
    // The byte at `cut` is the first one left out: step back while it continues a character.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem = stem.substr(0, cut);
  }
  return std::string(stem) + std::string(suffix);
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    std::uint8_t c = *p;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    auto lead = lead_byte(c);
    if (!lead) {
      out += "\xEF\xBF\xBD";
      ++p;
      continue;
    }
    int taken = 1;
    bool good = true;
    for (int k = 1; k <= lead->extra; ++k) {
      if (p + k >= end) { good = false; break; }
      std::uint8_t b = p[k];
      std::uint8_t l = k == 1 ? lead->lo : 0x80, h = k == 1 ? lead->hi : 0xBF;
      if (b < l || b > h) { good = false; break; }
      ++taken;
    }
    if (good) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(taken));
    } else {
      out += "\xEF\xBF\xBD";
    }
    p += taken;
  }
  return out;
}

}  // namespace orvelle
