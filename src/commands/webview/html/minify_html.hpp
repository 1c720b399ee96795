#pragma once
// Writes a parsed document as compact HTML that parses back to the same content: no comments,
// whitespace collapsed outside pre and textarea, optional start and end tags and attribute quotes
// left out where the HTML syntax allows, inline CSS and event-handler scripts minified.
// Leaves out the nodes the page cleaning removes, like serialize_html.
#include <string>

#include "commands/webview/html/html_tree.hpp"

namespace orvelle::commands::webview::html {

std::string minify_html(const HtmlTree& tree);

}  // namespace orvelle::commands::webview::html
