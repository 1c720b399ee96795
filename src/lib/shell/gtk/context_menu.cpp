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
    default:
      return false;
  }
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

}  // namespace

bool keep_editing_entries(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> gone;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    if (!is_separator(item) && !is_editing(webkit_context_menu_item_get_stock_action(item))) gone.push_back(item);
  }
  for (auto* item : gone) webkit_context_menu_remove(menu, item);
  // Separators only between entries: none first, none last, never two in a row.
  gone.clear();
  bool after_entry = false;
  WebKitContextMenuItem* pending = nullptr;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    if (!is_separator(item)) {
      after_entry = true;
      pending = nullptr;
    } else if (!after_entry || pending) {
      gone.push_back(item);
    } else {
      pending = item;
    }
  }
  if (pending) gone.push_back(pending);
  for (auto* item : gone) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

gboolean on_main_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return keep_editing_entries(menu) ? FALSE : TRUE;
}

}  // namespace orvelle::shell::gtk
