#include "lib/shell/ipc.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "lib/log/logger.hpp"
#include "lib/shell/permissions.hpp"
#include "lib/utf8.hpp"

namespace orvelle::shell {
namespace {

constexpr std::string_view target = "orvelle_lib::shell::ipc";

// The asynchronous calls still running, by view label and id, so their page can cancel them.
struct RunningCalls {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<command::Cancel>> calls;
};

RunningCalls& running_calls() {
  static RunningCalls r;
  return r;
}

std::string call_key(const std::string& view_label, const std::string& id) { return view_label + '\n' + id; }

void cancel_call(const std::string& key) {
  std::shared_ptr<command::Cancel> cancel;
  {
    auto& r = running_calls();
    std::lock_guard lock(r.mutex);
    if (auto it = r.calls.find(key); it != r.calls.end()) cancel = it->second.lock();
  }
  if (cancel) cancel->cancel();
}

void forget_call(const std::string& key, const command::Cancel* cancel) {
  auto& r = running_calls();
  std::lock_guard lock(r.mutex);
  // A page that reloaded numbers its calls afresh: only this call's own entry goes.
  if (auto it = r.calls.find(key); it != r.calls.end() && it->second.lock().get() == cancel) r.calls.erase(it);
}

// The call id of a message written as the bridge writes it ({"id":"p12",...}), read from its opening.
std::optional<std::string> leading_id(std::string_view text) {
  constexpr std::string_view opening = R"({"id":")";
  if (!text.starts_with(opening)) return std::nullopt;
  std::size_t end = text.find('"', opening.size());
  if (end == std::string_view::npos || end - opening.size() > 64) return std::nullopt;
  std::string_view id = text.substr(opening.size(), end - opening.size());
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return std::string(id);
}

}  // namespace

void route_message(command::Dispatcher& commands, command::Dispatcher& facilities, const Message& message,
                   const ReplyFn& reply) {
  if (message.text.size() > max_message_bytes) {
    log::warn(target, "Refused a message of {} bytes from view '{}'", message.text.size(), message.view_label);
    // Not parsed, but answered when its opening names the call, so the page's promise settles.
    if (auto id = leading_id(message.text))
      reply(*id, fail("the call's message is too large (more than " + std::to_string(max_message_bytes) + " bytes)"));
    return;
  }
  // A page's JSON.stringify may carry half of an emoji as a lone surrogate escape; mended, not refused.
  auto mended = mend_lone_surrogate_escapes(message.text);
  json parsed = json::parse(mended ? *mended : message.text, nullptr, /*allow_exceptions=*/false);
  // {"cancel": id}: the page has given up on its call `id` (a closed dialog, an abandoned request). The
  // call stops and still answers, with an error; an unknown or finished id is ignored.
  if (parsed.is_object() && parsed.size() == 1 && parsed.contains("cancel") && parsed["cancel"].is_string()) {
    cancel_call(call_key(message.view_label, parsed["cancel"].get<std::string>()));
    return;
  }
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
  if (table.is_sync(name)) {
    table.call(name, std::move(args), command::Caller{message.view_label},
               [reply, id](command::Reply r) { reply(id, std::move(r)); });
    return;
  }
  auto cancel = std::make_shared<command::Cancel>();
  std::string key = call_key(message.view_label, id);
  {
    auto& r = running_calls();
    std::lock_guard lock(r.mutex);
    r.calls[key] = cancel;
  }
  table.call(
      name, std::move(args), command::Caller{message.view_label},
      [reply, id, key, mine = cancel.get()](command::Reply r) {
        forget_call(key, mine);
        reply(id, std::move(r));
      },
      cancel);
}

}  // namespace orvelle::shell
