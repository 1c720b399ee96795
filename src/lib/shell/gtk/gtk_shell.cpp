// The GTK3 + WebKitGTK backend of the shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "lib/app_info.hpp"
#include "lib/log/logger.hpp"
#include "lib/shell/assets.hpp"
#include "lib/shell/gtk/bridge_scripts.hpp"
#include "lib/shell/gtk/context_menu.hpp"
#include "lib/shell/gtk/screen_capture.hpp"
#include "lib/shell/origin.hpp"
#include "lib/shell/script_literal.hpp"
#include "lib/shell/shell.hpp"
#include "lib/startup_files.hpp"
#include "lib/utf8.hpp"

namespace orvelle::shell {
namespace {

using namespace gtk;

constexpr std::string_view target = "orvelle_lib::shell";
constexpr double max_coordinate = 32767;  // the largest size or position X11 can carry

struct View {
  std::string label;
  ViewKind kind;
  GtkWidget* window = nullptr;
  WebKitWebView* webview = nullptr;
  class GtkShell* shell = nullptr;
  // File drag-and-drop over the main window, reported to the page instead of opening the file.
  bool dragging = false;
  bool drop_pending = false;
  guint leave_source = 0;
  int drag_x = 0;
  int drag_y = 0;
  // Scripts started before the first document committed run once it has (the blank document that comes
  // before it never reports).
  bool committed = false;
  std::vector<std::pair<std::string, bool>> deferred_scripts;
  // The address a navigation asked for, and the check that runs when loading stopped without a commit.
  std::string awaited_uri;
  guint settle_source = 0;
  // The main window's last reported content origin, size and scale.
  std::array<int, 5> last_geometry{};
};

class GtkShell final : public Shell {
 public:
  explicit GtkShell(const ShellOptions& options);
  ~GtkShell() override;

  Status create_window(const WindowOptions& options) override;
  bool has_window(const std::string& label) const override { return views_.count(label) > 0; }
  std::vector<std::string> window_labels() const override;
  void close_window(const std::string& label) override;
  void run_script(const std::string& label, const std::string& script,
                  std::function<void(Result<json>)> done) override;
  Status start_script(const std::string& label, const std::string& script, bool isolated) override;
  Result<std::string> window_url(const std::string& label) const override;
  Status load_url(const std::string& label, const std::string& url) override;
  Status step_history(const std::string& label, int step) override;
  Status set_window_size(const std::string& label, double width, double height) override;
  Status set_window_position(const std::string& label, double x, double y) override;
  Status set_window_visible(const std::string& label, bool visible) override;
  Status set_window_theme(const std::string& label, const std::optional<std::string>& theme) override;
  Result<ContentOrigin> content_origin(const std::string& label) const override;
  void emit(const std::string& event, const json& payload) override;
  void post(std::function<void()> fn) override;
  void set_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }
  int run() override;
  void quit() override;
  bool run_until(const std::function<bool()>& done, int timeout_ms) override;
  Status set_clipboard_text(const std::string& text) override;
  Status open_uri(const std::string& uri) override;
  std::optional<std::vector<std::string>> pick_files(const FileDialogOptions& options, bool save) override;
  bool show_message(MessageKind kind, const std::string& title, const std::string& message,
                    const std::string& ok_label, const std::string& cancel_label) override;
  std::vector<CaptureTarget> capturable_windows() const override;
  std::vector<CaptureTarget> monitors() const override { return list_monitors(); }
  Result<std::string> capture_window(const std::string& label) override;
  Result<std::string> capture_monitor(int index) override { return capture_monitor_at(index); }

  void on_message(View* view, const std::string& text);
  WebKitWebView* main_webview() const;
  void emit_drag(const char* kind, const std::vector<std::string>* paths, int x, int y);
  void on_view_destroyed(View* view);

 private:
  WebKitUserContentManager* make_content_manager(ViewKind kind);
  static void serve_app_origin(WebKitWebContext* ctx);
  WebKitWebContext* browser_context();
  void reply_to(const std::string& label, const std::string& script);

