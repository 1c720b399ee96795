#pragma once
// A worker process's log records belong in the app's log: the worker hands them to a forwarder, which
// sends them to the app, instead of writing them itself.
#include <functional>
#include <string_view>

#include "lib/log/logger.hpp"

namespace orvelle::log {

using Forwarder = std::function<void(Level level, std::string_view target, std::string_view message)>;
// Every record goes to `forward` instead of standard output and the file; null writes them again.
void set_forwarder(Forwarder forward);

}  // namespace orvelle::log
