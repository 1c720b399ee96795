#pragma once
// Scripts that run in a browser view and report back through the page's invoke: the evaluation wrapper
// and the page capture, and the decoding of what the capture reports.
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace orvelle::commands::webview {

struct WebviewContent {
  std::string html;
  std::string text;
  std::string title;
  std::string url;

  nlohmann::ordered_json to_json() const;
};

// The agent's script as the right-hand side of a constant; its value, or the thrown message, is reported
// under `key`.
std::string evaluation_wrapper(const std::string& script, const std::string& key);

// Reads the document's markup, body text, title and location and reports them under `key` through
// the page's invoke, or the thrown message.
std::string capture_wrapper(const std::string& key);

// The page's report as a capture record, or the text of what is wrong with it.
Result<WebviewContent> decode_capture(const std::string& text);

}  // namespace orvelle::commands::webview