  WebKitWebContext* app_context_ = nullptr;
  WebKitWebContext* browser_context_ = nullptr;
  std::map<std::string, std::unique_ptr<View>> views_;
  MessageHandler handler_;
  bool running_ = false;
};

// ---- embedded assets on the app origin ----

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string origin = origin_of(webkit_uri_scheme_request_get_uri(request));
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  if (origin == app::app_origin) asset = find_app_asset(path ? path : "/");
  GInputStream* stream;
  gint64 length = 0;
  if (asset) {
    stream = g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
    length = static_cast<gint64>(asset->bytes.size());
  } else {
    static constexpr std::string_view not_found = "Not Found";
    stream = g_memory_input_stream_new_from_data(not_found.data(), not_found.size(), nullptr);
    length = static_cast<gint64>(not_found.size());
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, asset ? "OK" : "Not Found");
  // Headers given to the response replace the ones it derives, content type included: without it in
  // the set, "nosniff" makes the browser refuse every stylesheet, font and worker script.
  std::string content_type(asset ? asset->mime : std::string_view("text/plain; charset=utf-8"));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- signal handlers ----

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<View*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the bridge only ever posts text
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  view->shell->on_message(view, message);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The main window shows the app and nothing else: a top-level load of any other origin is stopped.
void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) {
    static bool first = true;
    if (first) log::info(target, "Main window loaded");
    first = false;
    return;
  }
  if (event != WEBKIT_LOAD_STARTED) return;
  const char* uri = webkit_web_view_get_uri(webview);
  if (origin_of(uri ? uri : "") == app::app_origin) return;
  log::warn(target, "Blocked navigation of the main window to '{}'", uri ? uri : "");
  webkit_web_view_stop_loading(webview);
  webkit_web_view_load_uri(webview, (std::string(app::app_origin) + "/tables").c_str());
}

// ---- file drag-and-drop: "drag-enter" / "drag-over" / "drag-drop" / "drag-leave" events ----

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* view = static_cast<View*>(data);
  if (view->leave_source) {  // a leave followed at once by a motion is no leave
    g_source_remove(view->leave_source);
    view->leave_source = 0;
  }
  view->drag_x = x;
  view->drag_y = y;
  if (!view->dragging) {
    view->dragging = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);  // "drag-enter" once the paths arrive
  } else {
    view->shell->emit_drag("drag-over", nullptr, x, y);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean emit_leave(gpointer data) {
  auto* view = static_cast<View*>(data);
  view->leave_source = 0;
  view->dragging = false;
  view->shell->emit_drag("drag-leave", nullptr, 0, 0);
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* view = static_cast<View*>(data);
  // GTK sends a leave right before a drop; wait a moment to tell the two apart.
  if (!view->leave_source) view->leave_source = g_timeout_add(50, emit_leave, view);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* view = static_cast<View*>(data);
  if (view->leave_source) {
    g_source_remove(view->leave_source);
    view->leave_source = 0;
  }
  view->drag_x = x;
  view->drag_y = y;
  view->drop_pending = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                  gpointer data) {
  auto* view = static_cast<View*>(data);
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      // A name that is not UTF-8 would reach the page mangled and name another file; another host's
      // file is not this machine's.
      if (auto path = local_file_of(*u)) paths.push_back(std::move(*path));
      else log::warn(target, "Left out a dropped item that is no local file with a UTF-8 name");
    }
    g_strfreev(uris);
  }
  if (view->drop_pending) {
    view->drop_pending = false;
    view->dragging = false;
    view->shell->emit_drag("drag-drop", &paths, view->drag_x, view->drag_y);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (view->dragging) {  // paths that arrive after the drag has left announce nothing
    view->shell->emit_drag("drag-enter", &paths, view->drag_x, view->drag_y);
  }
  g_signal_stop_emission_by_name(view->webview, "drag-data-received");
}

