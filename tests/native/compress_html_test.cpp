// Page cleaning and minification: what is removed, what stays, and that the minified page parses back
// to the same document as the cleaned one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commands/webview/capture.hpp"
#include "commands/webview/html/compress_html.hpp"
#include "commands/webview/html/html_tree.hpp"
#include "commands/webview/html/inline_code.hpp"
#include "commands/webview/html/minify_html.hpp"
#include "commands/webview/html/serialize_html.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::webview::html {
namespace {

// A whitespace-insensitive picture of a document: element names, attributes (style and event
// handlers by name only, their code is minified), and the words of every text; exact text where
// whitespace is kept.
void canonical(const GumboNode* node, bool exact, std::string& out) {
  if (is_element(node)) {
    const GumboElement& e = node->v.element;
    out += "<" + std::string(element_name(e));
    std::vector<std::string> attributes;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      std::string name = a->name;
      bool code = name == "style" || name.starts_with("on");
      // Values are compared as the parser decoded them, so quoting style does not matter. A
      // handler such as onclick is recorded by name alone: losing it shows up, a change in its
      // code does not.
      attributes.push_back(code ? name : name + "=" + a->value);
    }
    std::sort(attributes.begin(), attributes.end());
    for (auto& a : attributes) out += " " + a;
    out += ">";
    // Exactness is handed down to the whole subtree: a space in a b element inside pre counts,
    // although b itself keeps nothing, and its text is recorded in square brackets.
    bool keeps = exact || is_raw_text(e) || element_name(e) == "pre" || element_name(e) == "textarea";
    for (unsigned i = 0; i < e.children.length; ++i) canonical(static_cast<const GumboNode*>(e.children.data[i]), keeps, out);
    // The closing mark needs no name because it pairs with the latest open element. An i beside a
    // b and an i inside a b still give different strings, as the marks fall in different places.
    out += "</>";
  } else if (node->type == GUMBO_NODE_DOCUMENT) {
    // Gumbo keeps the doctype in fields of the document node, not among its children, so the
    // picture says nothing about it.
    for (unsigned i = 0; i < node->v.document.children.length; ++i)
      canonical(static_cast<const GumboNode*>(node->v.document.children.data[i]), false, out);
  } else if (node->type != GUMBO_NODE_COMMENT) {
    std::string_view t = node->v.text.text;
    if (exact) {
      out += "[" + std::string(t) + "]";
      return;
    }
    // Each word gets its own quotes, so the text a b gives 'a''b' but ab gives 'ab': joined or
    // split words show up, the amount of space between them does not. Trailing space leaves start
    // equal to i and adds no empty word.
    std::size_t i = 0;
    while (i < t.size()) {
      while (i < t.size() && is_html_space(t[i])) ++i;
      std::size_t start = i;
      while (i < t.size() && !is_html_space(t[i])) ++i;
      if (i > start) out += "'" + std::string(t.substr(start, i - start)) + "'";
    }
  }
}

std::string canonical(std::string markup) {
  HtmlTree tree(std::move(markup));
  std::string out;
  canonical(tree.document(), false, out);
  return out;
}

// Both helpers start from the same comment-free text and differ only in the serializer, so a
// mismatch between their results points there and not at comment removal.
std::string cleaned(std::string_view page) { return serialize_html(HtmlTree(remove_comments(page))); }
std::string minified(std::string_view page) { return minify_html(HtmlTree(remove_comments(page))); }

