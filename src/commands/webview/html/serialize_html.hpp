#pragma once
// Writes a parsed document back as HTML text by the standard fragment serialisation, leaving out the
// nodes the page cleaning removes. The document element's markup only: no doctype.
#include <string>

#include "commands/webview/html/html_tree.hpp"

namespace orvelle::commands::webview::html {

std::string serialize_html(const HtmlTree& tree);

}  // namespace orvelle::commands::webview::html
