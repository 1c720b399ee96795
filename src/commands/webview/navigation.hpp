#pragma once
// Page-load waits: a script reports through the page's invoke when the page reached the strategy's
// state, and the waiting command polls for the report without holding a thread.
#include <string>

#include <asio.hpp>

#include "lib/command/args.hpp"
#include "lib/host.hpp"
#include "lib/result.hpp"

namespace orvelle::commands::webview {

// "<prefix><nanoseconds>_<random>": unique among pending waits and not guessable by a page.
std::string make_result_key(const std::string& prefix);

// The wait script for a strategy; it reports {"success": true} under `key`.
std::string wait_script(command::WaitUntil strategy, const std::string& key);

// Runs the wait script in the view and polls for its report.
asio::awaitable<Status> wait_for_navigation(Host& host, const std::string& label, command::WaitUntil strategy);

}  // namespace orvelle::commands::webview
