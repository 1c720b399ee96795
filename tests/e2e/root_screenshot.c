// Saves the whole X screen as a PNG (the path is the only argument): what a journey shows of windows
// that WebDriver cannot see, such as the file dialogs and the browser views.
#include <gtk/gtk.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  GError* error = NULL;
  if (!shot || !gdk_pixbuf_save(shot, argv[1], "png", &error, NULL)) {
    fprintf(stderr, "screenshot failed: %s\n", error ? error->message : "no image of the screen");
    return 1;
  }
  return 0;
}
