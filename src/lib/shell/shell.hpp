#pragma once
// The platform layer's contract: windows with one web view each, addressed by label; scripts run in a
// view; events pushed to app pages; work posted to the main thread; a few desktop services. One backend
// per platform implements it (gtk/ here); nothing outside the backend includes a toolkit header.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace orvelle::shell {

using json = nlohmann::ordered_json;

// What a view is to the permission set: the main window's own UI, or a browser view showing the web.
enum class ViewKind { main, browser };

struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;  // absolute URL; app pages use the app origin
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  ViewKind kind = ViewKind::browser;
  bool visible = true;
  bool file_drop = false;
  std::optional<std::string> parent_label;  // an owned window of this one, when it exists
  std::optional<std::string> theme;         // "light" or "dark"; none follows the system
};

// A message that arrived from a page's invoke function, with the sender as the shell knows it.
struct Message {
  std::string view_label;
  ViewKind kind;
  std::string origin;  // the view's current top-level origin, e.g. "orvelle://localhost"
  std::string text;    // the raw message, not yet parsed
};

using ReplyFn = std::function<void(std::string id, Result<json> value)>;
using MessageHandler = std::function<void(const Message&, ReplyFn)>;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

enum class MessageKind { message, ask, confirm };

// A window or monitor that can be captured; its rectangle in screen pixels.
struct CaptureTarget {
  std::string id;    // a window's label, or a monitor's index as text
  std::string name;  // a window's title, or a monitor's model
  int x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
};

// Where a window's web content starts on the screen, in logical pixels, with the window's scale factor
// (physical pixels = logical x scale). It is the content's own origin: any title bar lies above it.
struct ContentOrigin {
  int x = 0;
  int y = 0;
  int scale = 1;
};

// Sent to the app pages whenever the main window moves or changes size, with its content origin and
// size: {"x", "y", "width", "height", "scale"}. Browser views laid over the page follow it.
inline constexpr const char* main_window_moved_event = "main-window-moved";

class Shell {
 public:
  virtual ~Shell() = default;

  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual void close_window(const std::string& label) = 0;

  // Runs `script` in the view's page; `done` receives the script's value as JSON (null when the value is
  // not serialisable). Main thread only.
  virtual void run_script(const std::string& label, const std::string& script,
                          std::function<void(Result<json>)> done) = 0;
  // Runs `script` without waiting for its value; it starts in the view's current document. With
  // `isolated` it runs in the bridge's own script world, out of the page's reach.
  virtual Status start_script(const std::string& label, const std::string& script, bool isolated) = 0;
  // Loads `url` in the view, or steps its history (-1 back, +1 forward, 0 reload). Scripts started after
  // this run in the document that the load brings, not in the one it replaces.
  virtual Status load_url(const std::string& label, const std::string& url) = 0;
  virtual Status step_history(const std::string& label, int step) = 0;
  // The view's live URL.
  virtual Result<std::string> window_url(const std::string& label) const = 0;
  virtual Status set_window_size(const std::string& label, double width, double height) = 0;
  virtual Status set_window_position(const std::string& label, double x, double y) = 0;
  virtual Status set_window_visible(const std::string& label, bool visible) = 0;
  virtual Status set_window_theme(const std::string& label, const std::optional<std::string>& theme) = 0;
  virtual Result<ContentOrigin> content_origin(const std::string& label) const = 0;
  // Pushes an event to every view that shows an app page.
  virtual void emit(const std::string& event, const json& payload) = 0;
  // Runs `fn` on the main thread; safe from any thread.
  virtual void post(std::function<void()> fn) = 0;

  virtual void set_message_handler(MessageHandler handler) = 0;

  // The event loop: runs until quit(). run_until() serves tests: it spins until `done` or the timeout.
  virtual int run() = 0;
  virtual void quit() = 0;
  virtual bool run_until(const std::function<bool()>& done, int timeout_ms) = 0;

  // Desktop services used by the facilities. Main thread only.
  virtual Status set_clipboard_text(const std::string& text) = 0;
  virtual Status open_uri(const std::string& uri) = 0;
  virtual std::optional<std::vector<std::string>> pick_files(const FileDialogOptions& options, bool save) = 0;
  virtual bool show_message(MessageKind kind, const std::string& title, const std::string& message,
                            const std::string& ok_label, const std::string& cancel_label) = 0;

  // Screen capture: the app's own windows and the monitors, each picture as PNG bytes. Main thread only.
  virtual std::vector<CaptureTarget> capturable_windows() const = 0;
  virtual std::vector<CaptureTarget> monitors() const = 0;
  virtual Result<std::string> capture_window(const std::string& label) = 0;
  virtual Result<std::string> capture_monitor(int index) = 0;
};

struct ShellOptions {
  std::string data_dir;  // web storage of the app pages lives below it
  bool automation = false;
};

// A later start of the program while this one runs: its arguments (program path first) and working
// directory, as the bytes the system gave them.
struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

// Holds this process's claim to be the user's one running instance until it is destroyed. Later
// starts are delivered to the handler on the main thread while the event loop runs; those that arrive
// before a handler is set wait for it.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  virtual void set_handler(std::function<void(const SecondLaunch&)> handler) = 0;
};

// What the single-instance check found.
struct InstanceCheck {
  enum class Outcome {
    primary,          // this process is the instance; `claim` holds it
    handed_over,      // another instance runs and now has this start's arguments: exit 0
    already_running,  // another instance runs and could not be reached (no session bus): exit 1
  };
  Outcome outcome = Outcome::primary;
  std::unique_ptr<InstanceClaim> claim;
};

// Finds out whether the program already runs for this user, before anything per-user is opened. The
// check uses the session bus under the application identifier; without a bus, a lock on `data_dir`
// stands in (made when absent, only by the process that becomes the instance). The instance always
// holds that lock too, so two processes never share the store, whatever bus each of them sees.
Result<InstanceCheck> check_single_instance(const std::vector<std::string>& args, const std::string& data_dir);

// The platform backend. Initialises the toolkit; fails when there is no display.
Result<std::unique_ptr<Shell>> create_shell(const ShellOptions& options);

}  // namespace orvelle::shell
