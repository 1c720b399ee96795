/*
 * Turns command-line arguments and "file" URLs into local paths. collect_startup_files asks
 * url_scheme whether an argument is a URL at all; those that are go through file_url_to_path, the
 * rest stay as they are, and both must then pass the UTF-8 check. local_file_of puts the same
 * check behind the conversion of a single URL. Nothing is looked up on disk here, so a returned
 * path need not exist.
 */
#include "lib/startup_files.hpp"

#include <cctype>
#include <string_view>

#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

namespace orvelle {
namespace {

// The scheme of an absolute URL, when the text starts with one of two or more characters. A single letter
// before the colon is a Windows drive, not a scheme.
std::optional<std::string> url_scheme(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return ascii_lower(text.substr(0, colon));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands: "%41" gives "A", while "%4"
    // and "%zz" stay unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
        hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> file_url_to_path(const std::string& url) {
  auto scheme = url_scheme(url);
  if (!scheme || *scheme != "file") return std::nullopt;
  // 5 is the length of "file:", which fits "FILE:" too, since url_scheme lowers a copy and leaves
  // the length alone.
  std::string_view rest = std::string_view(url).substr(5);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  // Cut before decoding, so an escaped "#" stays part of the name: "/a%23b#c" becomes "/a%23b" and
  // then "/a#b".
  auto cut = path.find_first_of("?#");
  path = path.substr(0, cut);
  std::string decoded = percent_decode(path);
  // A decoded "%00" would end the path early in a C call that takes it.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::optional<std::string> local_file_of(const std::string& url) {
  auto path = file_url_to_path(url);
  if (!path || !is_valid_utf8(*path)) return std::nullopt;
  return path;
}

std::vector<std::string> collect_startup_files(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  for (const auto& arg : args) {
    if (arg.starts_with("-") || arg.starts_with("orvelle://")) continue;
    std::string path;
    if (url_scheme(arg)) {
      auto local = file_url_to_path(arg);
      if (!local) continue;
      path = std::move(*local);
    } else {
      path = arg;
    }
    if (is_valid_utf8(path)) files.push_back(std::move(path));
  }
  return files;
}

}  // namespace orvelle
