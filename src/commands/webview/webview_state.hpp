#pragma once
// What the browser commands keep for the life of the host: the views they made and the script results
// pages report. Owned by the host as module state, so the host itself knows nothing of browser views.
#include "commands/webview/eval_results.hpp"
#include "commands/webview/registry.hpp"
#include "lib/host.hpp"

namespace orvelle::commands::webview {

struct WebviewState {
  Registry views;
  EvalResults eval_results;
};

inline WebviewState& state_of(Host& host) { return host.module_state<WebviewState>(); }

}  // namespace orvelle::commands::webview
