#include "lib/shell/ipc.hpp"

#include "lib/log/logger.hpp"
#include "lib/shell/permissions.hpp"
#include "lib/utf8.hpp"

namespace orvelle::shell {
namespace {

constexpr std::string_view target = "orvelle_lib::shell::ipc";

}  // namespace

void route_message(command::Dispatcher& commands, command::Dispatcher& facilities, const Message& message,
                   const ReplyFn& reply) {
  if (message.text.size() > max_message_bytes) {
    log::warn(target, "Refused a message of {} bytes from view '{}'", message.text.size(), message.view_label);
    return;
  }
  // A page's JSON.stringify may carry half of an emoji as a lone surrogate escape; mended, not refused.
  auto mended = mend_lone_surrogate_escapes(message.text);
  json parsed = json::parse(mended ? *mended : message.text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_string() ||
      !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    log::warn(target, "Refused a malformed message from view '{}'", message.view_label);
    // Without a usable id there is nobody to answer.
    if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_string())
      reply(parsed["id"].get<std::string>(), fail("malformed invoke message"));
    return;
  }
  std::string id = parsed["id"].get<std::string>();
  std::string name = parsed["cmd"].get<std::string>();
  json args = parsed.contains("args") ? std::move(parsed["args"]) : json::object();
  if (args.is_null()) args = json::object();
  Sender sender{message.kind, message.origin};

  bool is_facility = name.find(':') != std::string::npos;
  auto& table = is_facility ? facilities : commands;
  if (!table.has(name)) {
    reply(id, fail(std::string(is_facility ? "operation " : "command ") + name + " not found"));
    return;
  }
  bool allowed = is_facility ? may_call_facility(sender, name) : may_call_command(sender, name);
  if (!allowed) {
    log::warn(target, "Refused '{}' from view '{}' on origin '{}'", name, message.view_label, message.origin);
    reply(id, fail(name + " not allowed from this page"));
    return;
  }
  table.call(name, std::move(args), command::Caller{message.view_label},
             [reply, id](command::Reply r) { reply(id, std::move(r)); });
}

}  // namespace orvelle::shell
