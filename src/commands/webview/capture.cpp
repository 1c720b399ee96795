/*
 * Builds JavaScript for a page to run and decodes what a capture reports. Both wrappers pass their
 * statements to one shared frame, which sends JSON text with a success flag through
 * store_eval_result under the caller's key. decode_capture reads that text back, so names written
 * in the scripts and names looked up here must change together.
 */
#include "commands/webview/capture.hpp"

#include "lib/shell/script_literal.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::webview {

nlohmann::ordered_json WebviewContent::to_json() const {
  return {{"html", html}, {"text", text}, {"title", title}, {"url", url}};
}

namespace {

// An immediately invoked function that runs `body` and reports through the page's invoke under `key`:
// what `body` reports on success, or {success: false, error: message} for anything thrown.
std::string reporting_script(const std::string& key, const std::string& body) {
  // The key goes in as a script literal, the body as plain code. The trailing undefined becomes
  // the script's completion value, so the result travels through report instead.
  return "(() => {\n"
         "  const report = (text) => window.__ORVELLE__.invoke('store_eval_result', {key: " +
         shell::to_script_literal(key) +
         ", result: text});\n"
         "  try {\n" +
         body +
         "  } catch (error) {\n"
         "    report(JSON.stringify({success: false, error: error && error.message}));\n"
         "  }\n"
         "})(); undefined";
}

}  // namespace

std::string evaluation_wrapper(const std::string& script, const std::string& key) {
  // The newline before the semicolon ends a line comment that closes the script, as in 1 + 1 //
  // sum, which would otherwise swallow it.
  return reporting_script(key,
                          "    const value = " + script +
                              "\n;\n"
                              "    console.log('Script result: ', value);\n"
                              "    report(JSON.stringify({success: true, value: value}));\n");
}

std::string capture_wrapper(const std::string& key) {
  return reporting_script(key,
                          "    const html = document.documentElement ? document.documentElement.outerHTML : '';\n"
                          "    const text = document.body ? document.body.innerText : '';\n"
                          "    const title = document.title || '';\n"
                          "    const url = window.location.href || '';\n"
                          "    report(JSON.stringify({success: true, value: {html, text, title, url}}));\n");
}

Result<WebviewContent> decode_capture(const std::string& text) {
  nlohmann::json parsed;
  try {
    auto mended = mend_lone_surrogate_escapes(text);
    parsed = nlohmann::json::parse(mended ? *mended : text);
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("Failed to parse result: ") + e.what());
  }
  if (!parsed.is_object()) return fail("Result missing 'success' field");
  auto success = parsed.find("success");
  if (success == parsed.end() || !success->is_boolean()) return fail("Result missing 'success' field");
  // A thrown string or null has no message to report, so it ends as "Unknown error".
  if (!success->get<bool>()) {
    auto error = parsed.find("error");
    return fail(error != parsed.end() && error->is_string() ? error->get<std::string>() : "Unknown error");
  }
  auto value = parsed.find("value");
  if (value == parsed.end()) return fail("Result missing 'value' field");
  if (!value->is_object()) return fail("Failed to deserialize content: expected an object with html, text, title and url");
  WebviewContent content;
  // The first bad field in this order ends decoding: with text null and url absent, the error
  // names text. Empty strings pass.
  for (auto [name, field] : {std::pair{"html", &content.html}, {"text", &content.text}, {"title", &content.title},
                             {"url", &content.url}}) {
    auto member = value->find(name);
    if (member == value->end()) return fail(std::string("Failed to deserialize content: missing field `") + name + "`");
    if (!member->is_string())
      return fail(std::string("Failed to deserialize content: field `") + name + "` is not a string");
    *field = member->get<std::string>();
  }
  return content;
}

}  // namespace orvelle::commands::webview