// Adjacent string literals join into one page and only a comma ends it, so a comma lost between
// two entries would silently merge two pages.
const char* const fixture_pages[] = {
    // tables with every optional end tag
    "<table><caption>C</caption><colgroup><col span=2></colgroup><thead><tr><th>a</th><th>b</th></tr></thead>"
    "<tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td><td> 4 </td></tr></tbody><tbody><tr><td>x</td></tr></tbody>"
    "<tfoot><tr><td>f</td></tr></tfoot></table><p>after</p>",
    // lists
    "<ul> <li>one</li> <li>two <ul><li>n</li></ul></li> </ul><ol><li>x</li></ol>"
    "<dl><dt>t</dt><dd>d</dd><dt>t2</dt><dd>d2</dd></dl><div><li>loose</li></div><span><li>in span</li></span>",
    // paragraphs in parents whose end tag does or does not close them
    "<div><p>a</p></div><span><p>in span</p></span>s<b><p>bold p</p></b>b<a href=x><p>link p</p></a>a"
    "<p>x</p>tail<p>y</p><div>z</div><button><p>btn</p></button><form><p>f</p></form>after"
    "<x-card><p>custom</p></x-card>c<section><p>s</p></section><p>last",
    // whitespace
    "<pre>\n\n  keep   this\n</pre><pre>\nline</pre><textarea>\n a  b </textarea><p>  many   spaces\n\n here </p>"
    "<span>a</span> <span>b</span><div>\t</div><listing>\n\n x</listing>",
    // text and attribute escaping
    "<p title='say \"hi\"' data-x=\"a'b\" data-y=\"&amp;copy\" class=\"a b\" id=plain hidden=\"\" data-z=\"x=y\" "
    "data-e=\"&amp;\">&lt;b&gt; &amp; &copy; &nbsp;x &amp;amp 1 < 2 &lt;/p&gt; &lt;!-- a &lt;? b</p><a href=\"?a=1&amp;b=2\">q</a>",
    // head and body
    "<html lang=\"en\"><head><title>T &amp; t</title><base href=\"/\"><meta charset=utf-8><style>p{}</style>"
    "<script>var a=\"<p>\"</script><noscript>ns</noscript></head><body class=\"main\"><p>body</p></body></html>",
    "<html><head><title>X</title></head><body><title>in body</title><p>a</p></body></html>",
    "<html><head></head><body>  text first</body></html>",
    "<html><head></head><body><noscript>n</noscript>b</body></html>",
    "",
    "just text",
    // select, ruby, template, MathML, raw text
    "<select><optgroup label=g><option>1</option><option selected>2</option></optgroup><option>3</option></select>"
    "<datalist id=d><option value=a></datalist><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby>"
    "<template><tr><td>tpl</td></tr></template><math><mi>x</mi><mo>=</mo><mn/></math>"
    "<iframe><b>raw  text</b></iframe><xmp>a  <b></xmp><noembed>x  <i></noembed>",
    // removed nodes splitting text
    "a <script>x</script> b<svg><text>svg text</text></svg> c <img src=\"data:image/png;base64,AAAA\"> d "
    "<img src=\"pic.png\" alt=\"pic\"> <!-- c --> e <style>.x{}</style>&amp;<script></script>copy; &lt;<link>b",
    // misnested markup
    "<b><i>a</b>b</i><p>c<table><tr><td>d</table><p><a>1<p>2</a>3</p><h1><p>h</h1><dd>dd<dt>dt",
    // inline code in attributes
    "<div style=\"  color : red ;  background: url( 'a b.png' ) ; \" onclick=\"  if (a) {  b( 1, 2 ) ;  }  // note\n"
    " return  false; \" onmouseover=\"x = `a  b`\">x</div><p style=\"\" onclick=\"\">e</p>",
};

TEST(CompressHtml, MinifiedPagesParseBackToTheCleanedDocument) {
  for (const char* page : fixture_pages) {
    std::string clean = cleaned(page), small = minified(page);
    // Both strings are parsed again here. An end tag dropped where the parser needs it would move
    // later elements and so change the picture.
    EXPECT_EQ(canonical(small), canonical(clean)) << "page: " << page << "\ncleaned: " << clean << "\nminified: " << small;
    EXPECT_LE(small.size(), clean.size()) << page;
  }
}

// The round trip above accepts a page that was not shortened at all and cannot see a space lost
// between two elements, so these cases fix the exact output.
TEST(CompressHtml, MinifiesWhereTheSyntaxAllows) {
  struct Case {
    const char* page;
    const char* expected;
  } cases[] = {
      {"<html><head></head><body><p>a</p><p>b</p></body></html>", "<p>a<p>b"},
      {"<ul>\n  <li>one</li>\n  <li>two</li>\n</ul>", "<ul><li>one<li>two</ul>"},
      {"<p>  many   spaces\n here </p>", "<p> many spaces here "},
      {"<pre>\n\n a  b</pre>", "<pre>\n\n a  b</pre>"},
      {"<span><p>x</p></span>", "<span><p>x</p></span>"},
      {"<p class=\"a\" id=\"b c\" title='q\"' hidden=\"\">t</p>", "<p class=a id=\"b c\" title='q\"' hidden>t"},
      {"<table><tr><td>1</td><td>2</td></tr></table>", "<table><tbody><tr><td>1<td>2</table>"},
      {"<p>a <!-- c --> b</p>", "<p>a b"},
      {"<p>1 &lt; 2 &amp;&amp; a&lt;b &amp;copy;</p>", "<p>1 < 2 && a&lt;b &amp;copy;"},
      {"<html lang=\"en\"><body class=\"x\">t</body></html>", "<html lang=en><body class=x>t"},
  };
  for (const auto& c : cases) EXPECT_EQ(minified(c.page), c.expected) << c.page;
}

