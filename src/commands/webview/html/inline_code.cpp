#include "commands/webview/html/inline_code.hpp"

#include "commands/webview/html/html_tree.hpp"

namespace orvelle::commands::webview::html {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_html_space(s.back())) s.remove_suffix(1);
  return s;
}

// Copies a quoted string starting at s[i]; false when it does not end.
bool copy_string(std::string_view s, std::size_t& i, std::string& out) {
  char quote = s[i];
  std::size_t j = i + 1;
  while (j < s.size() && s[j] != quote) {
    if (s[j] == '\n') return false;
    j += s[j] == '\\' ? 2 : 1;
  }
  if (j >= s.size()) return false;
  out.append(s, i, j + 1 - i);
  i = j + 1;
  return true;
}

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80 || c == '\\';
}

// After these words a slash starts a regular expression, not a division.
bool ends_with_keyword(const std::string& out) {
  std::size_t start = out.size();
  while (start > 0 && is_word(out[start - 1])) --start;
  std::string_view word = std::string_view(out).substr(start);
  for (std::string_view k : {"return", "typeof", "case", "do", "else", "in", "of", "new", "delete", "void", "throw",
                             "instanceof", "yield", "await"})
    if (word == k) return true;
  return false;
}

}  // namespace

std::string minify_inline_css(std::string_view input) {
  std::string_view s = trim(input);
  std::string out;
  out.reserve(s.size());
  bool pending_space = false;
  auto tight = [](char c) { return c == ':' || c == ';' || c == ',' || c == '{' || c == '}' || c == '>'; };
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (is_html_space(c)) {
      pending_space = true;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      auto end = s.find("*/", i + 2);
      if (end == s.npos) return std::string(s);
      i = end + 2;
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty() && !tight(out.back()) && !tight(c)) out += ' ';
    pending_space = false;
    if (c == '"' || c == '\'') {
      if (!copy_string(s, i, out)) return std::string(s);
      continue;
    }
    if ((c == 'u' || c == 'U') && s.substr(i, 4).size() == 4 && (s.substr(i, 4) == "url(" || s.substr(i, 4) == "URL(")) {
      // An unquoted url() keeps its text exactly.
      auto end = s.find(')', i);
      if (end == s.npos) return std::string(s);
      out.append(s, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    out += c;
    ++i;
  }
  while (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

std::string minify_inline_js(std::string_view input) {
  std::string_view s = trim(input);
  // Template literals nest code inside text; they stay as written.
  if (s.find('`') != s.npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  char last = 0;  // last significant character written
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (is_html_space(c) || (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*'))) {
      bool newline = false;
      while (i < s.size()) {
        if (s[i] == '\n' || s[i] == '\r') newline = true;
        if (is_html_space(s[i])) {
          ++i;
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
          auto end = s.find_first_of("\r\n", i);
          i = end == s.npos ? s.size() : end;
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
          auto end = s.find("*/", i + 2);
          if (end == s.npos) return std::string(s);
          if (s.substr(i, end - i).find_first_of("\r\n") != s.npos) newline = true;
          i = end + 2;
        } else {
          break;
        }
      }
      if (out.empty() || i >= s.size()) continue;
      char next = s[i];
      // A line break can end a statement; it stays as one line feed. Between two words, or where two
      // operators would fuse (a + +b, a - -b, a / /re/), one space stays.
      if (newline) out += '\n';
      else if ((is_word(last) && is_word(next)) || (last == '+' && next == '+') || (last == '-' && next == '-') ||
               (last == '/' && next == '/'))
        out += ' ';
      continue;
    }
    if (c == '"' || c == '\'') {
      if (!copy_string(s, i, out)) return std::string(s);
      last = c;
      continue;
    }
    if (c == '/') {
      // A slash where an operand is expected starts a regular expression literal, copied as written.
      bool regex = last == 0 || std::string_view("(,=:[!&|?{};+-*%<>~^").find(last) != std::string_view::npos ||
                   ends_with_keyword(out);
      if (regex) {
        std::size_t j = i + 1;
        bool in_class = false;
        while (j < s.size() && (in_class || s[j] != '/')) {
          if (s[j] == '\n') return std::string(s);
          if (s[j] == '\\') ++j;
          else if (s[j] == '[') in_class = true;
          else if (s[j] == ']') in_class = false;
          ++j;
        }
        if (j >= s.size()) return std::string(s);
        out.append(s, i, j + 1 - i);
        i = j + 1;
        last = 'a';  // flags and what follows read like after an operand
        continue;
      }
    }
    out += c;
    last = c;
    ++i;
  }
  return out;
}

}  // namespace orvelle::commands::webview::html
