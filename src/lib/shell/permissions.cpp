#include "lib/shell/permissions.hpp"

#include "lib/app_info.hpp"

namespace orvelle::shell {
namespace {

bool is_app_page(const Sender& s) { return s.kind == ViewKind::main && s.origin == app::app_origin; }

}  // namespace

bool may_call_command(const Sender& sender, std::string_view command) {
  if (is_app_page(sender)) return true;
  return sender.kind == ViewKind::browser && command == "store_eval_result";
}

// Facility operations are granted to the main window only; which operations exist at all is decided by
// the facility table, so nothing outside the granted set is even registered.
bool may_call_facility(const Sender& sender, std::string_view) { return is_app_page(sender); }

}  // namespace orvelle::shell
