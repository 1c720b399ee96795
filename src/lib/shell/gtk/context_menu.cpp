/*
 * Trims WebKit's proposed context menu in place by an allow list of stock actions. The signal
 * handler passes the menu to keep_editing_entries, and its answer decides whether WebKit shows the
 * menu at all.
 */
#include "lib/shell/gtk/context_menu.hpp"

#include <vector>

namespace orvelle::shell::gtk {
namespace {

bool is_editing(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    // Navigation entries, custom items and actions not listed above all land here and are removed.
    default:
      return false;
  }
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

}  // namespace

bool keep_editing_entries(WebKitContextMenu* menu) {
  // One pass over what WebKit offers. A separator stays only after a kept entry, never after another
  // separator; the last kept item is dropped after the pass if it is a separator.
  std::vector<WebKitContextMenuItem*> gone;
  // The latest entry that stays, which decides whether the next separator may.
  WebKitContextMenuItem* last_kept = nullptr;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    // Back, separator, Copy, separator, Reload: the first separator has nothing kept before it and
    // goes, Copy and the second stay, Reload goes. The check after the loop then drops the second
    // separator, which leaves Copy alone.
    bool keep = is_separator(item) ? last_kept && !is_separator(last_kept)
                                   : is_editing(webkit_context_menu_item_get_stock_action(item));
    if (keep) last_kept = item;
    else gone.push_back(item);
  }
  if (last_kept && is_separator(last_kept)) gone.push_back(last_kept);
  // Removed only now, because taking items out during the loop would change the list it walks.
  for (auto* item : gone) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

gboolean on_main_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // The signal's result is inverted: TRUE tells WebKit to show no menu, FALSE lets the trimmed one
  // appear.
  return keep_editing_entries(menu) ? FALSE : TRUE;
}

}  // namespace orvelle::shell::gtk