TEST(CompressHtml, RemovesStylesScriptsMetadataSvgAndInlineImages) {
  std::string page =
      "<html><head><meta charset=\"utf-8\"><title>Shop</title><link rel=\"stylesheet\" href=\"s.css\">"
      "<style>body{color:red}</style><script>track()</script></head><body><!-- hidden note -->"
      "<svg width=\"10\"><circle r=\"5\"/></svg><img src=\"data:image/png;base64,iVBORw0KGgo=\">"
      "<img src=\"https://example.com/a.png\" alt=\"photo\"><img src=\"data:image/svg+xml,<svg/>\">"
      "<math><style>m</style></math><p>Price: 10</p></body></html>";
  auto result = compress_html(page);
  ASSERT_TRUE(result.ok()) << result.error();
  // Each of these words occurs in the input only inside something to be removed. The last one also
  // covers the style element inside math, which the parser does not treat as an ordinary HTML
  // style.
  for (const char* gone : {"meta", "stylesheet", "color:red", "track()", "hidden note", "circle", "base64", "<style"})
    EXPECT_EQ(result->find(gone), std::string::npos) << gone << " in " << *result;
  // The unquoted alt shows that minification ran too. Of the two data images only the base64 one
  // goes; the svg+xml one stays, and the svg in its src is attribute text, not an element.
  for (const char* kept : {"<title>Shop</title>", "https://example.com/a.png", "alt=photo", "data:image/svg+xml", "Price: 10"})
    EXPECT_NE(result->find(kept), std::string::npos) << kept << " missing from " << *result;
}

TEST(CompressHtml, RemovesCommentsLikeTheShortestMatchingPattern) {
  // A comment ends at the first closing mark after its four opening characters, so the nested case
  // stops at the inner one and leaves the rest as text. In the fourth case the dashes of the
  // opening mark do not count towards a closing one, so b goes too, although an HTML parser would
  // end that comment at once. Without a closing mark nothing is removed.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a<!-- x -->b", "ab"},
      {"a<!---->b<!-- y\n z -->c", "abc"},
      {"a<!-- <!-- inner --> rest -->b", "a rest -->b"},
      {"a<!-->b-->c", "ac"},
      {"a<!-- never closed", "a<!-- never closed"},
      {"<!-- one --><!-- two -->", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_comments(c.in), c.out) << c.in;
}

TEST(CompressHtml, HostileAndOddInput) {
  // Empty, only a comment, broken bytes, an unclosed everything.
  for (std::string page : {std::string(), std::string("<!-- -->"), std::string("\xFF\xFE<p>\x80x"),
                           std::string("<div><p><table><tr><td><b><i><u>")}) {
    auto result = compress_html(page);
    EXPECT_TRUE(result.ok()) << result.error();
  }
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  for (int i = 0; i < 5000; ++i) deep += "</div>";
  EXPECT_EQ(compress_html(deep).error(), "Failed to serialize HTML: elements are nested more than 4096 levels deep");
  // Depth hidden in script text or in void elements does not count.
  std::string shallow = "<script>" + deep + "</script>";
  // The loop adds 10,000 void elements, which would pass the limit if each one without an end tag
  // were taken as still open.
  for (int i = 0; i < 5000; ++i) shallow += "<br><img src=x>";
  EXPECT_TRUE(compress_html(shallow).ok());
  // Traced: div 1, p 2, back to 1, br adds nothing, textarea 2, and the two divs inside it are
  // text. The > in the quoted attribute must not end the tag.
  EXPECT_EQ(nesting_depth("<div a='>'><p>x</p><br/><textarea><div><div></textarea></div>"), 2u);
}

