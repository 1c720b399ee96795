/*
 * Gives the UI two synchronous commands over the host's opened-files registry, one to read it and
 * one to empty it. The handlers keep a reference to the host, so it must outlive them.
 */
#include "commands/files/opened_files_commands.hpp"

namespace orvelle::commands::files {

using command::Args;
using command::Caller;
using command::json;
using command::Reply;

void register_opened_files_commands(Host& host) {
  host.commands().add_sync("get_opened_files", [&host](const Args&, const Caller&) -> Reply {
    return json(host.opened_files().look());
  });
  host.commands().add_sync("clear_opened_files", [&host](const Args&, const Caller&) -> Reply {
    host.opened_files().clear();
    return json(nullptr);
  });
}

}  // namespace orvelle::commands::files
