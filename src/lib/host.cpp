#include "host.hpp"

namespace orvelle {

Host::Host(HostConfig config)
    : config_(std::move(config)), runtime_(2, 8), commands_(runtime_), facilities_(runtime_) {
  engine::set_limits(config_.engine_limits);
}

Host::~Host() { runtime_.shutdown(); }

}  // namespace orvelle
