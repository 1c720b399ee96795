#include "commands/webview/html/html_tree.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "lib/ascii.hpp"

namespace orvelle::commands::webview::html {

namespace {

// The parser's memory is kept in a ring of blocks so the tree is freed block by block: the parser's own
// destroy recurses once per level, and a crafted page nests a million levels in a few megabytes.
void* allocate(void* ring, std::size_t size) {
  auto* head = static_cast<HtmlTree::Block*>(ring);
  auto* block = static_cast<HtmlTree::Block*>(std::malloc(sizeof(HtmlTree::Block) + size));
  if (!block) std::abort();  // as the parser's default allocator would end
  block->prev = head;
  block->next = head->next;
  head->next->prev = block;
  head->next = block;
  return block + 1;
}

void deallocate(void*, void* bytes) {
  if (!bytes) return;
  auto* block = static_cast<HtmlTree::Block*>(bytes) - 1;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  std::free(block);
}

}  // namespace

HtmlTree::HtmlTree(std::string markup) : markup_(std::move(markup)) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not used; recording them costs time on large pages
  options.allocator = allocate;
  options.deallocator = deallocate;
  options.userdata = &blocks_;
  output_ = gumbo_parse_with_options(&options, markup_.data(), markup_.size());
}

HtmlTree::~HtmlTree() {
  for (Block* block = blocks_.next; block != &blocks_;) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_void_name(std::string_view n) {
  for (std::string_view v : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                             "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})
    if (n == v) return true;
  return false;
}

bool is_raw_name(std::string_view n) {
  for (std::string_view v : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"})
    if (n == v) return true;
  return false;
}

}  // namespace

std::size_t nesting_depth(std::string_view s) {
  auto name_at = [&](std::size_t from) {
    std::size_t end = from;
    while (end < s.size() && !is_html_space(s[end]) && s[end] != '/' && s[end] != '>') ++end;
    return std::pair{ascii_lower(s.substr(from, end - from)), end};
  };
  std::size_t depth = 0, deepest = 0;
  std::size_t i = 0;
  while ((i = s.find('<', i)) != s.npos) {
    ++i;
    if (i < s.size() && s[i] == '/') {
      // An end tag closes a level, but not one of a void name: "</br>" opens nothing in HTML and a
      // browser writes it after a foreign "br", whose start tag is not counted either.
      if (depth > 0 && !is_void_name(name_at(i + 1).first)) --depth;
      continue;
    }
    if (i >= s.size() || !is_letter(s[i])) continue;
    auto [name, name_end] = name_at(i);
    // The end of the tag, past quoted attribute values. A quote opens a value only after "=" (a quote
    // inside an attribute's name is part of the name).
    std::size_t j = name_end;
    char quote = 0;
    char last = 0;  // the tag's last character outside quotes and spaces
    for (; j < s.size(); ++j) {
      if (quote) {
        if (s[j] == quote) quote = 0;
      } else if ((s[j] == '"' || s[j] == '\'') && last == '=') {
        quote = s[j];
      } else if (s[j] == '>') {
        break;
      }
      if (!quote && !is_html_space(s[j])) last = s[j];
    }
    if (j >= s.size()) break;
    bool self_closing = s[j - 1] == '/';
    i = j + 1;
    if (is_void_name(name) || self_closing) continue;
    if (is_raw_name(name)) {
      // Skip to this element's end tag, whatever its text holds.
      std::size_t end = i;
      while ((end = s.find("</", end)) != s.npos && ascii_lower(s.substr(end + 2, name.size())) != name) end += 2;
      i = end == s.npos ? s.size() : end;
      continue;
    }
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

std::string_view element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  return {original.data, original.length};
}

bool is_html(const GumboElement& element) { return element.tag_namespace == GUMBO_NAMESPACE_HTML; }

bool is_void(const GumboElement& element) {
  if (!is_html(element)) return false;
  switch (element.tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

bool is_raw_text(const GumboElement& element) {
  if (!is_html(element)) return false;
  switch (element.tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

bool is_removed(const GumboNode* node) {
  if (!is_element(node)) return false;
  const GumboElement& e = node->v.element;
  switch (e.tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_META: case GUMBO_TAG_LINK: case GUMBO_TAG_SVG:
      return true;
    case GUMBO_TAG_IMG: {
      const GumboAttribute* src = gumbo_get_attribute(&e.attributes, "src");
      if (!src) return false;
      std::string_view value = src->value;
      return value.find("data:image") != value.npos && value.find("base64") != value.npos;
    }
    default:
      return false;
  }
}

const GumboVector& children(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

std::size_t tree_depth(const GumboNode* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_DOCUMENT && !is_element(node)) continue;
    const GumboVector& list = children(node);
    for (unsigned k = 0; k < list.length; ++k) pending.emplace_back(static_cast<const GumboNode*>(list.data[k]), depth + 1);
  }
  return deepest;
}

}  // namespace orvelle::commands::webview::html
