// Browser views on real WebKitGTK views: registry, eviction, URL rules, waits and placement.
#include <gtk/gtk.h>

#include "commands/webview/webview_state.hpp"
#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using command::json;

// Each test starts with no browser views. The host and its registry are shared by the whole suite,
// so a view left open would count towards the limit in the eviction test and shift the `[0]`
// lookups in the others.
class Webviews : public ShellSuite {
 protected:
  void SetUp() override {
    open_main_window();
    web_->route("/a.html", {200, "text/html", "<html><head><title>A</title></head><body>a</body></html>", {}});
    web_->route("/b.html", {200, "text/html", "<html><body>b</body></html>", {}});
  }
  void TearDown() override {
    auto listed = command("list_webviews", json::object());
    // Closes whatever is still registered, also after a test that stopped halfway. The main window
    // is not in this list and stays open for the next test.
    for (const auto& info : listed.value()) command("close_webview", {{"label", info["label"]}});
  }
};

TEST_F(Webviews, CreateListAndClose) {
  auto created = command("create_webview", {{"label", "webview-1"}, {"url", web_->url("/a.html")}, {"parentLabel", "main"}});
  ASSERT_TRUE(created.ok()) << created.error();
  // Comparing the dumped text checks that these four fields are there and no others. No title was
  // given, so the default "Web Preview" must appear.
  EXPECT_EQ(created->dump(), json({{"label", "webview-1"}, {"url", web_->url("/a.html")}, {"title", "Web Preview"},
                                   {"parent_label", "main"}}).dump());
  // A label in use is refused even with another address, and the checks below show that the first
  // view keeps its entry and its URL.
  EXPECT_EQ(command("create_webview", {{"label", "webview-1"}, {"url", web_->url("/b.html")}}).error(),
            "Webview with label 'webview-1' already exists");
  auto listed = command("list_webviews", json::object());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["label"], "webview-1");
  EXPECT_EQ(*command("get_webview_url", {{"label", "webview-1"}}), web_->url("/a.html"));
  ASSERT_TRUE(command("close_webview", {{"label", "webview-1"}}).ok());
  EXPECT_TRUE(command("list_webviews", json::object())->empty());
  // Closing frees the label at once, so a second close meets an unknown view.
  EXPECT_EQ(command("close_webview", {{"label", "webview-1"}}).error(), "Webview 'webview-1' not found");
  EXPECT_EQ(command("get_webview_url", {{"label", "nope"}}).error(), "Webview 'nope' not found");
}

// Three views may be open at a time; a fourth closes the one whose last use is furthest back,
// where showing a view counts as use.
TEST_F(Webviews, FourthViewEvictsTheLeastRecentlyUsed) {
  for (const char* label : {"v1", "v2", "v3"})
    ASSERT_TRUE(command("create_webview", {{"label", label}, {"url", web_->url("/a.html")}, {"parentLabel", "main"}}).ok());
  // Five milliseconds, so that showing v1 gets a time clearly later than the creation of v3.
  g_usleep(5000);
  ASSERT_TRUE(command("show_webview", {{"label", "v1"}}).ok());  // v1 is used again: v2 is now the oldest
  ASSERT_TRUE(command("create_webview", {{"label", "v4"}, {"url", web_->url("/b.html")}, {"parentLabel", "main"}}).ok());
  std::vector<std::string> labels;
  auto listed = command("list_webviews", json::object());
  for (const auto& info : *listed) labels.push_back(info["label"]);
  // Sorted because the test makes no demand on the order of the list, just on who is left.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"v1", "v3", "v4"}));
  // Eviction has to close the real window as well as drop the registry entry.
  EXPECT_FALSE(shell_->has_window("v2"));
}

TEST_F(Webviews, UrlsAndThemes) {
  // A path without a scheme is a page of the app's own origin (the app itself would route elsewhere).
  auto local = command("create_webview", {{"label", "app"}, {"url", "notes/readme.txt"}, {"theme", "DARK"}});
  // "DARK" was accepted here and "Light" is below: theme names are matched without regard to case,
  // while an error repeats the name as it was given.
  ASSERT_TRUE(local.ok()) << local.error();
  EXPECT_EQ(*command("get_webview_url", {{"label", "app"}}), "orvelle://localhost/notes/readme.txt");
  // rfind with start position 0 can match at the very beginning or not at all, so 0 means "starts
  // with". The rest of the message is left open. The address is bad because of the space in its
  // host name.
  EXPECT_EQ(command("create_webview", {{"label", "bad"}, {"url", "https://exa mple.com/"}}).error().rfind("Invalid URL: ", 0), 0u);
  EXPECT_EQ(command("create_webview", {{"label", "bad"}, {"url", web_->url("/a.html")}, {"theme", "Sepia"}}).error(),
            "Invalid theme 'Sepia'. Must be 'light', 'dark', or 'auto'");
  EXPECT_TRUE(command("change_webview_theme", {{"label", "app"}, {"theme", "Light"}}).ok());
  EXPECT_TRUE(command("change_webview_theme", {{"label", "app"}, {"theme", "auto"}}).ok());
  EXPECT_EQ(command("change_webview_theme", {{"label", "app"}, {"theme", "blue"}}).error(),
            "Invalid theme 'blue'. Must be 'light', 'dark', or 'auto'");
}

