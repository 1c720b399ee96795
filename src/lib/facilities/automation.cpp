// End-to-end runs only: the addresses of the AI providers and the service, and the settings to start
// with, given on the command line of an "--automation" run and read by the UI at start. Without the flag
// the operation does not exist, so nothing else can point the application elsewhere.
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {

namespace {
constexpr std::string_view endpoints_prefix = "--automation-endpoints=";
}

std::optional<command::json> automation_endpoints_arg(const std::vector<std::string>& args) {
  bool automation = false;
  std::optional<std::string> text;
  for (const auto& a : args) {
    if (a == "--automation") automation = true;
    if (a.starts_with(endpoints_prefix)) text = a.substr(endpoints_prefix.size());
  }
  if (!automation || !text) return std::nullopt;
  auto parsed = command::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

void register_automation(Host& host, command::json endpoints) {
  host.facilities().add_sync("automation:endpoints", [endpoints](const command::Args&, const command::Caller&) {
    return command::Reply(endpoints);
  });
}

}  // namespace orvelle::facilities
