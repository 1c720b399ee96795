// Page capture on real WebKitGTK views, many waits at once, and what a hostile page cannot do.
#include <gtk/gtk.h>

#include "commands/webview/webview_state.hpp"
#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using command::json;

using Pending = std::shared_ptr<std::optional<command::Reply>>;

// Starts a command without waiting for it.
Pending start(Host& host, shell::Shell& shell, const std::string& name, const json& args) {
  // The optional stays empty until the answer is in, which is how a test tells a waiting command
  // from a finished one.
  auto reply = std::make_shared<std::optional<command::Reply>>();
  // Tests read the optional without a lock, so it is filled through shell.post and not directly in
  // the callback. Both lambdas hold their own copy of the pointer, so a late answer still has
  // somewhere to go after the caller has dropped its Pending. The shell is captured by reference
  // and must outlive the command.
  host.commands().call(name, args, command::Caller{"main"},
                       [reply, &shell](command::Reply r) { shell.post([reply, r]() { reply->emplace(r); }); });
  return reply;
}

class Content : public ShellSuite {
 protected:
  void SetUp() override {
    open_main_window();
    // The page mixes what a capture has to drop (comment, styles, script, meta, inline image data,
    // svg) with what it has to keep (title, heading, table cells, the linked photo).
    web_->route("/shop.html", {200, "text/html",
                               "<!DOCTYPE html><html><head><title>Shop</title><meta charset='utf-8'>"
                               "<link rel='stylesheet' href='/none.css'><style>p { color: red }</style>"
                               "<script>window.tracked = 1</script></head><body><!-- internal note -->"
                               "<h1>Prices</h1><table><tr><td>Tea</td><td>3.50</td></tr></table>"
                               "<img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='>"
                               "<img src='/photo.png' alt='photo'><svg><circle r='4'></circle></svg></body></html>",
                               {}});
    web_->route("/plain.html", {200, "text/html", "<html><body><p id='x'>plain</p></body></html>", {}});
    // A view that is still open from an earlier test is reused without a reload. A test that
    // changes such a page must therefore load it again before it ends, or the next one starts from
    // the changed document. A failed assertion here keeps the test body from running.
    for (const char* label : {"content", "other"})
      if (!shell_->has_window(label))
        ASSERT_TRUE(command("create_webview", {{"label", label}, {"url", web_->url("/shop.html")}}).ok());
  }
};

TEST_F(Content, CapturesTheCleanedPageWithItsTextTitleAndUrl) {
  auto captured = command("get_content", {{"label", "content"}});
  ASSERT_TRUE(captured.ok()) << captured.error();
  std::string html = (*captured)["html"];
  for (const char* gone : {"internal note", "color: red", "window.tracked", "base64", "<svg", "<meta", "none.css"})
    EXPECT_EQ(html.find(gone), std::string::npos) << gone << " in " << html;
  // HTML allows the closing td tag to be left out, and the captured markup does so, hence
  // <td>Tea<td>3.50 with nothing between the cells.
  for (const char* kept : {"<title>Shop</title>", "<h1>Prices</h1>", "<td>Tea<td>3.50", "/photo.png"})
    EXPECT_NE(html.find(kept), std::string::npos) << kept << " missing from " << html;
  EXPECT_NE((*captured)["text"].get<std::string>().find("Prices"), std::string::npos);
  EXPECT_EQ((*captured)["title"], "Shop");
  EXPECT_EQ((*captured)["url"], web_->url("/shop.html"));
  std::vector<std::string> keys;
  for (const auto& [key, _] : captured->items()) keys.push_back(key);
  // Comparing the whole vector fixes the set of fields as well as their order, so an added field
  // fails here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"html", "text", "title", "url"}));
}

TEST_F(Content, ADocumentWithoutBodyHasNoText) {
  // The trailing undefined becomes the script's result in place of the removed body node. The
  // title sits in the head, so it is still found below.
  run("other", "document.documentElement.removeChild(document.body); undefined");
  auto captured = command("get_content", {{"label", "other"}});
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ((*captured)["text"], "");
  EXPECT_EQ((*captured)["title"], "Shop");
  // Loads the page again, since the view is shared with the other tests and has no body at this
  // point.
  ASSERT_TRUE(command("goto", {{"label", "other"}, {"url", web_->url("/shop.html")}}).ok());
}

TEST_F(Content, TextCutInsideAnEmojiStillCaptures) {
  run("other", "document.body.textContent = 'half \\ud83d here, whole \\ud83d\\ude00'; undefined");
  auto captured = command("get_content", {{"label", "other"}});
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ((*captured)["text"], "half \uFFFD here, whole \U0001F600");
  ASSERT_TRUE(command("goto", {{"label", "other"}, {"url", web_->url("/shop.html")}}).ok());
}