// Walks one view through the navigation commands and wait strategies. After a successful goto, the
// registry must hold the address exactly as the caller gave it, not the form the page reports.
TEST_F(Webviews, NavigationWaitsAndRecordsTheGivenUrl) {
  ASSERT_TRUE(command("create_webview", {{"label", "nav"}, {"url", web_->url("/a.html")}}).ok());
  ASSERT_TRUE(command("goto", {{"label", "nav"}, {"url", web_->url("/b.html")}}).ok());
  // Reads the page itself, so an answer of "ok" without a real change of document would be
  // noticed.
  EXPECT_TRUE(wait_for([] { return run("nav", "document.body && document.body.textContent") == "b"; }));
  EXPECT_EQ((*command("list_webviews", json::object()))[0]["url"], web_->url("/b.html"));
  // A URL with a single quote, a backslash and a line separator navigates to exactly that URL.
  std::string odd = web_->url("/a.html") + "?q=it's%5C\xE2\x80\xA8x";
  ASSERT_TRUE(command("goto", {{"label", "nav"}, {"url", odd}, {"waitUntil", "domcontentloaded"}}).ok());
  // The browser may percent-encode the quote or the separator in its own address, so the page is
  // asked just for the letters "it". The registry check below compares every byte.
  EXPECT_TRUE(wait_for([] { return run("nav", "location.search").get<std::string>().find("it") != std::string::npos; }));
  EXPECT_EQ((*command("list_webviews", json::object()))[0]["url"], odd);
  ASSERT_TRUE(command("goback", {{"label", "nav"}}).ok());
  // "commit" and "networkidle" are exercised for success alone; what each waits for is not
  // measured here.
  ASSERT_TRUE(command("reload", {{"label", "nav"}, {"waitUntil", "commit"}}).ok());
  ASSERT_TRUE(command("navigate_webview", {{"label", "nav"}, {"url", web_->url("/a.html")}, {"waitUntil", "networkidle"}}).ok());
  // "x" is no web address, yet the complaint is about `waitUntil`: the arguments are parsed before
  // the URL is looked at.
  EXPECT_EQ(command("goto", {{"label", "nav"}, {"url", "x"}, {"waitUntil", "idle"}}).error(),
            "invalid args `waitUntil` for command `goto`: unknown variant `idle`, expected one of `load`, "
            "`domcontentloaded`, `networkidle`, `commit`");
  // With the same "x", an unknown label is reported first, so the view is looked up before the
  // address is judged.
  EXPECT_EQ(command("goto", {{"label", "ghost"}, {"url", "x"}}).error(), "Webview 'ghost' not found");
}

