#pragma once
#include "lib/host.hpp"

namespace orvelle::commands::webview {

// The browser-view commands: create, list, URL, navigate, goto, back, forward, reload, show, hide, close,
// theme. Each one that acts on a view finds it through the shell.
void register_webview_commands(Host& host);

}  // namespace orvelle::commands::webview
