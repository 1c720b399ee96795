// The main window's right-click menu keeps editing and copying entries only: a browser's Back or Reload
// would reload the whole interface, a new window is never opened.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "lib/shell/gtk/context_menu.hpp"
#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using Actions = std::vector<WebKitContextMenuAction>;

// Builds a menu from a plain list, in which NO_ACTION stands for a separator. The caller owns the
// returned menu and must unref it; the items belong to the menu.
WebKitContextMenu* menu_of(const Actions& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action : actions)
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  return menu;
}

// The inverse of menu_of: separators come back as NO_ACTION, so a menu can be compared with a
// list. The item list belongs to the menu and is not freed here.
Actions actions_of(WebKitContextMenu* menu) {
  Actions out;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next)
    out.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(i->data)));
  return out;
}

// Takes the first top-level window whose direct child is a web view, without looking at a label,
// so the main window's view should be the only one placed like that. The result is borrowed and
// null if there is none.
WebKitWebView* main_view() {
  WebKitWebView* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* i = all; i && !found; i = i->next) {
    GtkWidget* child = GTK_IS_BIN(i->data) ? gtk_bin_get_child(GTK_BIN(i->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  // Frees only the list's cells; the windows in it are not owned by the list.
  g_list_free(all);
  return found;
}

class ContextMenu : public ShellSuite {
 protected:
  void SetUp() override { open_main_window(); }
};

constexpr auto SEP = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;  // what a separator reports
constexpr auto COPY = WEBKIT_CONTEXT_MENU_ACTION_COPY;
constexpr auto PASTE = WEBKIT_CONTEXT_MENU_ACTION_PASTE;
constexpr auto SELECT_ALL = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
constexpr auto BACK = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK;
constexpr auto FORWARD = WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD;
constexpr auto RELOAD = WEBKIT_CONTEXT_MENU_ACTION_RELOAD;
constexpr auto STOP = WEBKIT_CONTEXT_MENU_ACTION_STOP;
constexpr auto NEW_WINDOW = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW;
constexpr auto COPY_LINK = WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
constexpr auto DOWNLOAD_LINK = WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK;
constexpr auto OPEN_IMAGE = WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW;

TEST_F(ContextMenu, KeepsEditingAndCopyingEntriesWithSeparatorsOnlyBetweenThem) {
  struct Case {
    const char* where;
    Actions offered;
    Actions kept;
  };
  // A separator survives only between two kept entries, and a run of them shrinks to one. For the
  // image, the open and download entries go, which leaves separators at the front; RELOAD goes
  // too, which leaves one at the end; only the copy entry remains.
  const Case cases[] = {
      {"the page's background", {BACK, FORWARD, STOP, RELOAD}, {}},
      {"selected text", {COPY, SEP, BACK, RELOAD}, {COPY}},
      {"a text field", {WEBKIT_CONTEXT_MENU_ACTION_CUT, COPY, PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEP, SELECT_ALL, SEP, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, COPY, PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEP, SELECT_ALL, SEP, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS}},
      {"a link", {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, NEW_WINDOW, DOWNLOAD_LINK, COPY_LINK, SEP, BACK}, {COPY_LINK}},
      {"an image", {OPEN_IMAGE, SEP, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, SEP, SEP, WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, SEP, RELOAD}, {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD}},
      {"a misspelt word", {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEP, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, SEP, SEP, PASTE},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEP, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, SEP, PASTE}},
      {"nothing at all", {}, {}},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_of(c.offered);
    // The menu is trimmed in place, and the result tells whether any entry is left.
    EXPECT_EQ(shell::gtk::keep_editing_entries(menu), !c.kept.empty()) << c.where;
    EXPECT_EQ(actions_of(menu), c.kept) << c.where;
    g_object_unref(menu);
  }
}

TEST_F(ContextMenu, TheMainViewShowsNoBrowserMenuAndTheTrimmedOneOtherwise) {
  WebKitWebView* view = main_view();
  ASSERT_NE(view, nullptr);
  WebKitContextMenu* menu = menu_of({BACK, FORWARD, STOP, RELOAD});
  // Starts at the opposite of the expected value, as does the second round, so neither check can
  // pass on a value that was never written.
  gboolean handled = FALSE;
  // Emitting the signal runs the view's handlers without a real click. The event and the hit test
  // result are null, so a handler that reads them without a check would fail here.
  g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
  EXPECT_TRUE(handled);  // nothing left: no menu at all
  g_object_unref(menu);

  menu = menu_of({COPY, SEP, RELOAD});
  handled = TRUE;
  g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
  // FALSE lets WebKit go on and show the menu, by now trimmed: RELOAD is gone, and with it the
  // separator that would have ended the list.
  EXPECT_FALSE(handled);
  EXPECT_EQ(actions_of(menu), Actions{COPY});
  g_object_unref(menu);
}

}  // namespace
}  // namespace orvelle::testing
