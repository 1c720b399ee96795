/* The floor for a later start: a bare GtkApplication with the app's libraries (GTK and WebKitGTK) that
 * hands its command line to the running instance, as the app's later start does. The first instance
 * prints "ready" and serves later starts until killed; for each later start it prints "handled" and the
 * wall-clock time its command-line handler ran, in microseconds since the epoch. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static int on_command_line(GApplication *app, GApplicationCommandLine *cmd, gpointer data) {
  (void)app, (void)data;
  if (g_application_command_line_get_is_remote(cmd)) {
    printf("handled %" G_GINT64_FORMAT "\n", g_get_real_time());
    fflush(stdout);
  }
  return 0;
}

static void on_activate(GApplication *app, gpointer data) { (void)app, (void)data; }

int main(int argc, char **argv) {
  /* Referenced so the library is loaded as the app loads it. */
  GType (*volatile keep)(void) = webkit_web_view_get_type;
  (void)keep;
  GtkApplication *app = gtk_application_new("orvelle.studio.desk.bench", G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), NULL);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  g_application_register(G_APPLICATION(app), NULL, NULL);
  if (!g_application_get_is_remote(G_APPLICATION(app))) {
    g_application_hold(G_APPLICATION(app));
    printf("ready\n");
    fflush(stdout);
  }
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