// Markup a page can make a browser write (its outerHTML) that looks shallow to a reading of the tags
// but parses deep: refused, never walked by the recursive serialisers (which would overflow the stack).
TEST(CompressHtml, DepthHiddenFromTheTagReadingIsStillRefused) {
  // The parser turns a stray end tag of br into a br element and leaves the div open, while a
  // count that goes down at every end tag would be back at zero after each repeat. A quote inside
  // an attribute's name is an ordinary character to the parser, while a reading that takes it for
  // the start of a quoted value can skip the tags that follow.
  struct Case {
    const char* name;
    std::string open;  // repeated, then closed by as many "</div>"
  } cases[] = {
      {"an end tag of a void name after each level (a foreign br)", "<div><svg><br></br></svg>"},
      {"a stray end tag of a void name", "<div></br>"},
      {"a quote inside an attribute's name", "<div a\"b=\"x\" c=y>"},
      {"a lone quote inside an attribute's name", "<div a\"b=x>"},
  };
  for (const auto& c : cases) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += c.open;
    for (int i = 0; i < 20000; ++i) page += "</div>";
    EXPECT_EQ(compress_html(page).error(), "Failed to serialize HTML: elements are nested more than 4096 levels deep") << c.name;
  }
  // Stray end tags (no browser writes them, the parser ignores them) fool the reading of the tags; the
  // parsed tree's own depth still refuses the page.
  std::string stray;
  for (int i = 0; i < 5000; ++i) stray += "<div></span>";
  // Each repeat goes up one level and down again. This has to hold for the next check to reach the
  // tree's own depth: a reading that saw 5000 levels would be reason enough to refuse the page.
  EXPECT_LE(nesting_depth(stray), 1u);
  EXPECT_EQ(compress_html(stray).error(), "Failed to serialize HTML: elements are nested more than 4096 levels deep");
  // A million levels in 15 MB (an element that closes no paragraph, a stray end tag): refused, and the
  // parsed tree is freed without a level of recursion per level.
  std::string million;
  million.reserve(15'000'000);
  for (int i = 0; i < 1'000'000; ++i) million += "<object></span>";
  EXPECT_EQ(compress_html(million).error(), "Failed to serialize HTML: elements are nested more than 4096 levels deep");
  // As deep as allowed, written plainly: kept.
  std::string allowed;
  // The limit itself is still allowed, and the html and body elements that the parser puts around
  // the divs must not push the page over it.
  for (int i = 0; i < 4096; ++i) allowed += "<div>";
  for (int i = 0; i < 4096; ++i) allowed += "</div>";
  EXPECT_TRUE(compress_html(allowed).ok());
}