// Navigations inside one document (a fragment, a history entry made by pushState) load nothing: the
// wait reads the document in place, and scripts keep running there.
TEST_F(Webviews, NavigationsInsideTheDocumentKeepScriptsRunning) {
  ASSERT_TRUE(command("create_webview", {{"label", "same"}, {"url", web_->url("/a.html")}}).ok());
  // Changing the fragment fires no load event. A wait that insisted on one would run into the
  // navigation timeout and fail here.
  ASSERT_TRUE(command("goto", {{"label", "same"}, {"url", web_->url("/a.html") + "#part"}}, 15000).ok());
  EXPECT_EQ(*command("evaluate", {{"label", "same"}, {"script", "location.hash"}}), R"({"success":true,"value":"#part"})");
  // Wrapped in a function that returns 1, so the evaluation has a plain value to report after
  // adding the history entry.
  ASSERT_TRUE(command("evaluate", {{"label", "same"}, {"script", "(() => { history.pushState({}, '', '?step=2'); return 1; })()"}}).ok());
  ASSERT_TRUE(command("goback", {{"label", "same"}}, 15000).ok());
  // Going back drops "?step=2", so the query is empty again. That the script answers at all shows
  // the document is still usable after the wait.
  EXPECT_EQ(*command("evaluate", {{"label", "same"}, {"script", "location.search"}}), R"({"success":true,"value":""})");
}

TEST_F(Webviews, APageThatNeverLoadsTimesOutAndKeepsTheOldUrl) {
  ASSERT_TRUE(command("create_webview", {{"label", "slow"}, {"url", web_->url("/a.html")}}).ok());
  // An image that never arrives keeps the load event from firing.
  web_->route("/hang.png", {0, "", "", {}});
  web_->route("/hanging.html", {200, "text/html", "<html><body><img src='/hang.png'></body></html>", {}});
  // The fixture cuts the navigation wait to about 3 s, well inside the 20 s given here, so the
  // error comes from the command and not from the test's own limit. "Load" in the message shows
  // which strategy applies when none is named.
  auto r = command("goto", {{"label", "slow"}, {"url", web_->url("/hanging.html")}}, 20000);
  EXPECT_EQ(r.error(), "Timeout waiting for navigation (strategy: Load)");
  // The recorded URL changes after a completed wait, so a timeout leaves the previous one in the
  // list.
  EXPECT_EQ((*command("list_webviews", json::object()))[0]["url"], web_->url("/a.html"));
}

// Position and size are each a pair: x with y, width with height. Half a pair is ignored without
// an error, while a complete pair with impossible numbers is refused.
TEST_F(Webviews, ShowPlacesWithCompletePairsOnly) {
  ASSERT_TRUE(command("create_webview", {{"label", "placed"}, {"url", web_->url("/a.html")}}).ok());
  ASSERT_TRUE(command("show_webview", {{"label", "placed"}, {"x", 40}, {"y", 50}, {"width", 300}, {"height", 200}}).ok());
  ASSERT_TRUE(command("show_webview", {{"label", "placed"}, {"x", 900}}).ok());  // a lone x moves nothing
  ASSERT_TRUE(command("hide_webview", {{"label", "placed"}}).ok());
  EXPECT_EQ(command("hide_webview", {{"label", "gone"}}).error(), "Webview 'gone' not found");
  // Bounds no screen has are refused, not wrapped into some other place.
  EXPECT_EQ(command("show_webview", {{"label", "placed"}, {"width", 3e9}, {"height", 200}}).error(), "Failed to set size: the size is too large");
  // Such a value fits a double but no integer type; converting it unchecked is undefined in C++.
  // The width of 3e9 above is likewise past the 32-bit maximum of 2147483647.
  EXPECT_EQ(command("show_webview", {{"label", "placed"}, {"x", -1e300}, {"y", 0}}).error(), "Failed to set position: the position is off every screen");
  // 0.5 is above zero but less than one whole pixel, and it is refused like a size of zero.
  EXPECT_EQ(command("show_webview", {{"label", "placed"}, {"width", 0.5}, {"height", 200}}).error(), "Failed to set size: the size must be positive");
}

// The shell knows a window called "main", but the browser view commands look in their own
// registry, where it has no entry. Each must therefore answer as for an unknown label.
TEST_F(Webviews, TheAppsOwnWindowIsNoBrowserView) {
  for (const char* name : {"show_webview", "hide_webview", "close_webview", "get_webview_url"})
    EXPECT_EQ(command(name, {{"label", "main"}}).error(), "Webview 'main' not found") << name;
  EXPECT_EQ(command("change_webview_theme", {{"label", "main"}, {"theme", "dark"}}).error(), "Webview 'main' not found");
  EXPECT_EQ(command("evaluate", {{"label", "main"}, {"script", "1"}}).error(), "Webview 'main' not found");
  EXPECT_EQ(command("goto", {{"label", "main"}, {"url", web_->url("/a.html")}}).error(), "Webview 'main' not found");
  // Proves that close_webview did not close the window despite its error.
  EXPECT_TRUE(shell_->has_window("main"));
}

// Navigation goes by scheme: http and https pass, and even the app's own origin is refused here,
// although create_webview accepts a page of that origin.
TEST_F(Webviews, GotoOpensWebAddressesOnly) {
  ASSERT_TRUE(command("create_webview", {{"label", "web"}, {"url", web_->url("/a.html")}}).ok());
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "orvelle://localhost/index.html"})
    EXPECT_EQ(command("goto", {{"label", "web"}, {"url", url}}).error(), "Failed to navigate: only http and https addresses can be opened") << url;
  // A refused address must leave both the view and its recorded URL alone.
  EXPECT_EQ(*command("get_webview_url", {{"label", "web"}}), web_->url("/a.html"));
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

// These tests share one view, "eval", which is created by the first test and kept. A test that
// navigates it away or closes it would affect those that follow.
class Evaluate : public ShellSuite {
 protected:
  void SetUp() override {
    open_main_window();
    web_->route("/page.html", {200, "text/html", "<html><head><title>T</title></head><body><p id='x'>hello</p></body></html>", {}});
    // The route is registered before this point because creating the view loads the page straight
    // away.
    if (!shell_->has_window("eval"))
      ASSERT_TRUE(command("create_webview", {{"label", "eval"}, {"url", web_->url("/page.html")}}).ok());
  }
};

