#include "lib/shell/script_literal.hpp"

#include <algorithm>
#include <cstring>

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
  // Most texts hold neither "<" nor a line separator's first byte: nothing more to escape.
  if (std::memchr(text.data(), '<', text.size()) == nullptr && std::memchr(text.data(), 0xE2, text.size()) == nullptr)
    return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace orvelle::shell
