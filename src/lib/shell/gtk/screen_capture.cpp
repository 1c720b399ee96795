/*
 * Lists monitors and turns GDK windows or monitor areas into PNG bytes. Both captures first
 * require an X11 display, then pass a GDK window and a rectangle to one shared encoder. A listed
 * id is the monitor's current index in GDK, the number a capture by index expects, so it can name
 * another monitor once they are rearranged.
 */
#include "lib/shell/gtk/screen_capture.hpp"

#include <gdk/gdkx.h>

#include <memory>

namespace orvelle::shell::gtk {
namespace {

bool reads_screen() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

constexpr const char* wayland_refusal =
    "screen capture is not supported on this display (Wayland keeps other windows' pixels from applications)";

// The PNG bytes of a rectangle of a GDK window (the root window for monitors).
Result<std::string> png_of(GdkWindow* window, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return fail("nothing to capture: the area is empty");
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> shot(gdk_pixbuf_get_from_window(window, x, y, width, height),
                                                            g_object_unref);
  if (!shot) return fail("the screen could not be read");
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(shot.get(), &buffer, &size, "png", &error, nullptr)) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail("the picture could not be encoded: " + why);
  }
  // PNG data contains zero bytes, so the length must be given; the string copies the bytes before
  // GLib's buffer is freed.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

}  // namespace

std::vector<CaptureTarget> list_monitors() {
  std::vector<CaptureTarget> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const char* model = gdk_monitor_get_model(monitor);
    int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK gives geometry in scaled units, so a 1920x1080 area at scale 2 is listed as 3840x2160.
    // The id counts from 0, the fallback name from 1.
    out.push_back({std::to_string(i), model ? model : "Monitor " + std::to_string(i + 1), area.x * scale,
                   area.y * scale, area.width * scale, area.height * scale, static_cast<double>(scale)});
  }
  return out;
}

Result<std::string> capture_gtk_window(GtkWidget* window) {
  if (!reads_screen()) return fail(wayland_refusal);
  GdkWindow* gdk = gtk_widget_get_window(window);
  // A widget has no GDK window until it is realized, and a realized one may still be unmapped.
  if (!gdk || !gtk_widget_get_mapped(window)) return fail("the window is not shown");
  return png_of(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
}

Result<std::string> capture_monitor_at(int index) {
  if (!reads_screen()) return fail(wayland_refusal);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor(display, index) : nullptr;
  if (!monitor) return fail("no monitor " + std::to_string(index));
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // The rectangle stays in GDK's own units here, unlike the listed sizes; multiplying by the scale
  // would select the wrong area.
  return png_of(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
}

}  // namespace orvelle::shell::gtk
