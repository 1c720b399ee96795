#pragma once
// Pictures of windows and monitors through GDK, as PNG bytes. X11 reads the screen directly; under
// Wayland a client cannot, and the answer says so.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "lib/result.hpp"
#include "lib/shell/shell.hpp"

namespace orvelle::shell::gtk {

std::vector<CaptureTarget> list_monitors();
Result<std::string> capture_gtk_window(GtkWidget* window);
Result<std::string> capture_monitor_at(int index);

}  // namespace orvelle::shell::gtk
