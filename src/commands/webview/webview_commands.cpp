/*
 * Runs the browser-view commands as coroutines that decode their arguments, refuse when the host
 * has no shell, and go to the main thread for window work. Two stores are involved: the shell's
 * windows decide whether a view exists, while the records in `views` serve listing, the duplicate
 * check and eviction. Windows change first and records after, so a record follows work that
 * succeeded. Script commands go through run_and_poll, which registers a key, starts the script and
 * polls until store_eval_result has delivered the page's report under that key.
 */
#include "commands/webview/webview_commands.hpp"

#include <curl/curl.h>

#include "lib/app_info.hpp"
#include "lib/ascii.hpp"
#include "commands/webview/capture.hpp"
#include "commands/webview/html/compress_html.hpp"
#include "commands/webview/navigation.hpp"
#include "commands/webview/webview_state.hpp"
#include "lib/log/logger.hpp"
#include "lib/main_thread.hpp"
#include "lib/runtime.hpp"

namespace orvelle::commands::webview {
namespace {

using command::Args;
using command::Caller;
using command::json;
using command::Reply;
using command::WaitUntil;

constexpr std::string_view target = "orvelle_lib::commands::webview";
// A fourth view for the same parent makes create_webview close the least recently used of the
// three first.
constexpr std::size_t views_per_parent = 3;

// Optional text for the log. The JSON dump quotes and escapes the value, so it stays on one line:
// a present `Docs` reads Some("Docs"), an absent one None.
std::string debug_form(const std::optional<std::string>& v) { return v ? "Some(" + json(*v).dump() + ")" : "None"; }

// An http(s) URL in its normalised form, or the parser's complaint.
Result<std::string> parse_web_url(const std::string& url) {
  // The unique_ptr frees the URL handle on each way out, the failing ones included.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return fail("cannot normalise the URL");
  std::string normalised(out);
  // The text is libcurl's allocation, so it is copied into a string first and then given back
  // through curl_free.
  curl_free(out);
  return normalised;
}

// Case-sensitive, and the slashes are part of the match. What fails it is taken as a path in the
// app by create_webview and navigate_webview, and refused by goto.
bool is_web_url(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The outer result tells a known word from an unknown one, the inner optional a fixed theme from
// none. "Dark" gives "dark", "auto" gives an empty optional, and "blue" fails with the word quoted
// as the caller wrote it.
Result<std::optional<std::string>> resolve_theme(const std::string& theme) {
  std::string word = ascii_lower(theme);
  if (word == "light" || word == "dark") return std::optional<std::string>(word);
  if (word == "auto") return std::optional<std::string>();
  return fail("Invalid theme '" + theme + "'. Must be 'light', 'dark', or 'auto'");
}

// Hands `f` to the main thread and lets the caller await its result. The shell is dereferenced
// here, so a command must have passed its no_window check first. The lambdas given to it capture
// locals by reference; that works because the awaiting coroutine's frame keeps them alive while it
// is suspended.
template <class F>
auto main(Host& host, F f) {
  return on_main(*host.shell(), std::move(f));
}

// A browser view is any window of the shell but the app's own: these commands never act on that one.
bool is_view(Host& host, const std::string& label) {
  return label != app::main_window_label && host.shell()->has_window(label);
}

// Finds the view through the shell; the text when it is missing.
asio::awaitable<bool> exists(Host& host, const std::string& label) {
  // The answer holds for the moment of the check. Callers await again before they act, so the
  // window may be gone by then.
  auto find = [&] { return is_view(host, label); };
  co_return co_await main(host, std::move(find));
}

// Browser commands act through the shell, which the headless tool has none of. Each checks after
// decoding its arguments, so a malformed call answers the same with or without a window.
Reply no_window() { return fail(std::string(needs_window)); }

// The prefix names the command in the log only; the caller gets the same text from each command.
Reply not_found(const std::string& prefix, const std::string& label) {
  log::error(target, "{}Webview '{}' not found", prefix, label);
  return fail("Webview '" + label + "' not found");
}

// Opens a hidden browser window, waits until its page reaches the chosen state, then records it.
// Without a waitUntil argument the wait is for `load`.
asio::awaitable<Reply> create_webview(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  auto url = args.required<std::string>("url");
  auto title = args.optional<std::string>("title").value_or("Web Preview");
  auto parent = args.optional<std::string>("parentLabel");
  auto theme = args.optional<std::string>("theme");
  auto strategy = args.optional<WaitUntil>("waitUntil").value_or(WaitUntil::load);
  log::info(target, "create_webview: Creating webview with label: '{}', url: '{}', title: {}, parent: {}, theme: {}, wait_until: {}",
            label, url, debug_form(args.optional<std::string>("title")), debug_form(parent), debug_form(theme),
            command::display_name(strategy));
  if (!host.shell()) co_return no_window();
  // Duplicates are judged by the records, not by the shell's windows, and before anything is
  // closed or created.
  if (state_of(host).views.contains(label)) {
    log::warn(target, "create_webview: Webview with label '{}' already exists", label);
    co_return fail("Webview with label '" + label + "' already exists");
  }
  // Makes room before the new window exists. One view goes per call: three children drop to two,
  // and the new one makes three again. A view without a parent is outside the limit.
  if (parent) {
    if (auto evict = state_of(host).views.eviction_candidate(*parent, views_per_parent)) {
      log::info(target, "create_webview: Parent '{}' has {} webviews (limit: {}), removing LRU webview", *parent,
                views_per_parent, views_per_parent);
      log::info(target, "create_webview: Removing least recently used webview: '{}'", *evict);
      auto close = [&] {
        host.shell()->close_window(*evict);
        return true;
      };
      co_await main(host, std::move(close));
      // Left in place, the record would still count against the parent and be picked again by the
      // next eviction, as its last use stays the oldest.
      state_of(host).views.remove(*evict);
    }
  }
  // Web addresses are normalised by libcurl. Anything else is a path in the app and gets a leading
  // slash when it has none, so `preview` and `/preview` lead to the same address.
  std::string resolved;
  if (is_web_url(url)) {
    auto parsed = parse_web_url(url);
    if (!parsed) {
      log::error(target, "create_webview: Invalid URL '{}': {}", url, parsed.error());
      co_return fail("Invalid URL: " + parsed.error());
    }
    resolved = *parsed;
  } else {
    resolved = std::string(app::app_origin) + (url.starts_with("/") ? "" : "/") + url;
  }
  // Stays empty both when no theme was given and when the theme is "auto"; only "light" and "dark"
  // put a word in it.
  std::optional<std::string> window_theme;
  if (theme) {
    auto t = resolve_theme(*theme);
    if (!t) {
      log::error(target, "create_webview: Invalid theme '{}'", *theme);
      co_return fail(t.error());
    }
    window_theme = *t;
  }
  shell::WindowOptions options;
  options.label = label;
  options.title = title;
  options.url = resolved;
  options.kind = shell::ViewKind::browser;
  // Hidden until the UI lays it over its region: a run in the background must not pop it over another page.
  options.visible = false;
  options.parent_label = parent;
  options.theme = window_theme;
  // The parent check and the creation share one main-thread visit, so no other main-thread work
  // comes between them. A missing parent is dropped from the window options only: the record made
  // below keeps the label the caller gave.
  auto create = [&]() -> Status {
    if (parent && !host.shell()->has_window(*parent)) {
      log::warn(target, "create_webview: Parent window '{}' not found, creating standalone webview", *parent);
      options.parent_label.reset();
    }
    return host.shell()->create_window(options);
  };
  if (auto created = co_await main(host, std::move(create)); !created) {
    log::error(target, "create_webview: Failed to create webview: {}", created.error());
    co_return fail("Failed to create webview: " + created.error());
  }
  if (auto waited = co_await wait_for_navigation(host, label, strategy); !waited) co_return fail(waited.error());
  // The record keeps the URL as given, not the resolved one. Its last use starts at the present
  // time, so a new view ranks behind its older siblings for eviction.
  WebviewInfo info{label, url, title, parent, now_ms()};
  state_of(host).views.insert(info);
  log::info(target, "create_webview: Created webview '{}' with URL: '{}'", label, url);
  co_return info.to_json();
}

// Navigation by script: the target as a correctly escaped string literal, assigned to the location.
asio::awaitable<Reply> navigate(Host& host, Args args, bool is_goto) {
  // One body serves goto and navigate_webview. The flag picks the address rule, the wording of log
  // and errors, and whether the visit counts as a use of the view.
  std::string prefix = is_goto ? "goto: " : "navigate_webview: ";
  auto label = args.required<std::string>("label");
  auto url = args.required<std::string>("url");
  auto strategy = args.optional<WaitUntil>("waitUntil").value_or(WaitUntil::load);
  log::info(target, "{}Navigating webview '{}' to: '{}' (wait_until: {})", prefix, label, url, command::display_name(strategy));
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found(prefix, label);
  // goto sends the address on unchanged once it has passed the http(s) check; navigate_webview
  // replaces it with the normalised URL or with one under the app's origin.
  std::string destination = url;
  if (is_goto) {
    // The agent's address goes where a page's own navigation could go: to the web. A file or script
    // address would read the user's files into the page (and from there to the model), or run in it.
    if (!is_web_url(url)) {
      log::error(target, "goto: Refused '{}': not an http or https address", url);
      co_return fail("Failed to navigate: only http and https addresses can be opened");
    }
  } else {
    if (is_web_url(url)) {
      auto parsed = parse_web_url(url);
      if (!parsed) {
        log::error(target, "navigate_webview: Invalid URL '{}': {}", url, parsed.error());
        co_return fail("Invalid URL: " + parsed.error());
      }
      destination = *parsed;
    } else {
      destination = std::string(app::app_origin) + url;
    }
  }
  // Loaded by the shell itself, so the page's own scripts cannot intercept it and the wait below runs in
  // the document the load brings.
  auto start = [&] { return host.shell()->load_url(label, destination); };
  if (auto started = co_await main(host, std::move(start)); !started) {
    log::error(target, "{}Failed to navigate webview '{}': {}", prefix, label, started.error());
    co_return fail((is_goto ? "Failed to navigate: " : "Failed to navigate webview: ") + started.error());
  }
  if (auto waited = co_await wait_for_navigation(host, label, strategy); !waited) co_return fail(waited.error());
  // Stores the URL as the caller gave it. Only goto passes true and so renews the last use. A view
  // the shell has but the records lack gets a warning, not an error, since the navigation itself
  // has succeeded.
  if (!state_of(host).views.set_url(label, url, is_goto))
    log::warn(target, "{}Webview '{}' not found in storage, URL not updated", prefix, label);
  log::info(target, "{}Successfully navigated webview '{}' to: '{}'", prefix, label, url);
  co_return json(nullptr);
}

// What sets one history command apart from the others: its step, which is -1 for back, 1 for
// forward and 0 for reload, and its wording. The pointers are not owned, so they must outlive the
// coroutine; string literals do.
struct HistoryStep {
  const char* command;
  int step;
  const char* going;      // "Going back in"
  const char* failed;     // "Failed to go back in"
  const char* succeeded;  // "Successfully went back in"
};

// Shared by goback, goforward and reload. `step` is taken by value because the temporary built at
// registration is gone once the coroutine suspends. The records stay as they were: neither the
// stored URL nor the last use changes here.
asio::awaitable<Reply> history(Host& host, Args args, HistoryStep step) {
  std::string prefix = std::string(step.command) + ": ";
  auto label = args.required<std::string>("label");
  auto strategy = args.optional<WaitUntil>("waitUntil").value_or(WaitUntil::load);
  log::info(target, "{}{} webview '{}' (wait_until: {})", prefix, step.going, label, command::display_name(strategy));
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found(prefix, label);
  auto start = [&] { return host.shell()->step_history(label, step.step); };
  if (auto started = co_await main(host, std::move(start)); !started) {
    log::error(target, "{}{} webview '{}': {}", prefix, step.failed, label, started.error());
    co_return fail(std::string(step.failed) + " webview: " + started.error());
  }
  // The wait begins only after the shell accepted the step; a refused step has already returned
  // its own error.
  if (auto waited = co_await wait_for_navigation(host, label, strategy); !waited) co_return fail(waited.error());
  log::info(target, "{}{} webview '{}'", prefix, step.succeeded, label);
  co_return json(nullptr);
}

// Asks the shell for the address, since the record only holds the URL last given to a command. The
// view check and the read share one main-thread visit. A failed read is answered as a missing
// view, and its own error text is dropped.
asio::awaitable<Reply> get_webview_url(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  if (!host.shell()) co_return no_window();
  auto read = [&]() -> Result<std::string> { return is_view(host, label) ? host.shell()->window_url(label) : fail("not a browser view"); };
  auto url = co_await main(host, std::move(read));
  if (!url) co_return not_found("get_webview_url: ", label);
  co_return json(*url);
}

// Applies a size and a position to the view and counts as a use of it. All four numbers are
// optional.
asio::awaitable<Reply> show_webview(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  auto x = args.optional<double>("x");
  auto y = args.optional<double>("y");
  auto width = args.optional<double>("width");
  auto height = args.optional<double>("height");
  auto text = [](const std::optional<double>& v) { return v ? fmt::format("{}", *v) : std::string("None"); };
  log::info(target, "show_webview: Showing webview '{}' with position: ({}, {}), size: ({}, {})", label, text(x), text(y),
            text(width), text(height));
  if (!host.shell()) co_return no_window();
  // Size before position; a pair with a missing value is ignored. One visit to the main thread, which a
  // window resize keeps busy: the view's placement follows the resize that much sooner.
  auto place = [&]() -> Reply {
    if (!is_view(host, label)) return not_found("show_webview: ", label);
    // Width 800 without a height leaves the size alone, while x 10 with y 20 still moves the view.
    if (width && height)
      if (auto s = host.shell()->set_window_size(label, *width, *height); !s) {
        log::error(target, "show_webview: Failed to set size: {}", s.error());
        return fail("Failed to set size: " + s.error());
      }
    // A failure here leaves the new size in place; nothing is rolled back.
    if (x && y)
      if (auto s = host.shell()->set_window_position(label, *x, *y); !s) {
        log::error(target, "show_webview: Failed to set position: {}", s.error());
        return fail("Failed to set position: " + s.error());
      }
    return json(nullptr);
  };
  auto placed = co_await main(host, std::move(place));
  // `place` has already logged its failure and worded the reply, so it is passed on as it is.
  if (!placed) co_return placed;
  // Renews the last use, which moves the view to the end of its parent's eviction order. A label
  // without a record is ignored.
  state_of(host).views.touch(label);
  log::info(target, "show_webview: Successfully shown webview '{}'", label);
  co_return json(nullptr);
}

asio::awaitable<Reply> hide_webview(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  log::info(target, "hide_webview: Hiding webview '{}'", label);
  if (!host.shell()) co_return no_window();
  // Check and hide happen in one visit. Both a missing view and a failed hide come back as a
  // failed status, and the line below answers either as not found.
  auto hide = [&] { return is_view(host, label) ? host.shell()->set_window_visible(label, false) : fail("not a browser view"); };
  if (auto s = co_await main(host, std::move(hide)); !s) co_return not_found("hide_webview: ", label);
  log::info(target, "hide_webview: Successfully hidden webview '{}'", label);
  co_return json(nullptr);
}

// Closes the window first and drops the record after, so the label becomes free for create_webview
// again. A view without a record still closes and only leaves a warning.
asio::awaitable<Reply> close_webview(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  log::info(target, "close_webview: Closing webview '{}'", label);
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found("close_webview: ", label);
  auto close = [&] {
    host.shell()->close_window(label);
    return true;
  };
  co_await main(host, std::move(close));
  if (!state_of(host).views.remove(label)) log::warn(target, "close_webview: Webview '{}' was not in storage", label);
  log::info(target, "close_webview: Successfully closed webview '{}'", label);
  co_return json(nullptr);
}

asio::awaitable<Reply> change_webview_theme(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  auto theme = args.required<std::string>("theme");
  log::info(target, "change_webview_theme: Changing theme for webview '{}' to: '{}'", label, theme);
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found("change_webview_theme: ", label);
  // The view is looked up before the word is checked, so a bad theme for a missing view answers
  // "not found".
  auto resolved = resolve_theme(theme);
  if (!resolved) {
    log::error(target, "change_webview_theme: Invalid theme '{}'", theme);
    co_return fail(resolved.error());
  }
  // Passes the inner optional, which is empty for "auto".
  auto set = [&] { return host.shell()->set_window_theme(label, *resolved); };
  if (auto s = co_await main(host, std::move(set)); !s) {
    log::error(target, "change_webview_theme: Failed to set theme for webview '{}': {}", label, s.error());
    co_return fail("Failed to set theme: " + s.error());
  }
  log::info(target, "change_webview_theme: Successfully changed theme for webview '{}' to: '{}'", label, theme);
  co_return json(nullptr);
}

// Runs `wrapped` (which reports under `key`) and polls 20 × 25 ms for the page's report: the report, no
// value when none came in time, or the failure to start the script.
asio::awaitable<Result<std::optional<std::string>>> run_and_poll(Host& host, const std::string& label,
                                                                 const std::string& key, const std::string& wrapped) {
  // Must come before the script starts: the page may report before start_script's result is back
  // here, and a report under a key nobody expects is dropped.
  state_of(host).eval_results.expect(key, label);
  // Run in the bridge's own world: the page cannot tamper with the wrapper or read its key; the
  // script sees the page's document as the page does.
  auto start = [&] { return host.shell()->start_script(label, wrapped, true); };
  if (auto started = co_await main(host, std::move(start)); !started) {
    // A script that never started will not report, so the key is withdrawn at once instead of
    // staying pending.
    state_of(host).eval_results.forget(key);
    co_return fail(started.error());
  }
  // Looks before it sleeps, so a report that is already there costs no delay. The looks fall at
  // about 0, 25, 50 ms and so on up to 475, and the loop gives up after about 500.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (auto result = state_of(host).eval_results.take(key)) co_return result;
    co_await sleep_for(std::chrono::milliseconds(25));
  }
  // From here on a late report finds no waiting key and is dropped.
  state_of(host).eval_results.forget(key);
  co_return std::optional<std::string>();
}

// Tells three outcomes of run_and_poll apart: a failed result means the script did not start, an
// empty optional means no report came in time, and a value is the page's report.
asio::awaitable<Reply> evaluate(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  auto script = args.required<std::string>("script");
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found("evaluate: ", label);
  // A new key for each call keeps two evaluations in the same view from taking each other's
  // report.
  std::string key = make_result_key("eval_");
  auto result = co_await run_and_poll(host, label, key, evaluation_wrapper(script, key));
  if (!result) {
    log::error(target, "evaluate: Failed to evaluate script in webview '{}': {}", label, result.error());
    co_return fail("Failed to evaluate script: " + result.error());
  }
  if (!*result) {
    log::error(target, "evaluate: Evaluation timeout for webview '{}'", label);
    co_return fail("Evaluation timeout or failed to store result");
  }
  state_of(host).views.touch(label);
  log::info(target, "evaluate: Evaluation result received for webview '{}'", label);
  // The report is returned as a JSON string and is not parsed: the text `{"a":1}` reaches the
  // caller as a string, not as an object.
  co_return json(**result);
}

// Uses the same key and polling as evaluate, but with the capture script, then decodes the report
// and compresses its HTML. Each stage ends the command with its own error text.
asio::awaitable<Reply> get_content(Host& host, Args args) {
  auto label = args.required<std::string>("label");
  if (!host.shell()) co_return no_window();
  if (!co_await exists(host, label)) co_return not_found("get_content: ", label);
  std::string key = make_result_key("content_");
  auto result = co_await run_and_poll(host, label, key, capture_wrapper(key));
  if (!result) {
    log::error(target, "get_content: Failed to get content from webview '{}': {}", label, result.error());
    co_return fail("Failed to get content: " + result.error());
  }
  if (!*result) {
    log::error(target, "get_content: Timeout while getting content from webview '{}'", label);
    co_return fail("Timeout while getting content");
  }
  auto content = decode_capture(**result);
  if (!content) {
    log::error(target, "get_content: {}", content.error());
    co_return fail(content.error());
  }
  auto compressed = html::compress_html(content->html);
  if (!compressed) co_return fail(compressed.error());
  // Only the HTML is swapped for its compressed form; title, URL and text stay as decoded. The
  // count logged below is therefore of the compressed HTML.
  content->html = std::move(*compressed);
  // Renewed only after decoding and compression worked, so a failed read does not count as a use.
  state_of(host).views.touch(label);
  log::info(target, "get_content: Got content from webview '{}' (title: '{}', url: '{}', html: {} chars, text: {} chars)",
            label, content->title, content->url, html::count_chars(content->html), html::count_chars(content->text));
  co_return content->to_json();
}

using Command = asio::awaitable<Reply> (*)(Host&, Args);

}  // namespace

void register_webview_commands(Host& host) {
  // Registered with or without a shell: each call looks for the shell when it runs, so the headless tool
  // answers a plain refusal instead of missing the command.
  auto add = [&host](const char* name, Command body) {
    // The handler copies the function pointer but refers to the host, so the host must outlive its
    // registered commands. The caller's identity is dropped, as these bodies do not use it.
    host.commands().add_async(name, [&host, body](Args a, Caller) { return body(host, std::move(a)); });
  };
  add("create_webview", create_webview);
  add("get_webview_url", get_webview_url);
  // Lambdas without captures convert to the plain function pointer `add` takes. They only forward:
  // the arguments move into the coroutine's own frame, so nothing is left behind in the lambda.
  add("navigate_webview", [](Host& h, Args a) { return navigate(h, std::move(a), false); });
  add("goto", [](Host& h, Args a) { return navigate(h, std::move(a), true); });
  add("goback", [](Host& h, Args a) {
    return history(h, std::move(a), {"goback", -1, "Going back in", "Failed to go back in", "Successfully went back in"});
  });
  add("goforward", [](Host& h, Args a) {
    return history(h, std::move(a), {"goforward", 1, "Going forward in",
                                     "Failed to go forward in", "Successfully went forward in"});
  });
  add("reload", [](Host& h, Args a) {
    return history(h, std::move(a), {"reload", 0, "Reloading", "Failed to reload", "Successfully reloaded"});
  });
  add("show_webview", show_webview);
  add("hide_webview", hide_webview);
  add("close_webview", close_webview);
  add("change_webview_theme", change_webview_theme);
  add("evaluate", evaluate);
  add("get_content", get_content);
  // Reads the records alone, so it needs no shell and no main thread. The views come in label
  // order, and having none gives an empty array.
  host.commands().add_sync("list_webviews", [&host](const Args&, const Caller&) -> Reply {
    json out = json::array();
    for (const auto& info : state_of(host).views.list()) out.push_back(info.to_json());
    log::info(target, "list_webviews: Found {} webview(s)", out.size());
    return out;
  });
  // Pages report script results here. A report for a key nobody waits for, or from another view than
  // the one the key was made for, is dropped; the page gets the same answer either way.
  host.commands().add_sync("store_eval_result", [&host](const Args& args, const Caller& caller) -> Reply {
    auto key = args.required<std::string>("key");
    auto result = args.required<std::string>("result");
    // The reporting view's label is taken from the caller record, not from the arguments the page
    // wrote.
    state_of(host).eval_results.store(key, caller.view_label, std::move(result));
    return json(nullptr);
  });
}

}  // namespace orvelle::commands::webview
