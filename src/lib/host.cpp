/*
 * Ties the runtime's shutdown to the host's destruction, before any member goes.
 */
#include "lib/host.hpp"

namespace orvelle {

Host::Host(HostConfig config)
    : config_(std::move(config)), runtime_(2, 8), commands_(runtime_), facilities_(runtime_) {}

Host::~Host() { runtime_.shutdown(); }

}  // namespace orvelle
