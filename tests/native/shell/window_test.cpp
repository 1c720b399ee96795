// Windows by label on real GTK windows: browser views created hidden and shown by label, the main
// window's content origin, and the event that follows its moves and resizes.
#include <gtk/gtk.h>

#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using command::json;

// Mixes three ways in: host commands to create and place views, the page's bridge to show and hide
// them, and GTK or the shell directly to see what really happened.
class Windows : public ShellSuite {
 protected:
  void SetUp() override {
    open_main_window();
    web_->route("/view.html", {200, "text/html", "<html><body style='background:#0a0'>view</body></html>", {}});
  }
  void TearDown() override {
    auto listed = command("list_webviews", json::object());
    // The shell and host outlive each test, so views are closed here to free their labels.
    for (const auto& info : listed.value()) command("close_webview", {{"label", info["label"]}});
  }
  // Calls through the main page's bridge, so the answer has the form `ok` with `value` or `error`,
  // and the main window must be open.
  static json invoke(const std::string& name, const json& args = json::object()) {
    return await_in_page("main", "window.__ORVELLE__.invoke('" + name + "', " + args.dump() + ")");
  }
  // Finds the window by its title, so a view must be created with its label as its title to be
  // found here. A window that does not exist counts as not visible.
  static bool visible(const std::string& label) {
    // The shell keeps the window; GTK says whether it is shown.
    bool shown = false;
    // GTK hands over a new list but not the windows in it, so the list is freed below and the
    // windows are left alone.
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i; i = i->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(i->data));
      // A toplevel may have no title, and comparing a string with a null pointer would crash.
      if (title && label == title) shown = gtk_widget_get_visible(GTK_WIDGET(i->data));
    }
    g_list_free(all);
    return shown;
  }
};

TEST_F(Windows, ABrowserViewIsCreatedHiddenAndShownOrHiddenByLabel) {
  // The title repeats the label on purpose: `visible` searches by title.
  ASSERT_TRUE(command("create_webview", {{"label", "webview-c1"}, {"url", web_->url("/view.html")}, {"title", "webview-c1"}}).ok());
  EXPECT_FALSE(visible("webview-c1"));
  ASSERT_TRUE(command("show_webview", {{"label", "webview-c1"}, {"x", 40}, {"y", 50}, {"width", 300}, {"height", 200}}).ok());
  EXPECT_FALSE(visible("webview-c1"));  // placing alone does not show
  EXPECT_EQ(invoke("window:show", {{"label", "webview-c1"}})["ok"], true);
  EXPECT_TRUE(visible("webview-c1"));
  // No title bar of its own: its content starts where it was placed.
  ASSERT_TRUE(wait_for([] {
    auto o = shell_->content_origin("webview-c1");
    return o.ok() && o->x == 40 && o->y == 50;
  })) << shell_->content_origin("webview-c1")->x << "," << shell_->content_origin("webview-c1")->y;
  EXPECT_EQ(invoke("window:hide", {{"label", "webview-c1"}})["ok"], true);
  EXPECT_FALSE(visible("webview-c1"));
  // Two kinds of refusal: a label nobody has, and the main window, which exists but may not be
  // shown or hidden this way.
  struct Case {
    const char* op;
    std::string label;
    const char* error;
  } cases[] = {
      {"window:show", "nope", "window 'nope' not found"},
      {"window:hide", "nope", "window 'nope' not found"},
      {"window:show", "main", "window 'main' cannot be shown or hidden"},
      {"window:hide", "main", "window 'main' cannot be shown or hidden"},
  };
  for (const auto& c : cases) {
    auto r = invoke(c.op, {{"label", c.label}});
    EXPECT_EQ(r["ok"], false) << c.op << " " << c.label;
    EXPECT_EQ(r["error"], c.error) << c.op << " " << c.label;
  }
}

TEST_F(Windows, TheMainWindowsContentOriginFollowsItsMovesWithAnEvent) {
  // The listener is in place before the first move, so no event can be missed. The final 0 gives
  // the script a plain value to return.
  run("main", "window.__moves = []; window.__ORVELLE__.listen('main-window-moved', e => window.__moves.push(e.payload)); 0");
  ASSERT_TRUE(shell_->set_window_position("main", 130, 70).ok());
  // The window system applies a move some time after the request, so the origin is polled until it
  // reads 130, 70.
  ASSERT_TRUE(wait_for([] {
    auto o = invoke("window:content_origin");
    return o["ok"] == true && o["value"]["x"] == 130 && o["value"]["y"] == 70;
  })) << invoke("window:content_origin").dump();
  auto origin = invoke("window:content_origin")["value"];
  // The test display has no scaling; on a scaled one this check would not hold.
  EXPECT_EQ(origin["scale"], 1);
  // Any matching event will do, because a single move may be reported in several steps.
  ASSERT_TRUE(wait_for([] { return run("main", "window.__moves.some(m => m.x === 130 && m.y === 70)") == true; }))
      << run("main", "JSON.stringify(window.__moves)").dump();
  // A change of size is reported by the same event, whose payload carries width and height beside
  // x and y.
  ASSERT_TRUE(shell_->set_window_size("main", 900, 640).ok());
  ASSERT_TRUE(wait_for([] { return run("main", "window.__moves.some(m => m.width === 900 && m.height === 640)") == true; }))
      << run("main", "JSON.stringify(window.__moves)").dump();
}

}  // namespace
}  // namespace orvelle::testing