// A script that throws is still a successful command: the failure is told inside the JSON text.
// `undefined` has no JSON form, so the value field is missing, and a promise is not awaited but
// turned into `{}`. The last case sends back a closing script tag and U+2028, which must survive
// unchanged.
TEST_F(Evaluate, AnswersThePagesResultText) {
  struct Case {
    const char* script;
    const char* text;
  } cases[] = {
      {"42", R"({"success":true,"value":42})"},
      {"(() => document.getElementById('x').textContent)()", R"({"success":true,"value":"hello"})"},
      {"(() => { throw new Error('broken'); })()", R"({"success":false,"error":"broken"})"},
      {"undefined", R"({"success":true})"},
      {"(async () => 5)()", R"({"success":true,"value":{}})"},
      {"'</script><b>' + \"\\u2028\"", "{\"success\":true,\"value\":\"</script><b>\xE2\x80\xA8\"}"},
  };
  for (const auto& c : cases) {
    auto r = command("evaluate", {{"label", "eval"}, {"script", c.script}});
    ASSERT_TRUE(r.ok()) << c.script << ": " << r.error();
    // Compares text with text, so field order and spacing count too.
    EXPECT_EQ(*r, c.text) << c.script;
  }
  EXPECT_EQ(command("evaluate", {{"label", "ghost"}, {"script", "1"}}).error(), "Webview 'ghost' not found");
}

TEST_F(Evaluate, SlowScriptsTimeOutAndConcurrentCallsKeepTheirOwnResults) {
  // The loop keeps the page's script thread busy for 900 ms, so no result can be stored before the
  // command gives up waiting.
  auto slow = command("evaluate", {{"label", "eval"}, {"script", "(() => { const t = Date.now(); while (Date.now() - t < 900); return 1; })()"}});
  EXPECT_EQ(slow.error(), "Evaluation timeout or failed to store result");
  std::vector<std::shared_ptr<std::optional<command::Reply>>> replies;
  for (int i = 0; i < 5; ++i) {
    // One holder per call, kept alive by both the vector and the callback, so answers may arrive
    // in any order and still land in their own place.
    auto reply = std::make_shared<std::optional<command::Reply>>();
    replies.push_back(reply);
    // Goes to the command table directly because the fixture's `command` waits for each answer,
    // which would run the five calls one after another.
    host_->commands().call("evaluate", {{"label", "eval"}, {"script", std::to_string(i)}}, command::Caller{"main"},
                           [reply](command::Reply r) { shell_->post([reply, r]() { reply->emplace(r); }); });
  }
  ASSERT_TRUE(wait_for([&] { return std::all_of(replies.begin(), replies.end(), [](auto& r) { return r->has_value(); }); }));
  // Script i is just the number i, so a mixed-up result shows: call 3 must answer
  // {"success":true,"value":3}.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(replies[i]->value().value(), R"({"success":true,"value":)" + std::to_string(i) + "}");
}

// Pages drawn with WebGL keep working in a browser view, also on a machine that paints without a GPU.
TEST_F(Evaluate, WebGlDrawsInABrowserView) {
  // Clearing to (1, 0, 0, 1) must read back as the bytes 255,0,0,255. The pixel is read in the
  // same script as the clear because a WebGL canvas may lose its drawing buffer once the page has
  // been painted. Without a context the script answers "no webgl", which fails the comparison.
  auto r = command("evaluate", {{"label", "eval"}, {"script", R"((() => {
    const gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return 'no webgl';
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return pixel.join(',');
  })())"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, R"({"success":true,"value":"255,0,0,255"})");
}

TEST_F(Evaluate, APageCannotForgeAnotherViewsResult) {
  // The page reports under a made-up key and under a key of its own choosing: nothing is kept.
  auto before = commands::webview::state_of(*host_).eval_results.size();
  // Sent from the browser view and not the main window. The trailing `undefined` keeps the
  // returned promise from becoming the script's value.
  run("eval", "window.__ORVELLE__.invoke('store_eval_result', {key: 'eval_1', result: '{\"success\":true}'}); undefined");
  // The condition is never true, so this simply serves the loop for 300 ms and gives the page's
  // message time to arrive and be handled.
  wait_for([] { return false; }, 300);
  // Compared with the earlier count and not with zero, since other tests in the suite may have
  // left entries behind.
  EXPECT_EQ(commands::webview::state_of(*host_).eval_results.size(), before);
}

}  // namespace
}  // namespace orvelle::testing
