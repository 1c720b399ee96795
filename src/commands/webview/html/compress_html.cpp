#include "commands/webview/html/compress_html.hpp"

#include <chrono>

#include "commands/webview/html/html_tree.hpp"
#include "commands/webview/html/minify_html.hpp"
#include "commands/webview/html/serialize_html.hpp"
#include "lib/log/logger.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::webview::html {
namespace {

constexpr std::string_view target = "orvelle_lib::commands::webview";

using Clock = std::chrono::steady_clock;

// Browsers stop nesting parsed markup at 512 levels; deeper documents are built by scripts.
constexpr std::size_t max_depth = 4096;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percent_saved(std::size_t before, std::size_t after) {
  return before == 0 ? 0.0 : (1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0;
}

}  // namespace

std::size_t count_chars(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The same deletions as the pattern "<!--[\s\S]*?-->" (leftmost, shortest match), without a regex
// engine's recursion on megabyte pages.
std::string remove_comments(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t open = html.find("<!--", pos);
    if (open == html.npos) break;
    std::size_t close = html.find("-->", open + 4);
    if (close == html.npos) break;
    out.append(html, pos, open - pos);
    pos = close + 3;
  }
  out.append(html, pos);
  return out;
}

Result<std::string> compress_html(std::string_view html) {
  auto start = Clock::now();
  std::string uncommented = remove_comments(html);
  auto too_deep = [] {
    std::string error = fmt::format("Failed to serialize HTML: elements are nested more than {} levels deep", max_depth);
    log::error(target, "{}", error);
    return fail(error);
  };
  if (nesting_depth(uncommented) > max_depth) return too_deep();
  HtmlTree tree(std::move(uncommented));
  // The tree's own depth (plus the document and html levels): the last word before the serialisers recurse.
  if (tree_depth(tree.document()) > max_depth + 2) return too_deep();

  // The minifier walks the tree that the cleaned text is written from, which is the tree that text
  // parses to, so the cleaned text itself is needed only for the debug log's size figures.
  const bool figures = log::enabled(log::Level::debug);
  std::size_t before = 0, cleaned_chars = 0;
  double removal = 0;
  if (figures) {
    std::string cleaned = serialize_html(tree);
    if (!is_valid_utf8(cleaned)) {
      log::error(target, "Failed to convert serialized HTML to string: invalid utf-8");
      return fail("Failed to convert serialized HTML to string: invalid utf-8");
    }
    before = count_chars(html);
    cleaned_chars = count_chars(cleaned);
    removal = percent_saved(before, cleaned_chars);
    log::debug(target, "remove_tags_from_html: before={} chars, after={} chars, compression={:.2f}%, runtime={:.2f}ms",
               before, cleaned_chars, removal, ms_since(start));
  }

  auto minify_start = Clock::now();
  std::string minified = minify_html(tree);
  if (!is_valid_utf8(minified)) {
    log::error(target, "Failed to convert compressed HTML to string: invalid utf-8");
    return fail("Failed to convert compressed HTML to string: invalid utf-8");
  }
  if (figures) {
    std::size_t after = count_chars(minified);
    double minify = percent_saved(cleaned_chars, after);
    log::debug(target, "minify_html_content: before={} chars, after={} chars, compression={:.2f}%, runtime={:.2f}ms",
               cleaned_chars, after, minify, ms_since(minify_start));
    log::debug(target,
               "compress_html: total - before={} chars, after={} chars, tag_removal={:.2f}%, minify={:.2f}%, "
               "total_compression={:.2f}%, total_runtime={:.2f}ms",
               before, after, removal, minify, percent_saved(before, after), ms_since(start));
  }
  return minified;
}

}  // namespace orvelle::commands::webview::html
