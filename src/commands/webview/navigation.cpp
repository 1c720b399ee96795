/*
 * Waits for a page to reach a chosen load state by running a script in it and polling for the
 * script's answer. Each wait gets a fresh key, which is registered with the shared result store,
 * embedded in the script and sent back by the page when the condition holds. The host then takes
 * the result stored under that key, or gives up after a configured number of polls. Only the
 * commit strategy is timed by the host alone.
 */
#include "commands/webview/navigation.hpp"

#include <chrono>
#include <random>

#include "commands/webview/webview_state.hpp"
#include "lib/log/logger.hpp"
#include "lib/main_thread.hpp"
#include "lib/runtime.hpp"
#include "lib/shell/script_literal.hpp"

namespace orvelle::commands::webview {
namespace {

constexpr std::string_view target = "orvelle_lib::commands::webview";

// The key goes in as a script literal, so quotes or backslashes in it cannot break the generated
// call. The result is itself a JSON string, which the waiting side parses again.
std::string report_call(const std::string& key) {
  return "window.__ORVELLE__.invoke('store_eval_result', {key: " + shell::to_script_literal(key) +
         ", result: JSON.stringify({success: true})})";
}

}  // namespace

// Joins the prefix, the clock in nanoseconds and 64 random bits, so two waits begun at the same
// instant still get different keys. The generator is per thread and seeded once, so it needs no
// lock.
std::string make_result_key(const std::string& prefix) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Sixteen hex digits and the terminating zero; a random value of 255 is padded to
  // "00000000000000ff".
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return prefix + std::to_string(ns) + "_" + suffix;
}

// Each script is a function called at once, which keeps its names out of the page's globals, and
// ends in undefined so that evaluating it yields no value of its own.
std::string wait_script(command::WaitUntil strategy, const std::string& key) {
  std::string report = "const report = () => " + report_call(key) + ";\n";
  switch (strategy) {
    // The state is checked first because an event that has already fired would never reach a new
    // listener. DOMContentLoaded below follows the same pattern.
    case command::WaitUntil::load:
      return "(() => {\n" + report +
             "if (document.readyState === 'complete') report();\n"
             "else window.addEventListener('load', report, {once: true});\n})(); undefined";
    case command::WaitUntil::dom_content_loaded:
      return "(() => {\n" + report +
             "if (document.readyState === 'interactive' || document.readyState === 'complete') report();\n"
             "else document.addEventListener('DOMContentLoaded', report, {once: true});\n})(); undefined";
    case command::WaitUntil::commit:
      return "(() => {\n" + report + "setTimeout(report, 100);\n})(); undefined";
    case command::WaitUntil::network_idle:
      // Wraps fetch and XMLHttpRequest to count requests in flight: two started calls give 2, and
      // check arms the 500 ms timer once both have ended. The finally and loadend hooks also run
      // on failure, so a failed request is counted down too. The empty catch only silences the
      // derived promise; the page still gets the original one with its error.
      return "(() => {\n" + report +
             "let active = 0; let timer = null;\n"
             "const check = () => { if (active === 0) { if (timer) clearTimeout(timer); timer = setTimeout(report, 500); } };\n"
             "const pageFetch = window.fetch;\n"
             "window.fetch = function (...args) { active++; const p = pageFetch.apply(this, args);\n"
             "  p.finally(() => { active--; check(); }).catch(() => {}); return p; };\n"
             "const open = XMLHttpRequest.prototype.open, send = XMLHttpRequest.prototype.send;\n"
             "XMLHttpRequest.prototype.open = function (method, url, ...rest) { this.__url = url; return open.call(this, method, url, ...rest); };\n"
             "XMLHttpRequest.prototype.send = function (...args) { active++;\n"
             "  this.addEventListener('loadend', () => { active--; check(); }, {once: true}); return send.apply(this, args); };\n"
             "if (document.readyState === 'complete') check(); else window.addEventListener('load', check, {once: true});\n"
             "})(); undefined";
  }
  return "undefined";
}

asio::awaitable<Status> wait_for_navigation(Host& host, const std::string& label, command::WaitUntil strategy) {
  // "Commit" is 100 ms after the navigation started, whatever the page does: the host keeps that time
  // itself, since a timer in the page dies with the document it was started in.
  if (strategy == command::WaitUntil::commit) {
    auto find = [&] { return host.shell()->has_window(label); };
    if (!co_await on_main(*host.shell(), std::move(find))) co_return fail("Failed to execute wait script: window '" + label + "' not found");
    co_await sleep_for(std::chrono::milliseconds(100));
    co_return ok_status();
  }
  std::string key = make_result_key("nav_wait_");
  EvalResults& results = state_of(host).eval_results;
  // Registered before the script starts, since an already loaded page can report at once.
  results.expect(key, label);
  // Network idleness is only visible from the page's own fetch and XMLHttpRequest; the other
  // conditions run in the bridge's world, where the page cannot see the key.
  bool isolated = strategy != command::WaitUntil::network_idle;
  std::string script = wait_script(strategy, key);
  // The lambda captures by reference, which holds because the coroutine's locals stay alive while
  // it is suspended in the await below.
  auto start = [&] { return host.shell()->start_script(label, script, isolated); };
  Status started = co_await on_main(*host.shell(), std::move(start));
  if (!started) {
    // No report can be expected from a script that failed to start, so the key is withdrawn.
    results.forget(key);
    log::error(target, "wait_for_navigation: Failed to execute wait script in webview '{}': {}", label, started.error());
    co_return fail("Failed to execute wait script: " + started.error());
  }
  // Looks before it sleeps, so an early report costs no delay. The limit is the poll count times
  // 100 ms plus overhead: 50 polls give about 5 seconds.
  for (std::uint32_t i = 0; i < host.config().navigation_wait_polls; ++i) {
    if (auto result = results.take(key)) {
      // With exceptions turned off, bad JSON comes back as a discarded value, which is turned into
      // an error status.
      auto parsed = nlohmann::json::parse(*result, nullptr, false);
      if (parsed.is_discarded()) co_return fail("Failed to parse wait result: invalid JSON");
      if (parsed.is_object() && parsed.contains("success") && parsed["success"] == true) co_return ok_status();
      co_return fail("Navigation wait failed");
    }
    co_await sleep_for(std::chrono::milliseconds(100));
  }
  // Drops the key on timeout, so the abandoned wait does not stay registered.
  results.forget(key);
  log::warn(target, "wait_for_navigation: Timeout waiting for navigation in webview '{}'", label);
  co_return fail("Timeout waiting for navigation (strategy: " + std::string(command::display_name(strategy)) + ")");
}

}  // namespace orvelle::commands::webview
