#pragma once
#include "lib/host.hpp"

namespace orvelle::commands::webview {

// The browser-view commands: create, list, URL, navigate, goto, back, forward, reload, show, hide, close,
// theme, evaluate, content; and store_eval_result, through which pages report script results. Each one
// that acts on a view finds it through the host's shell when it runs, and refuses without one.
void register_webview_commands(Host& host);

}  // namespace orvelle::commands::webview
