#include "lib/shell/script_literal.hpp"

#include <algorithm>

namespace orvelle::shell {
namespace {

// Printable ASCII with nothing a JSON string escapes or a script must not see ("<" of "</"): such a text
// is its own literal between quotes (a file's base64 text, say, of many megabytes).
bool plain_text(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<';
  });
}

}  // namespace

std::string to_script_literal(const nlohmann::ordered_json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (plain_text(text)) {
      std::string out;
      out.reserve(text.size() + 2);
      out += '"';
      out += text;
      out += '"';
      return out;
    }
  }
  std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Copied in runs between the bytes that may start something to escape (a page's HTML has many "</").
  static constexpr char starts[] = {'<', '\xE2', '\0'};
  std::size_t at = text.find_first_of(starts);
  if (at == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t from = 0;
  for (; at != std::string::npos; at = text.find_first_of(starts, at)) {
    out.append(text, from, at - from);
    if (text[at] == '<' && at + 1 < text.size() && text[at + 1] == '/') {
      out += "<\\/";
      at += 2;
    } else if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0) {
      out += text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      at += 3;
    } else {
      out += text[at];
      at += 1;
    }
    from = at;
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace orvelle::shell
