/*
 * Builds printable copies of text in which the token values of link queries are blanked. One
 * function handles a single link; a second finds the links inside free text and passes each to the
 * first; the list printer runs each item through the first and only then quotes and escapes it.
 */
#include "lib/deep_link_text.hpp"

#include <fmt/format.h>

#include "lib/ascii.hpp"

namespace orvelle {

std::string redact_link_token(std::string_view text) {
  auto query = text.find('?');
  if (query == std::string_view::npos) return std::string(text);
  auto fragment = text.find('#', query);
  std::string out(text.substr(0, query + 1));
  std::string_view params = text.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                                      : fragment - query - 1);
  size_t start = 0;
  while (true) {
    auto amp = params.find('&', start);
    std::string_view param = params.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    auto eq = param.find('=');
    // For a parameter without '=', substr(0, npos) is the whole parameter, so the second test
    // keeps a bare "token" as it stands.
    if (param.substr(0, eq) == "token" && eq != std::string_view::npos)
      out += "token=[redacted]";
    else
      out += param;
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  if (fragment != std::string_view::npos) out += text.substr(fragment);
  return out;
}

std::string redact_links_in_text(std::string_view text) {
  constexpr std::string_view scheme = "orvelle:";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t found = std::string_view::npos;
    // The bound adds to i instead of subtracting from the unsigned size, which would wrap for text
    // shorter than the scheme.
    for (size_t i = at; i + scheme.size() <= text.size(); ++i) {
      if (ascii_lower(text.substr(i, scheme.size())) == scheme) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) break;
    out += text.substr(at, found - at);
    size_t end = text.find_first_of(" \t\r\n\"'<>", found);
    if (end == std::string_view::npos) end = text.size();
    out += redact_link_token(text.substr(found, end - found));
    // The scheme holds none of the end characters, so end lies beyond found and each pass moves
    // forward.
    at = end;
  }
  if (at < text.size()) out += text.substr(at);
  return out;
}

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (unsigned char c : redact_link_token(items[i])) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\u{{{:x}}}", c);
          else
            out += static_cast<char>(c);
      }
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace orvelle
