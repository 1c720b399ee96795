#pragma once
// One real shell (GTK + WebKitGTK under Xvfb) with a host for a whole test suite.
#include <gtest/gtest.h>

#include "app/host_setup.hpp"
#include "lib/shell/ipc.hpp"
#include "support/http_fixture_server.hpp"
#include "support/test_host.hpp"

namespace orvelle::testing {

class ShellSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Opens the main window on the embedded UI (once per suite) and waits until the bridge answers.
  static void open_main_window();
  // Opens a browser view on `url` and waits until its page has loaded.
  static void open_browser_view(const std::string& label, const std::string& url);

  // Runs `expression` (may be a promise) in the view's page world and waits for its settled value:
  // {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
  static command::json await_in_page(const std::string& label, const std::string& expression, int timeout_ms = 10000);
  // Runs a plain script and returns its value.
  static command::json run(const std::string& label, const std::string& script);
  static bool wait_for(const std::function<bool()>& done, int timeout_ms = 10000);
  // Runs a command the way the app does, serving the main loop until it answers.
  static command::Reply command(const std::string& name, const command::json& args, int timeout_ms = 20000);

  static TempHome* home_;
  static Host* host_;
  static shell::Shell* shell_;
  static HttpFixtureServer* web_;
};

}  // namespace orvelle::testing