void run_script_in(WebKitWebView* webview, const std::string& script, bool isolated) {
  webkit_web_view_evaluate_javascript(webview, script.c_str(), -1, isolated ? ipc_world : nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Scripts asked for during a navigation run in the document it leads to, once that is in place.
void run_deferred_scripts(WebKitWebView* webview, View* view) {
  view->committed = true;
  auto scripts = std::move(view->deferred_scripts);
  for (const auto& [script, isolated] : scripts) run_script_in(webview, script, isolated);
}

void on_view_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<View*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && !view->committed) run_deferred_scripts(webview, view);
}

// Loading stopped a while ago and nothing committed: the document in place is the current one.
gboolean settle_without_commit(gpointer data) {
  auto* view = static_cast<View*>(data);
  view->settle_source = 0;
  if (!view->committed && !webkit_web_view_is_loading(view->webview)) run_deferred_scripts(view->webview, view);
  return G_SOURCE_REMOVE;
}

// A navigation inside the document (a fragment, a history entry made by pushState) loads and commits
// nothing: when loading stops without a commit at the address asked for, scripts run in the document in
// place. A load that a newer navigation replaced also stops loading for a moment, at the old address;
// that case waits, and the newer load (or, failing one, the check a little later) decides.
void on_view_loading_changed(WebKitWebView* webview, GParamSpec*, gpointer data) {
  auto* view = static_cast<View*>(data);
  if (webkit_web_view_is_loading(webview) || view->committed) return;
  const char* uri = webkit_web_view_get_uri(webview);
  if (uri && view->awaited_uri == uri) return run_deferred_scripts(webview, view);
  if (!view->settle_source) view->settle_source = g_timeout_add(250, settle_without_commit, view);
}

// The main window moved or changed size: browser views laid over its page must follow. Only a change of
// the content's origin or size is reported (GTK sends configure events for other reasons too).
gboolean on_main_configure(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* view = static_cast<View*>(data);
  auto origin = view->shell->content_origin(view->label);
  if (!origin) return FALSE;
  // The event carries the new size; the web view, which fills the window, is laid out only after it.
  std::array<int, 5> now{origin->x, origin->y, event->configure.width, event->configure.height, origin->scale};
  if (now == view->last_geometry) return FALSE;
  view->last_geometry = now;
  view->shell->emit(main_window_moved_event, json{{"x", now[0]}, {"y", now[1]}, {"width", now[2]}, {"height", now[3]},
                                                  {"scale", now[4]}});
  return FALSE;
}

void on_widget_destroy(GtkWidget*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->shell->on_view_destroyed(view);
}

gboolean on_idle_call(gpointer data) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  (*fn)();
  return G_SOURCE_REMOVE;
}

