#include "lib/facilities/facilities.hpp"

namespace orvelle {

void register_facilities(Host& host) {
  using namespace facilities;
  register_os(host);
  register_app_paths(host);
  // single instance: the second-launch handover is added with deep-link handling.
  register_clipboard(host);
  register_log(host);
  register_sql(host);
  register_dialog(host);
  register_fs(host);
  register_opener(host);
  register_deep_link(host);
  // screen capture and self-update: registered when built.
  register_process(host);
  register_http(host);
  register_secrets(host);
}

}  // namespace orvelle
