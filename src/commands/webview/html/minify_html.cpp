/*
 * Walks a parsed tree depth first and appends compact HTML to one string. For each parent the
 * children to be written are picked first, so that each node is handled together with the sibling
 * that will really follow it in the output. Leaving out an end tag rests on that sibling, or on
 * the parent when there is none. Tags, attributes and text each have their own tests for what may
 * be dropped and what must be escaped. Two pieces of state travel with the walk: how many
 * whitespace-preserving elements are open, and whether text was the last thing written.
 */
#include "commands/webview/html/minify_html.hpp"

#include <algorithm>
#include <vector>

#include "commands/webview/html/inline_code.hpp"

namespace orvelle::commands::webview::html {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Accepts null and answers false for it, so callers can pass a missing next sibling or parent
// unchecked. An SVG or MathML element that shares a tag with an HTML one does not match.
bool is_tag(const GumboNode* node, GumboTag tag) {
  return node && is_element(node) && is_html(node->v.element) && node->v.element.tag == tag;
}

template <class... T>
bool is_any(const GumboNode* node, T... tags) {
  return (is_tag(node, tags) || ...);
}

// Elements in which whitespace-only text is never rendered.
bool drops_blank_text(const GumboNode* parent) {
  return parent->type == GUMBO_NODE_DOCUMENT ||
         is_any(parent, GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_TABLE, GUMBO_TAG_THEAD, GUMBO_TAG_TBODY,
                GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_COLGROUP, GUMBO_TAG_SELECT, GUMBO_TAG_OPTGROUP,
                GUMBO_TAG_DATALIST, GUMBO_TAG_UL, GUMBO_TAG_OL, GUMBO_TAG_DL, GUMBO_TAG_FRAMESET);
}

// Text nodes are checked byte by byte up to the terminating zero. A no-break space is not HTML
// whitespace, so text made of it is not blank and is kept.
bool is_blank(const GumboNode* node) {
  if (node->type == GUMBO_NODE_WHITESPACE) return true;
  if (node->type != GUMBO_NODE_TEXT) return false;
  for (const char* p = node->v.text.text; *p; ++p)
    if (!is_html_space(*p)) return false;
  return true;
}

// Elements whose end tag closes an open p, li, dd, dt, rt or option inside them (they generate the
// implied end tags). Elsewhere, such as in a span or a formatting element, the end tag would be ignored
// or restructure the tree, so the child's own end tag has to stay.
bool closes_implied_children(const GumboNode* parent) {
  return is_any(parent, GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                GUMBO_TAG_BUTTON, GUMBO_TAG_CENTER, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV,
                GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_LI, GUMBO_TAG_MAIN, GUMBO_TAG_MENU,
                GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_TD, GUMBO_TAG_TH,
                GUMBO_TAG_UL, GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HTML);
}

// Elements after which a p closes itself.
bool closes_p(const GumboNode* next) {
  return is_any(next, GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_DETAILS,
                GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
                GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_HR, GUMBO_TAG_MAIN,
                GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE, GUMBO_TAG_SECTION,
                GUMBO_TAG_TABLE, GUMBO_TAG_UL);
}

// Whether an element's end tag may be left out, given the next node that is written after it (none
// when it is the last one in its parent).
bool end_tag_optional(const GumboNode* node, const GumboNode* next) {
  // The node must be an element, as its union member is read without a check. A null next matches
  // no tag, so in the cases below only the "last" half can then hold.
  const GumboElement& e = node->v.element;
  if (!is_html(e)) return false;
  const GumboNode* parent = node->parent;
  bool last = next == nullptr;
  switch (e.tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY:
      return true;  // comments are never written, and blank text after them is dropped
    // A p before a div, or last in a div, loses its end tag; before a span, or last in a span, it
    // keeps it.
    case GUMBO_TAG_P:
      return closes_p(next) || (last && closes_implied_children(parent));
    case GUMBO_TAG_LI:
      return is_tag(next, GUMBO_TAG_LI) || (last && closes_implied_children(parent));
    // Being last is not enough for a dt: only a following dt or dd makes its end tag optional. The
    // same goes for thead below, which needs a tbody or tfoot after it.
    case GUMBO_TAG_DT:
      return is_any(next, GUMBO_TAG_DT, GUMBO_TAG_DD);
    case GUMBO_TAG_DD:
      return is_any(next, GUMBO_TAG_DT, GUMBO_TAG_DD) || (last && closes_implied_children(parent));
    case GUMBO_TAG_RT: case GUMBO_TAG_RP:
      return is_any(next, GUMBO_TAG_RT, GUMBO_TAG_RP) || (last && is_tag(parent, GUMBO_TAG_RUBY));
    case GUMBO_TAG_OPTION:
      return is_any(next, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP) ||
             (last && is_any(parent, GUMBO_TAG_SELECT, GUMBO_TAG_OPTGROUP, GUMBO_TAG_DATALIST));
    case GUMBO_TAG_OPTGROUP:
      return is_tag(next, GUMBO_TAG_OPTGROUP) || (last && is_tag(parent, GUMBO_TAG_SELECT));
    case GUMBO_TAG_THEAD:
      return is_any(next, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT);
    case GUMBO_TAG_TBODY:
      return is_any(next, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT) || (last && is_tag(parent, GUMBO_TAG_TABLE));
    case GUMBO_TAG_TFOOT:
      return last && is_tag(parent, GUMBO_TAG_TABLE);
    case GUMBO_TAG_TR:
      return is_tag(next, GUMBO_TAG_TR) || (last && is_any(parent, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT));
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      return is_any(next, GUMBO_TAG_TD, GUMBO_TAG_TH) || (last && is_tag(parent, GUMBO_TAG_TR));
    default:
      return false;
  }
}

// Elements that the parser puts into the head when they come before the body's start tag.
bool belongs_in_head(const GumboNode* node) {
  return is_any(node, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE,
                GUMBO_TAG_TITLE, GUMBO_TAG_FRAMESET);
}

// An empty value is refused because nothing would be left after the equals sign. So "a/b?c" goes
// unquoted, while "a=b" and "a b" need quotes.
bool can_be_unquoted(std::string_view value) {
  if (value.empty()) return false;
  for (char c : value)
    if (is_html_space(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`') return false;
  return true;
}

// Holds a reference to the output, so the string must outlive it. The output is also read back, to
// see whether it already ends in a space.
class Minifier {
 public:
  explicit Minifier(std::string& out) : out_(out) {}

  void children_of(const GumboNode* parent) {
    // Filtering comes before writing because end tags depend on the neighbour in the output: for
    // two li elements with only blank text between them in a ul, the first must see the second as
    // its next.
    std::vector<const GumboNode*> kept = written_children(parent);
    for (std::size_t i = 0; i < kept.size(); ++i) write(kept[i], i + 1 < kept.size() ? kept[i + 1] : nullptr);
  }

 private:
  std::vector<const GumboNode*> written_children(const GumboNode* parent) const {
    const GumboVector& list = children(parent);
    std::vector<const GumboNode*> kept;
    kept.reserve(list.length);
    bool drop_blank = drops_blank_text(parent);
    for (unsigned i = 0; i < list.length; ++i) {
      auto* child = static_cast<const GumboNode*>(list.data[i]);
      if (child->type == GUMBO_NODE_COMMENT || child->type == GUMBO_NODE_DOCUMENT || is_removed(child)) continue;
      // Inside pre, textarea or listing even blank text counts as content, so it stays whatever
      // the parent is.
      if (drop_blank && preserve_ == 0 && is_blank(child)) continue;
      kept.push_back(child);
    }
    return kept;
  }

  static bool is_text(const GumboNode* n) {
    return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
  }

  void write(const GumboNode* node, const GumboNode* next) {
    if (is_element(node)) element(node, next);
    else text(node);
  }

  // Start tags of html, head and body can go when nothing in them would change where the parser puts
  // their content.
  bool start_tag_optional(const GumboNode* node) const {
    const GumboElement& e = node->v.element;
    // An attribute can only be carried by a written start tag, so its presence settles the matter.
    if (!is_html(e) || e.attributes.length > 0) return false;
    std::vector<const GumboNode*> kept = written_children(node);
    const GumboNode* first = kept.empty() ? nullptr : kept.front();
    switch (e.tag) {
      case GUMBO_TAG_HTML:
        return true;
      case GUMBO_TAG_HEAD:
        // Text at the front of a head would make the parser close the head and open the body, so
        // the start tag is left out only before an element or when nothing is written inside.
        return first == nullptr || is_element(first);
      case GUMBO_TAG_BODY:
        if (first == nullptr) return true;
        // Without the body's start tag, a leading script or meta would be parsed into the head
        // instead.
        if (is_element(first)) return !belongs_in_head(first);
        // Leading whitespace would be taken before the body is opened, and so lost from it; any
        // other first character opens the body by itself.
        return !is_html_space(first->v.text.text[0]);
      default:
        return false;
    }
  }

  void element(const GumboNode* node, const GumboNode* next) {
    // Cleared here and again after the children, so that text before, inside and after an element
    // is never treated as one split run.
    after_text_ = false;
    const GumboElement& e = node->v.element;
    std::string_view name = element_name(e);
    if (!start_tag_optional(node)) {
      out_ += '<';
      out_ += name;
      for (unsigned i = 0; i < e.attributes.length; ++i) attribute(e, *static_cast<const GumboAttribute*>(e.attributes.data[i]));
      out_ += '>';
    }
    // Void elements have neither content nor an end tag.
    if (is_void(e)) return;
    bool preserves = is_html(e) && (e.tag == GUMBO_TAG_PRE || e.tag == GUMBO_TAG_TEXTAREA || e.tag == GUMBO_TAG_LISTING);
    // The parser swallows one newline right after these start tags. When the text itself begins
    // with one, a second is written in front for the parser to take.
    if (preserves && e.children.length > 0) {
      auto* first = static_cast<const GumboNode*>(e.children.data[0]);
      if (is_text(first) && first->v.text.text[0] == '\n') out_ += '\n';
    }
    // A counter rather than a flag, so that leaving an inner preserving element does not switch
    // collapsing back on while an outer one is still open.
    preserve_ += preserves;
    children_of(node);
    preserve_ -= preserves;
    after_text_ = false;
    if (end_tag_optional(node, next)) return;
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  void attribute(const GumboElement& e, const GumboAttribute& a) {
    std::string_view name = a.name;
    std::string_view raw = a.value;
    std::string code;
    // The view is pointed at the local string, which has to live until the value is written below.
    // Names of two characters or fewer are not taken for event handlers.
    if (is_html(e) && name == "style") raw = code = minify_inline_css(raw);
    else if (is_html(e) && name.size() > 2 && name.starts_with("on")) raw = code = minify_inline_js(raw);
    out_ += ' ';
    out_ += name;
    // A bare attribute name parses back as an empty value, so this also covers a style that was
    // minified to nothing.
    if (raw.empty()) return;
    out_ += '=';
    bool quoted = !can_be_unquoted(raw);
    // Picks the quote that occurs less often, so fewer characters need escaping; a tie goes to the
    // double quote. A value with two double quotes and one apostrophe is wrapped in apostrophes,
    // and one character is escaped.
    char quote = std::count(raw.begin(), raw.end(), '"') > std::count(raw.begin(), raw.end(), '\'') ? '\'' : '"';
    if (quoted) out_ += quote;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      // An ampersand is escaped only where it could start a character reference: "a&b" becomes
      // "a&amp;b", while "a & b" stays as it is.
      if (c == '&' && i + 1 < raw.size() && (is_alnum(raw[i + 1]) || raw[i + 1] == '#')) out_ += "&amp;";
      else if (c == quote && quoted) out_ += quote == '"' ? "&#34;" : "&#39;";
      else out_ += c;
    }
    if (quoted) out_ += quote;
  }

  void text(const GumboNode* node) {
    std::string_view t = node->v.text.text;
    const GumboNode* parent = node->parent;
    // The parser reads no character references in these elements, so an escape would turn up as
    // literal text.
    if (parent && is_element(parent) && is_raw_text(parent->v.element)) {
      out_ += t;
      return;
    }
    bool collapse = preserve_ == 0;
    // Text split by a removed node joins up again when parsed back: one space between the pieces.
    if (after_text_ && collapse && !out_.empty() && out_.back() == ' ')
      while (!t.empty() && is_html_space(t.front())) t.remove_prefix(1);
    after_text_ = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (collapse && is_html_space(c)) {
        while (i + 1 < t.size() && is_html_space(t[i + 1])) ++i;
        out_ += ' ';
      } else if (c == '&' && i + 1 < t.size() && (is_alnum(t[i + 1]) || t[i + 1] == '#')) {
        out_ += "&amp;";
      } else if (c == '&' && i + 1 == t.size()) {
        out_ += "&amp;";  // a joined piece of text may start with a letter
      } else if (c == '<' && (i + 1 == t.size() || is_alnum(t[i + 1]) || t[i + 1] == '/' || t[i + 1] == '!' ||
                              t[i + 1] == '?')) {
        out_ += "&lt;";
      } else {
        out_ += c;
      }
    }
  }

  std::string& out_;
  // Number of open pre, textarea and listing elements; whitespace is collapsed only at zero.
  int preserve_ = 0;
  bool after_text_ = false;
};

}  // namespace

std::string minify_html(const HtmlTree& tree) {
  std::string out;
  // Starts with room for 65536 bytes, to spare small pages repeated reallocation.
  out.reserve(1 << 16);
  Minifier(out).children_of(tree.document());
  return out;
}

}  // namespace orvelle::commands::webview::html