// ---- automation (end-to-end tests only, with --automation) ----

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "orvelle");  // must equal the WebDriver client's browserName
  webkit_application_info_set_version(info, 0, 1, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// Whether the machine has a GPU the engine can render with (a DRM render node), unless software GL is
// asked for. Without one, the engine composites every frame with GL emulated on the CPU: a 14-pixel
// spinner then takes a whole core, and the table engine working behind it runs at half speed. Painting
// only what changed takes a quarter of that.
bool renders_with_gpu() {
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE"); software && std::string_view(software) == "1")
    return false;
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

// ---- GtkShell ----

GtkShell::GtkShell(const ShellOptions& options) {
  std::string base = options.data_dir + "/webview";
  std::string cache = base + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  app_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  serve_app_origin(app_context_);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(app_context_, TRUE);
    g_signal_connect(app_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

WebKitWebView* GtkShell::main_webview() const {
  auto it = views_.find(std::string(app::main_window_label));
  return it == views_.end() ? nullptr : it->second->webview;
}

void GtkShell::serve_app_origin(WebKitWebContext* ctx) {
  webkit_web_context_register_uri_scheme(ctx, std::string(app::url_scheme).c_str(), serve_asset, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx),
                                                        std::string(app::url_scheme).c_str());
}

// Browser views keep their storage apart from the app's: nothing a web page stores or reads touches it.
// Made on the first browser view, so an app without one runs no second network process.
WebKitWebContext* GtkShell::browser_context() {
  if (!browser_context_) {
    WebKitWebsiteDataManager* ephemeral = webkit_website_data_manager_new_ephemeral();
    browser_context_ = webkit_web_context_new_with_website_data_manager(ephemeral);
    g_object_unref(ephemeral);
    serve_app_origin(browser_context_);
  }
  return browser_context_;
}

GtkShell::~GtkShell() {
  for (auto& [label, view] : views_) {
    // A view's timers point at it: none may fire once it is gone (a later main loop of the process).
    if (view->leave_source) g_source_remove(view->leave_source);
    if (view->settle_source) g_source_remove(view->settle_source);
    if (view->window) {
      g_signal_handlers_disconnect_by_data(view->window, view.get());
      gtk_widget_destroy(view->window);
    }
  }
  views_.clear();
  g_object_unref(app_context_);
  if (browser_context_) g_object_unref(browser_context_);
}

WebKitUserContentManager* GtkShell::make_content_manager(ViewKind kind) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, ipc_handler, ipc_world);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(
      isolated_bridge_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ipc_world,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, bridge);
  webkit_user_script_unref(bridge);
  // The main window's page-world invoke exists on the app origin only.
  std::string app_pages = std::string(app::app_origin) + "/*";
  const char* app_only[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* page = webkit_user_script_new(page_bridge_js, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                  kind == ViewKind::main ? app_only : nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, page);
  webkit_user_script_unref(page);
  return ucm;
}

Status GtkShell::create_window(const WindowOptions& o) {
  if (views_.count(o.label)) return fail("a window with label '" + o.label + "' already exists");
  auto view = std::make_unique<View>();
  view->label = o.label;
  view->kind = o.kind;
  view->shell = this;

  WebKitUserContentManager* ucm = make_content_manager(o.kind);
  g_signal_connect(ucm, (std::string("script-message-received::") + ipc_handler).c_str(),
                   G_CALLBACK(on_script_message), view.get());
  WebKitWebContext* ctx = o.kind == ViewKind::main ? app_context_ : browser_context();
  bool automated = o.kind == ViewKind::main && webkit_web_context_is_automation_allowed(ctx);
  view->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                               "is-controlled-by-automation", automated, nullptr));
  g_object_unref(ucm);
  // Browser views too: with GL emulated, a long page shown in one keeps a core busy for seconds after
  // it loaded, painting tiles nobody sees yet. WebGL still runs without it (drawn off screen).
  static const bool gpu = renders_with_gpu();
  if (!gpu)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view->webview),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view->webview, "decide-policy", G_CALLBACK(on_decide_policy), view.get());
  if (o.kind == ViewKind::main) g_signal_connect(view->webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (o.kind == ViewKind::main) g_signal_connect(view->webview, "context-menu", G_CALLBACK(on_main_context_menu), nullptr);
  g_signal_connect(view->webview, "load-changed", G_CALLBACK(on_view_load_changed), view.get());
  g_signal_connect(view->webview, "notify::is-loading", G_CALLBACK(on_view_loading_changed), view.get());

  view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(view->window), o.title.c_str());
  // A browser view is laid exactly over a region of the main window's page: no title bar or border of
  // its own, and kept off the task bar.
  if (o.kind == ViewKind::browser) {
    gtk_window_set_decorated(GTK_WINDOW(view->window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(view->window), TRUE);
  }
  if (o.parent_label) {
    if (auto parent = views_.find(*o.parent_label); parent != views_.end())
      gtk_window_set_transient_for(GTK_WINDOW(view->window), GTK_WINDOW(parent->second->window));
  }
  gtk_window_set_default_size(GTK_WINDOW(view->window), o.width, o.height);
  if (o.min_width > 0 || o.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = o.min_width;
    hints.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(view->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(view->webview));
  g_signal_connect(view->window, "destroy", G_CALLBACK(on_widget_destroy), view.get());
  if (o.kind == ViewKind::main) g_signal_connect(view->window, "configure-event", G_CALLBACK(on_main_configure), view.get());
  if (o.file_drop) {
    // Connected before WebKit's own handlers, which would otherwise navigate to the dropped file.
    g_signal_connect(view->webview, "drag-motion", G_CALLBACK(on_drag_motion), view.get());
    g_signal_connect(view->webview, "drag-leave", G_CALLBACK(on_drag_leave), view.get());
    g_signal_connect(view->webview, "drag-drop", G_CALLBACK(on_drag_drop), view.get());
    g_signal_connect(view->webview, "drag-data-received", G_CALLBACK(on_drag_data), view.get());
  }
  webkit_web_view_load_uri(view->webview, o.url.c_str());
  if (o.visible) gtk_widget_show_all(view->window);
  std::string label = o.label;
  views_[label] = std::move(view);
  if (o.theme) (void)set_window_theme(label, o.theme);
  return ok_status();
}

Status GtkShell::start_script(const std::string& label, const std::string& script, bool isolated) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  if (!it->second->committed)
    it->second->deferred_scripts.emplace_back(script, isolated);
  else
    run_script_in(it->second->webview, script, isolated);
  return ok_status();
}

