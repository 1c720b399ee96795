/*
 * Puts the given text on the clipboard through the shell; a missing shell or a refused write is an
 * error, and success answers null.
 */
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {

void register_clipboard(Host& host) {
  host.facilities().add_sync("clipboard:write_text", [&host](const command::Args& args, const command::Caller&) {
    auto text = args.required<std::string>("text");
    return with_shell(host, [&](shell::Shell& s) -> command::Reply {
      auto status = s.set_clipboard_text(text);
      if (!status) return fail(status.error());
      return command::json(nullptr);
    });
  });
}

}  // namespace orvelle::facilities
