#pragma once
// Routes a message from a page's invoke function: parse, check the sender's permissions, dispatch to a
// command or a facility operation, answer through the reply function. Nothing runs for a refused call.
#include "lib/command/dispatcher.hpp"
#include "lib/shell/shell.hpp"

namespace orvelle::shell {

inline constexpr std::size_t max_message_bytes = 256u * 1024 * 1024;

// Facility operations are named "<facility>:<operation>"; command names never hold a colon. A message
// {"cancel": id} stops the sender's running asynchronous call `id` (command::Cancel); it answers nothing
// itself, the call answers with its error.
void route_message(command::Dispatcher& commands, command::Dispatcher& facilities, const Message& message,
                   const ReplyFn& reply);

}  // namespace orvelle::shell