Status GtkShell::load_url(const std::string& label, const std::string& url) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  it->second->committed = false;
  it->second->awaited_uri = url;
  webkit_web_view_load_uri(it->second->webview, url.c_str());
  return ok_status();
}

Status GtkShell::step_history(const std::string& label, int step) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  WebKitWebView* webview = it->second->webview;
  // Without history there is no load: the wait then reads the document that is there.
  if (step < 0 && !webkit_web_view_can_go_back(webview)) return ok_status();
  if (step > 0 && !webkit_web_view_can_go_forward(webview)) return ok_status();
  it->second->committed = false;
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(webview);
  WebKitBackForwardListItem* target = step < 0   ? webkit_back_forward_list_get_back_item(history)
                                      : step > 0 ? webkit_back_forward_list_get_forward_item(history)
                                                 : nullptr;
  it->second->awaited_uri = target ? webkit_back_forward_list_item_get_uri(target) : "";
  if (step < 0)
    webkit_web_view_go_back(webview);
  else if (step > 0)
    webkit_web_view_go_forward(webview);
  else
    webkit_web_view_reload(webview);
  return ok_status();
}

Result<std::string> GtkShell::window_url(const std::string& label) const {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  const char* uri = webkit_web_view_get_uri(it->second->webview);
  return std::string(uri ? uri : "");
}

Status GtkShell::set_window_size(const std::string& label, double width, double height) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  if (width < 1 || height < 1) return fail("the size must be positive");
  // X11 carries sizes and positions as 16-bit numbers; anything beyond would wrap (or, past an int, be
  // undefined to convert).
  if (width > max_coordinate || height > max_coordinate) return fail("the size is too large");
  gtk_window_resize(GTK_WINDOW(it->second->window), static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  return ok_status();
}

Status GtkShell::set_window_position(const std::string& label, double x, double y) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  if (std::abs(x) > max_coordinate || std::abs(y) > max_coordinate) return fail("the position is off every screen");
  gtk_window_move(GTK_WINDOW(it->second->window), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  return ok_status();
}

Status GtkShell::set_window_visible(const std::string& label, bool visible) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  if (visible)
    gtk_widget_show_all(it->second->window);
  else
    gtk_widget_hide(it->second->window);
  return ok_status();
}

// The window carries its theme as a style class ("theme-light"/"theme-dark"); none follows the system.
Status GtkShell::set_window_theme(const std::string& label, const std::optional<std::string>& theme) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  GtkStyleContext* style = gtk_widget_get_style_context(it->second->window);
  gtk_style_context_remove_class(style, "theme-light");
  gtk_style_context_remove_class(style, "theme-dark");
  if (theme) gtk_style_context_add_class(style, ("theme-" + *theme).c_str());
  return ok_status();
}

Result<ContentOrigin> GtkShell::content_origin(const std::string& label) const {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("window '" + label + "' not found");
  GtkWidget* content = GTK_WIDGET(it->second->webview);
  GdkWindow* gdk = gtk_widget_get_window(content);
  if (!gdk || !gtk_widget_get_realized(content)) return fail("window '" + label + "' is not shown");
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  // The web view may not own its GDK window: add its offset inside the one it draws in.
  GtkAllocation at;
  gtk_widget_get_allocation(content, &at);
  if (!gtk_widget_get_has_window(content)) {
    x += at.x;
    y += at.y;
  }
  return ContentOrigin{x, y, gtk_widget_get_scale_factor(content)};
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, view] : views_) labels.push_back(label);
  return labels;
}

