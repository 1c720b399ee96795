#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"

namespace orvelle::facilities {

// The UI's log calls land in the same log as the host's, under the UI's own target.
void register_log(Host& host) {
  host.facilities().add_sync("log:log", [](const command::Args& args, const command::Caller&) -> command::Reply {
    auto level = args.required<std::string>("level");
    auto message = args.required<std::string>("message");
    auto target = args.optional<std::string>("target").value_or("webview");
    log::Level l = level == "error"  ? log::Level::error
                   : level == "warn" ? log::Level::warn
                   : level == "info" ? log::Level::info
                   : level == "debug" ? log::Level::debug
                                      : log::Level::trace;
    log::write(l, target, message);
    return command::json(nullptr);
  });
}

}  // namespace orvelle::facilities
