/*
 * Walks the parsed tree recursively and appends each node's markup to one string, in document
 * order. Elements write their tags around their children, while text and attribute values go
 * through a shared escaping routine, except for text in raw text elements. A removed element is
 * skipped before its start tag, so its whole subtree goes with it.
 */
#include "commands/webview/html/serialize_html.hpp"

namespace orvelle::commands::webview::html {
namespace {

// The two UTF-8 bytes of U+00A0, the no-break space.
constexpr std::string_view nbsp = "\xC2\xA0";

// Copies unchanged stretches in one go and replaces only the special characters. For the text
// "a<b" it appends "a", then "&lt;", sets the run to index 2 and appends "b" at the end. Quotes
// matter only in attributes, angle brackets only in text.
void escape(std::string& out, std::string_view text, bool attribute) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view with;
    char c = text[i];
    if (c == '&') with = "&amp;";
    else if (c == '\xC2' && text.substr(i, 2) == nbsp) with = "&nbsp;";
    else if (attribute && c == '"') with = "&quot;";
    else if (!attribute && c == '<') with = "&lt;";
    else if (!attribute && c == '>') with = "&gt;";
    else continue;
    out.append(text, run, i - run);
    out += with;
    // The no-break space takes two bytes, so its second one is skipped too; otherwise it would be
    // copied as a stray byte.
    if (c == '\xC2') ++i;
    run = i + 1;
  }
  out.append(text, run);
}

class Serializer {
 public:
  explicit Serializer(std::string& out) : out_(out) {}

  void children_of(const GumboNode* node) {
    const GumboVector& list = children(node);
    for (unsigned i = 0; i < list.length; ++i) write(static_cast<const GumboNode*>(list.data[i]));
  }

 private:
  void write(const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        element(node);
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text(node);
        break;
      case GUMBO_NODE_COMMENT:
        out_ += "<!--";
        out_ += node->v.text.text;
        out_ += "-->";
        break;
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  }

  void element(const GumboNode* node) {
    // Tested here for elements only; text and comments are written without asking.
    if (is_removed(node)) return;
    const GumboElement& e = node->v.element;
    std::string_view name = element_name(e);
    out_ += '<';
    out_ += name;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      out_ += ' ';
      out_ += a->name;
      out_ += "=\"";
      escape(out_, a->value, true);
      out_ += '"';
    }
    out_ += '>';
    // Children and end tag are skipped, since void elements can have neither.
    if (is_void(e)) return;
    // The parser drops one newline right after these start tags, so a text that begins with one
    // needs another in front to survive.
    if (is_html(e) && (e.tag == GUMBO_TAG_PRE || e.tag == GUMBO_TAG_TEXTAREA || e.tag == GUMBO_TAG_LISTING) &&
        e.children.length > 0) {
      auto* first = static_cast<const GumboNode*>(e.children.data[0]);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
        out_ += '\n';
    }
    children_of(node);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  void text(const GumboNode* node) {
    const GumboNode* parent = node->parent;
    // Script and style text, for instance, is parsed without character references, so escaping it
    // would change the content.
    if (parent && is_element(parent) && is_raw_text(parent->v.element))
      out_ += node->v.text.text;
    else
      escape(out_, node->v.text.text, false);
  }

  std::string& out_;
};

}  // namespace

std::string serialize_html(const HtmlTree& tree) {
  std::string out;
  Serializer(out).children_of(tree.document());
  return out;
}


}  // namespace orvelle::commands::webview::html