void GtkShell::close_window(const std::string& label) {
  auto it = views_.find(label);
  if (it == views_.end()) return;
  gtk_widget_destroy(it->second->window);  // on_view_destroyed removes the entry
}

void GtkShell::emit_drag(const char* kind, const std::vector<std::string>* paths, int x, int y) {
  json payload = json::object();
  if (paths) payload["paths"] = *paths;
  if (std::string_view(kind) != "drag-leave") payload["position"] = {{"x", x}, {"y", y}};
  emit(kind, payload);
}

void GtkShell::on_view_destroyed(View* view) {
  if (view->leave_source) g_source_remove(view->leave_source);
  if (view->settle_source) g_source_remove(view->settle_source);
  bool was_main = view->kind == ViewKind::main;
  views_.erase(view->label);
  if (was_main && running_) quit();
}

void GtkShell::on_message(View* view, const std::string& text) {
  if (!handler_) return;
  // The origin is read when the message arrives; a message racing a navigation counts as the new page's.
  const char* uri = webkit_web_view_get_uri(view->webview);
  Message message{view->label, view->kind, origin_of(uri ? uri : ""), text};
  std::string label = view->label;
  handler_(message, [this, label](std::string id, Result<json> value) {
    // The reply's script is written where the command finished, so a large answer (a file's text) does
    // not hold the main loop while it is encoded.
    auto script = std::make_shared<std::string>(
        "window.__orvelleBridge && window.__orvelleBridge.reply(" + to_script_literal(id) + ", " +
        (value ? "true, " + to_script_literal(*value) : "false, " + to_script_literal(value.error())) + "); undefined");
    post([this, label, script] { reply_to(label, *script); });
  });
}

void GtkShell::reply_to(const std::string& label, const std::string& script) {
  auto it = views_.find(label);
  if (it == views_.end()) return;  // the view closed while the command ran
  webkit_web_view_evaluate_javascript(it->second->webview, script.data(), static_cast<gssize>(script.size()), ipc_world,
                                      nullptr, nullptr, nullptr, nullptr);
}

struct ScriptCall {
  std::function<void(Result<json>)> done;
};

void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::string message = error ? error->message : "script failed";
    if (error) g_error_free(error);
    call->done(fail(message));
    return;
  }
  json out = nullptr;
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) out = json::parse(text, nullptr, false);
    g_free(text);
    if (out.is_discarded()) out = nullptr;
  }
  g_object_unref(value);
  call->done(std::move(out));
}

void GtkShell::run_script(const std::string& label, const std::string& script, std::function<void(Result<json>)> done) {
  auto it = views_.find(label);
  if (it == views_.end()) {
    done(fail("window '" + label + "' not found"));
    return;
  }
  webkit_web_view_evaluate_javascript(it->second->webview, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_script_finished, new ScriptCall{std::move(done)});
}

void GtkShell::emit(const std::string& event, const json& payload) {
  std::string script = "window.__orvelleBridge && window.__orvelleBridge.emit(" + to_script_literal(event) + ", " +
                       to_script_literal(payload) + "); undefined";
  for (auto& [label, view] : views_) {
    const char* uri = webkit_web_view_get_uri(view->webview);
    if (view->kind != ViewKind::main || origin_of(uri ? uri : "") != app::app_origin) continue;
    webkit_web_view_evaluate_javascript(view->webview, script.c_str(), -1, ipc_world, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

void GtkShell::post(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, on_idle_call, new std::function<void()>(std::move(fn)), nullptr);
}

int GtkShell::run() {
  running_ = true;
  gtk_main();
  running_ = false;
  return 0;
}

void GtkShell::quit() {
  if (gtk_main_level() > 0) gtk_main_quit();
  running_ = false;
}

bool GtkShell::run_until(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wake at least every 10 ms so the deadline is honoured even when nothing happens.
    bool fired = false;
    guint tick = g_timeout_add(
        10,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(tick);
  }
  return true;
}

Status GtkShell::set_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return fail("no clipboard");
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  return ok_status();
}

Status GtkShell::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "cannot open";
    if (error) g_error_free(error);
    return fail(message);
  }
  return ok_status();
}

