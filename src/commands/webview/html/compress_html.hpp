#pragma once
// Shrinks a captured page for the AI models: comments, styles, scripts, metadata, links, inline SVG
// and inline base64 images go, then the rest is minified.
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::commands::webview::html {

// Deletes every "<!--" up to the nearest following "-->" (a comment without an end stays).
std::string remove_comments(std::string_view html);

Result<std::string> compress_html(std::string_view html);

// Characters (Unicode scalar values) of UTF-8 text.
std::size_t count_chars(std::string_view utf8);

}  // namespace orvelle::commands::webview::html
