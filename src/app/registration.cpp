#include "app/registration.hpp"

#include "commands/database/store_commands.hpp"
#include "commands/files/opened_files_commands.hpp"
#include "commands/table/table_commands.hpp"
#include "commands/webview/webview_commands.hpp"
#include "lib/facilities/facilities.hpp"

namespace orvelle {
namespace {

// What the UI may call besides commands, "<facility>:<operation>", in initialisation order.
void register_facilities(Host& host) {
  using namespace facilities;
  register_os(host);
  register_app_paths(host);
  // single instance: the second-launch handover is added with deep-link handling.
  register_clipboard(host);
  register_log(host);
  register_sql(host);
  register_dialog(host);
  register_fs(host);
  register_opener(host);
  register_deep_link(host);
  register_screen_capture(host);
  register_updater(host);
  register_process(host);
  register_http(host);
  register_secrets(host);
  register_window(host);
}

// The 28 commands, dispatched by exact name; four of them (the opened files, list_webviews and
// store_eval_result) synchronous.
void register_commands(Host& host) {
  commands::files::register_opened_files_commands(host);  // 2
  commands::webview::register_webview_commands(host);     // 15, store_eval_result among them
  commands::database::register_store_commands(host);      // 2
  commands::table::register_table_commands(host);         // 9
}

}  // namespace

void register_all(Host& host) {
  register_facilities(host);
  // The store's connection and migrations go to the SQL facility before any command can reach it.
  commands::database::register_store(host);
  register_commands(host);
}

}  // namespace orvelle
