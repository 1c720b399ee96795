#pragma once
// A parsed HTML document (HTML5 parsing rules) and the element facts the serialisers share.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <gumbo.h>

namespace orvelle::commands::webview::html {

class HtmlTree {
 public:
  explicit HtmlTree(std::string markup);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboNode* document() const { return output_->document; }

  // Every block the parser holds, in a ring headed here (a header before each block's bytes).
  struct Block {
    alignas(alignof(std::max_align_t)) Block* prev;
    Block* next;
  };

 private:
  std::string markup_;  // the parser's nodes point into this text
  Block blocks_{&blocks_, &blocks_};
  GumboOutput* output_ = nullptr;
};

// ASCII whitespace as HTML (and the CSS and scripts inside it) reads it.
inline bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// How deeply the markup nests elements, read from its tags alone (raw text and void elements
// skipped). The parser's cost grows with the square of the depth, so hostile pages are refused before
// parsing; markup written by a browser closes every element, which keeps the estimate exact.
std::size_t nesting_depth(std::string_view markup);

// How deeply the parsed tree nests nodes, walked without recursion. The serialisers recurse once per
// level: a tree deeper than the markup promised (a page crafted to fool the estimate) is refused by this.
std::size_t tree_depth(const GumboNode* root);

bool is_element(const GumboNode* node);
// The element's name as the serialiser writes it: lowercase, custom elements by their own name.
std::string_view element_name(const GumboElement& element);
bool is_html(const GumboElement& element);
bool is_void(const GumboElement& element);
// Elements whose text is written without escaping.
bool is_raw_text(const GumboElement& element);
// Nodes that the page cleaning leaves out: styles, scripts, metadata, links, inline SVG and images
// carrying inline base64 data.
bool is_removed(const GumboNode* node);
const GumboVector& children(const GumboNode* node);

}  // namespace orvelle::commands::webview::html
