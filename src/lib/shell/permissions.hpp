#pragma once
// Who may call what: the main window on the app origin may call every command and the granted facility
// operations; a browser view may report script results and nothing else.
#include <string_view>

#include "lib/shell/shell.hpp"

namespace orvelle::shell {

struct Sender {
  ViewKind kind;
  std::string_view origin;
};

bool may_call_command(const Sender& sender, std::string_view command);
bool may_call_facility(const Sender& sender, std::string_view operation);

}  // namespace orvelle::shell
