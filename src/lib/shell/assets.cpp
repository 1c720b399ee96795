/*
 * Chooses a file's content type from the end of its path.
 */
#include "lib/shell/assets.hpp"

#include <array>
#include <utility>

namespace orvelle::shell {

std::string_view mime_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The size check keeps the subtraction from wrapping on short paths. Each ending includes its
  // dot, so "app.mjs" cannot match ".js" and the order of the table does not matter. Letter case
  // counts: "A.PNG" gets the fallback type.
  for (const auto& [ext, mime] : types)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return mime;
  return "application/octet-stream";
}

}  // namespace orvelle::shell
