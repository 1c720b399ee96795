// Windows by label for the UI: show and hide a browser view without moving it, and the main window's
// content origin on the screen, which places browser views over regions of its page.
#include "lib/app_info.hpp"
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {

void register_window(Host& host) {
  for (bool visible : {true, false}) {
    host.facilities().add_sync(visible ? "window:show" : "window:hide",
                               [&host, visible](const command::Args& args, const command::Caller&) {
                                 auto label = args.required<std::string>("label");
                                 // The UI's own window is not the UI's to hide.
                                 if (label == app::main_window_label)
                                   return command::Reply(fail("window '" + label + "' cannot be shown or hidden"));
                                 return with_shell(host, [&](shell::Shell& s) -> command::Reply {
                                   auto status = s.set_window_visible(label, visible);
                                   if (!status) return fail(status.error());
                                   return command::json(nullptr);
                                 });
                               });
  }
  // In physical pixels, as the window system counts them, with the scale factor that converts.
  host.facilities().add_sync("window:content_origin", [&host](const command::Args&, const command::Caller&) {
    return with_shell(host, [&](shell::Shell& s) -> command::Reply {
      auto origin = s.content_origin(std::string(app::main_window_label));
      if (!origin) return fail(origin.error());
      return command::json{{"x", origin->x * origin->scale}, {"y", origin->y * origin->scale}, {"scale", origin->scale}};
    });
  });
}

}  // namespace orvelle::facilities
