#pragma once
// Conservative minifiers for code inside attributes: a declaration list of a style attribute and the
// script of an event-handler attribute. Anything they cannot read with certainty comes back trimmed
// only, so the meaning never changes.
#include <string>
#include <string_view>

namespace orvelle::commands::webview::html {

std::string minify_inline_css(std::string_view declarations);
std::string minify_inline_js(std::string_view script);

}  // namespace orvelle::commands::webview::html