TEST(InlineCode, CssDeclarationsLoseOnlyWhitespaceAndComments) {
  // The last semicolon goes, but one space between values stays, since 0 and auto are two values.
  // Strings and the inside of url( ) are copied as they are. A string that never closes returns
  // the input unchanged, even its space after the colon.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  color : red ;  margin: 0 auto ; ", "color:red;margin:0 auto"},
      {"font-family: 'Open  Sans', serif", "font-family:'Open  Sans',serif"},
      {"background: url( a  b.png )", "background:url( a  b.png )"},
      {"color: red /* note */ ; top: 1px", "color:red;top:1px"},
      {"content: \"unterminated", "content: \"unterminated"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(minify_inline_css(c.in), c.out) << c.in;
}

TEST(InlineCode, ScriptsKeepTheirMeaning) {
  // A space goes only where the tokens stay apart without it: a + +b would otherwise read as an
  // increment. A newline stays because it can end a statement, as after a=b. After return a slash
  // starts a regular expression, whose spaces count. A comment between two names leaves one space.
  // A template literal or an unclosed string returns the whole input unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  if (a) {  b( 1, 2 ) ;  } ", "if(a){b(1,2);}"},
      {"return  false", "return false"},
      {"a = b\n c()", "a=b\nc()"},
      {"x = 'a  b' + \"c  d\"", "x='a  b'+\"c  d\""},
      {"a + +b; c - -d", "a+ +b;c- -d"},
      {"x = /a  b/.test(y); return  /c  d/", "x=/a  b/.test(y);return/c  d/"},
      {"go() // to the end", "go()"},
      {"x = `a  b`", "x = `a  b`"},
      {"s = 'unterminated", "s = 'unterminated"},
      {"a /* note */ b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(minify_inline_js(c.in), c.out) << c.in;
}

TEST(Capture, DecodesThePagesReportOrNamesWhatIsWrong) {
  // A success that is not a boolean counts as absent, and an error that is not a string becomes
  // Unknown error. A field of value that is absent is named in the message.
  struct Case {
    const char* report;
    const char* error;  // empty: decodes
  } cases[] = {
      {R"({"success":true,"value":{"html":"<p>","text":"t","title":"T","url":"u"}})", ""},
      {"not json", "Failed to parse result: "},
      {"[1]", "Result missing 'success' field"},
      {R"({"value":{}})", "Result missing 'success' field"},
      {R"({"success":"yes"})", "Result missing 'success' field"},
      {R"({"success":false,"error":"boom"})", "boom"},
      {R"({"success":false,"error":3})", "Unknown error"},
      {R"({"success":false})", "Unknown error"},
      {R"({"success":true})", "Result missing 'value' field"},
      {R"({"success":true,"value":{"html":"","text":"","title":""}})", "Failed to deserialize content: missing field `url`"},
      {R"({"success":true,"value":{"html":1,"text":"","title":"","url":""}})", "Failed to deserialize content: "},
      {R"({"success":true,"value":"x"})", "Failed to deserialize content: "},
  };
  for (const auto& c : cases) {
    auto decoded = decode_capture(c.report);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(decoded.ok()) << c.report << ": " << decoded.error();
      EXPECT_EQ(decoded->to_json().dump(), R"({"html":"<p>","text":"t","title":"T","url":"u"})");
    } else {
      ASSERT_FALSE(decoded.ok()) << c.report;
      // rfind with position 0 matches only at the start, so this is a prefix test: messages ending
      // in a colon go on with details that the table leaves open.
      EXPECT_EQ(decoded.error().rfind(c.error, 0), 0u) << c.report << ": " << decoded.error();
    }
  }
}

// A page whose text holds half of an emoji: JSON.stringify writes the lone half as an escape that a
// strict reader refuses. The capture still decodes, with U+FFFD in its place; whole pairs stay.
TEST(Capture, LoneSurrogatesBecomeReplacementCharacters) {
  // The raw strings carry the backslashes as written; the expected column holds real characters. A
  // high half followed by a low one is a pair: in hex, (D83D - D800) * 400 + (DE00 - DC00) + 10000
  // gives 1F600. The same halves in reverse order are two lone ones. Where two backslashes stand,
  // the first escapes the second, so ud83d is plain text.
  const struct {
    const char* text;  // the JSON string body of the page's text
    const char* decoded;
  } cases[] = {
      {R"(a\ud83d b)", "a\uFFFD b"},
      {R"(a\ude00)", "a\uFFFD"},
      {R"(\ude00\ud83d)", "\uFFFD\uFFFD"},
      {R"(\ud83d\ude00)", "\U0001F600"},
      {R"(\ud83d\u0041)", "\uFFFDA"},
      {R"(\\ud83d)", "\\ud83d"},
      {R"(end\ud83d)", "end\uFFFD"},
      {R"(\uD83D\uDE00 \uDBFF)", "\U0001F600 \uFFFD"},
  };
  for (const auto& c : cases) {
    std::string report = std::string(R"({"success":true,"value":{"html":"","text":")") + c.text +
                         R"(","title":"","url":""}})";
    auto decoded = decode_capture(report);
    ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
    EXPECT_EQ(decoded->text, c.decoded) << c.text;
  }
  // An escape cut short by the end of the text is left alone: nothing follows the single
  // backslash, and the second input has only two of its four hex digits, so there is no half to
  // judge.
  EXPECT_EQ(orvelle::mend_lone_surrogate_escapes(R"(x\)"), std::nullopt);  // nothing to mend
  EXPECT_EQ(orvelle::mend_lone_surrogate_escapes(R"(\ud8)"), std::nullopt);
}

}  // namespace
}  // namespace orvelle::commands::webview::html
