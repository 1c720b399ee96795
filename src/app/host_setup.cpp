#include "app/host_setup.hpp"

#include "app/registration.hpp"
#include "lib/host_config.hpp"

namespace orvelle {

Result<std::unique_ptr<Host>> make_host(const std::vector<std::string>& args) {
  auto config = make_host_config(args);
  if (!config) return fail(config.error());
  auto host = std::make_unique<Host>(std::move(*config));
  register_all(*host);
  return host;
}

}  // namespace orvelle