GtkWindow* main_window_of(const std::map<std::string, std::unique_ptr<View>>& views) {
  auto it = views.find(std::string(app::main_window_label));
  return it == views.end() ? nullptr : GTK_WINDOW(it->second->window);
}

std::optional<std::vector<std::string>> GtkShell::pick_files(const FileDialogOptions& o, bool save) {
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  // An untitled dialog would be a nameless window: say what it is for.
  const char* fallback_title = save ? "Save File" : (o.directory ? "Select Folder" : "Open File");
  const std::string title = o.title.empty() ? fallback_title : o.title;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), main_window_of(views_), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple && !save);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (o.default_path) {
    std::filesystem::path p(*o.default_path);
    if (save && p.has_filename()) {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    }
  }
  // A folder dialog opened on "Recent" can select nothing: start it in the home folder instead.
  if (o.directory && !save && !o.default_path) gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  for (const auto& f : o.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  std::optional<std::vector<std::string>> picked;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    picked.emplace();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      std::string path = static_cast<char*>(f->data);
      g_free(f->data);
      if (is_valid_utf8(path)) picked->push_back(std::move(path));
      else log::warn(target, "Left out a picked file whose name is not UTF-8");
    }
    g_slist_free(files);
  }
  g_object_unref(dialog);
  return picked;
}

bool GtkShell::show_message(MessageKind kind, const std::string& title, const std::string& message,
                            const std::string& ok_label, const std::string& cancel_label) {
  GtkWidget* dialog = gtk_message_dialog_new(main_window_of(views_), GTK_DIALOG_MODAL,
                                             kind == MessageKind::message ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (kind != MessageKind::message) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return accepted;
}

std::vector<CaptureTarget> GtkShell::capturable_windows() const {
  std::vector<CaptureTarget> out;
  for (const auto& [label, view] : views_) {
    if (!gtk_widget_get_mapped(view->window)) continue;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(view->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(view->window), &width, &height);
    const char* title = gtk_window_get_title(GTK_WINDOW(view->window));
    double scale = gtk_widget_get_scale_factor(view->window);
    out.push_back({label, title ? title : label, x, y, width, height, scale});
  }
  return out;
}

Result<std::string> GtkShell::capture_window(const std::string& label) {
  auto it = views_.find(label);
  if (it == views_.end()) return fail("no window " + label);
  return capture_gtk_window(it->second->window);
}

// GLib, GTK and WebKit messages go to the same log, under their log domain as the target.
GLogWriterOutput forward_glib_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  std::string domain = "glib";
  std::string message;
  for (gsize i = 0; i < n_fields; ++i) {
    std::string_view key = fields[i].key;
    if (fields[i].length >= 0 && key != "MESSAGE" && key != "GLIB_DOMAIN") continue;
    const char* value = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = value ? value : "";
    if (key == "GLIB_DOMAIN" && value) domain = value;
  }
  log::Level l = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? log::Level::error
                 : (level & G_LOG_LEVEL_WARNING)                       ? log::Level::warn
                 : (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))  ? log::Level::info
                                                                       : log::Level::debug;
  log::write(l, domain, message);
  return G_LOG_WRITER_HANDLED;
}

// The session drives the main window's view, which was made controllable for it.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->main_webview();
}

}  // namespace

Result<std::unique_ptr<Shell>> create_shell(const ShellOptions& options) {
  static bool routed = false;
  if (!routed) g_log_set_writer_func(forward_glib_log, nullptr, nullptr);
  routed = true;
  // Browser views are windows laid over the main window, and only X11 lets a program place its own
  // windows: a Wayland session runs the app through XWayland when it has it.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display (is DISPLAY set?)");
  return std::unique_ptr<Shell>(std::make_unique<GtkShell>(options));
}

}  // namespace orvelle::shell