TEST_F(Content, MissingViewsAndBusyPagesFailWithTheirTexts) {
  EXPECT_EQ(command("get_content", {{"label", "ghost"}}).error(), "Webview 'ghost' not found");
  // The page's own script keeps its thread busy past the half second the capture waits. The capture
  // starts only once a probe script no longer gets an answer, so the loop has really begun.
  run("content", "setTimeout(() => { const t = Date.now(); while (Date.now() - t < 2000); }, 0); undefined");
  bool busy = false;
  // An answered probe means the loop has not begun yet, so another is sent, up to 40 times. The
  // first one unanswered for 50 ms ends the search, which leaves most of the page's 2000 ms for
  // the capture to run into.
  for (int i = 0; i < 40 && !busy; ++i) {
    // The flag is shared with the callback because the unanswered probe may still be answered once
    // the page is free, long after this round of the loop has ended.
    auto answered = std::make_shared<bool>(false);
    shell_->run_script("content", "1", [answered](Result<json>) { *answered = true; });
    busy = !wait_for([&] { return *answered; }, 50);
  }
  ASSERT_TRUE(busy);
  EXPECT_EQ(command("get_content", {{"label", "content"}}).error(), "Timeout while getting content");
  // Captures are retried until the page's loop is over, so the shared view is usable again for
  // later tests.
  EXPECT_TRUE(wait_for([] { return command("get_content", {{"label", "content"}}).ok(); }));
}

TEST_F(Content, TwentyWaitingCommandsBlockNothing) {
  // Twenty page-load waits on a page that never finishes loading, and the capture of another view
  // (which needs the page's report to be served) still completes while they wait.
  web_->route("/hang.png", {0, "", "", {}});
  // A page's load event waits for its images, so the unanswered picture holds this page in the
  // loading state.
  web_->route("/hanging.html", {200, "text/html", "<html><body><img src='/hang.png'>x</body></html>", {}});
  ASSERT_TRUE(command("create_webview", {{"label", "hang"}, {"url", web_->url("/plain.html")}}).ok());
  std::vector<Pending> waits;
  for (int i = 0; i < 20; ++i)
    waits.push_back(start(*host_, *shell_, "goto", {{"label", "hang"}, {"url", web_->url("/hanging.html?" + std::to_string(i))}}));
  auto evaluated = command("evaluate", {{"label", "content"}, {"script", "document.title"}}, 5000);
  // The command returns its outcome as JSON text in one string, not as an object, so even the
  // order of the keys matters in this comparison.
  EXPECT_EQ(*evaluated, R"({"success":true,"value":"Shop"})");
  EXPECT_TRUE(command("get_content", {{"label", "content"}}, 5000).ok());
  // Without this check the two commands above might have run after the waits had ended, and their
  // success would show nothing about running side by side.
  EXPECT_TRUE(std::none_of(waits.begin(), waits.end(), [](auto& w) { return w->has_value(); }))
      << "a load wait ended before its time";
  // The view is closed only once all twenty replies are in, so that each error comes from the
  // wait's own time limit and not from the closing.
  ASSERT_TRUE(wait_for([&] { return std::all_of(waits.begin(), waits.end(), [](auto& w) { return w->has_value(); }); }, 20000));
  for (auto& w : waits) EXPECT_EQ(w->value().error(), "Timeout waiting for navigation (strategy: Load)");
  ASSERT_TRUE(command("close_webview", {{"label", "hang"}}).ok());
}

TEST_F(Content, AHostilePageCannotForgeResultsOrReachTheMainWindow) {
  web_->route("/hostile.html", {200, "text/html",
                                "<html><body><script>"
                                // Floods the result map with guessed keys of both kinds.
                                "for (let i = 0; i < 2000; i++) {"
                                "  window.__ORVELLE__.invoke('store_eval_result', {key: 'content_' + (Date.now() * 1e6 + i), result: '{}'});"
                                "  window.__ORVELLE__.invoke('store_eval_result', {key: 'eval_' + i, result: '{}'});"
                                "}"
                                // Tries to take over the app window by name and through its opener.
                                "try { window.open('orvelle://localhost/evil', 'main'); } catch (e) {}"
                                "try { window.opener && (window.opener.location = 'https://evil.example/'); } catch (e) {}"
                                "</script><p>hostile</p></body></html>",
                                {}});
  // Counted before the view exists, so that whatever its script manages to store would show as a
  // difference.
  auto before = commands::webview::state_of(*host_).eval_results.size();
  ASSERT_TRUE(command("create_webview", {{"label", "hostile"}, {"url", web_->url("/hostile.html")}}).ok());
  // Shows that the page does have the bridge, so its calls were really made and did not just fail
  // on a missing object.
  EXPECT_EQ(run("hostile", "typeof window.__ORVELLE__.invoke"), "function");
  // The condition is never true, so this spends the full 500 ms, time in which the page's calls
  // can arrive.
  wait_for([] { return false; }, 500);
  // The script makes 2000 × 2 = 4000 calls with keys that nobody is waiting for. An unchanged size
  // means that none of them left an entry behind.
  EXPECT_EQ(commands::webview::state_of(*host_).eval_results.size(), before);
  EXPECT_EQ(run("main", "location.origin"), "orvelle://localhost");
  // Its own capture still works and carries the page's words only as data.
  auto captured = command("get_content", {{"label", "hostile"}});
  ASSERT_TRUE(captured.ok()) << captured.error();
  EXPECT_EQ((*captured)["text"], "hostile");
  ASSERT_TRUE(command("close_webview", {{"label", "hostile"}}).ok());
}

}  // namespace
}  // namespace orvelle::testing
