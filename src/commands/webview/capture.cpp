#include "commands/webview/capture.hpp"

#include "shell/script_literal.hpp"

namespace orvelle::commands::webview {

nlohmann::ordered_json WebviewContent::to_json() const {
  return {{"html", html}, {"text", text}, {"title", title}, {"url", url}};
}

namespace {

// An immediately invoked function that runs `body` and reports through the page's invoke under `key`:
// what `body` reports on success, or {success: false, error: message} for anything thrown.
std::string reporting_script(const std::string& key, const std::string& body) {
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

namespace {

bool hex4(std::string_view s, std::size_t at, unsigned& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    unsigned digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
    if (digit == 16) return false;
    value = value * 16 + digit;
  }
  return true;
}

}  // namespace

// JSON.stringify writes a lone UTF-16 surrogate (text cut inside an emoji, say) as a "\udXXX" escape,
// which a strict JSON reader refuses. Each one becomes U+FFFD, as the browser's own UTF-8 encoder does.
std::string mend_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  std::size_t i = 0;
  for (std::size_t at; (at = json.find('\\', i)) != std::string_view::npos && at + 1 < json.size();) {
    out.append(json, i, at - i);
    unsigned unit = 0, next = 0;
    std::size_t taken = 2;  // any other escape is taken whole: an escaped backslash never starts one
    if (json[at + 1] == 'u' && hex4(json, at + 2, unit) && unit >= 0xD800 && unit <= 0xDFFF) {
      bool paired = unit <= 0xDBFF && at + 7 < json.size() && json[at + 6] == '\\' && json[at + 7] == 'u' &&
                    hex4(json, at + 8, next) && next >= 0xDC00 && next <= 0xDFFF;
      taken = paired ? 12 : 6;
      if (!paired) {
        out += "\\ufffd";
        i = at + taken;
        continue;
      }
    }
    out.append(json, at, taken);
    i = at + taken;
  }
  if (i < json.size()) out.append(json, i);
  return out;
}

Result<WebviewContent> decode_capture(const std::string& text) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(mend_lone_surrogates(text));
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("Failed to parse result: ") + e.what());
  }
  if (!parsed.is_object()) return fail("Result missing 'success' field");
  auto success = parsed.find("success");
  if (success == parsed.end() || !success->is_boolean()) return fail("Result missing 'success' field");
  if (!success->get<bool>()) {
    auto error = parsed.find("error");
    return fail(error != parsed.end() && error->is_string() ? error->get<std::string>() : "Unknown error");
  }
  auto value = parsed.find("value");
  if (value == parsed.end()) return fail("Result missing 'value' field");
  if (!value->is_object()) return fail("Failed to deserialize content: expected an object with html, text, title and url");
  WebviewContent content;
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
