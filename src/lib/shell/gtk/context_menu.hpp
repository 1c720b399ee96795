#pragma once
// The main window's right-click menu. WebKit's default one is a browser's: Back, Reload, open a link in a
// new window. In the app those would reload the whole interface or do nothing, so only the editing and
// copying entries stay (and the spelling ones of a text field).
#include <webkit2/webkit2.h>

namespace orvelle::shell::gtk {

// Takes every entry out of `menu` but editing, copying and spelling ones, and the separators between
// them. True when something is left to show.
bool keep_editing_entries(WebKitContextMenu* menu);

// The "context-menu" handler of the main view: shows the trimmed menu, or none when nothing is left.
gboolean on_main_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

}  // namespace orvelle::shell::gtk
