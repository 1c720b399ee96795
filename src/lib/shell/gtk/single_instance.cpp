// One running instance per user: a GApplication named after the application identifier owns that name
// on the session bus. A later start finds the name taken and activates the instance's "second-launch"
// action with its arguments and working directory (the freedesktop way, through GLib's org.gtk.Actions
// interface), then ends. Without a session bus, a lock on the data directory stands in.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/app_info.hpp"
#include "lib/shell/shell.hpp"

namespace orvelle::shell {
namespace {

constexpr const char* action_name = "second-launch";
constexpr const char* action_type = "(aayay)";

// "orvelle.studio.desk" -> "/orvelle/studio/desk", as GApplication exports itself.
std::string object_path() {
  std::string path = "/" + std::string(app::identifier);
  for (auto& c : path)
    if (c == '.') c = '/';
  return path;
}

// A lock on the data directory itself (no file is made in it), held while the descriptor is open. The
// descriptor is not inherited by the web processes, so the lock ends with this process.
class DirLock {
 public:
  ~DirLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Ok(true) when taken, Ok(false) when another process holds it.
  Result<bool> take(const std::string& dir, bool create) {
    if (create) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) return fail("cannot create the data directory '" + dir + "': " + ec.message());
    }
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT && !create) return true;  // no data directory: nobody runs
      return fail("cannot open the data directory '" + dir + "': " + std::strerror(errno));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) return false;
    return fail("cannot lock the data directory '" + dir + "': " + std::strerror(err));
  }

 private:
  int fd_ = -1;
};

class GioInstanceClaim final : public InstanceClaim {
 public:
  GioInstanceClaim(GApplication* app, std::unique_ptr<DirLock> lock) : app_(app), lock_(std::move(lock)) {
    if (!app_) return;
    GSimpleAction* action = g_simple_action_new(action_name, G_VARIANT_TYPE(action_type));
    g_signal_connect(action, "activate", G_CALLBACK(on_activate), this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
    g_object_unref(action);
  }
  ~GioInstanceClaim() override {
    if (app_) {
      g_action_map_remove_action(G_ACTION_MAP(app_), action_name);
      g_object_unref(app_);
    }
  }

  void set_handler(std::function<void(const SecondLaunch&)> handler) override {
    handler_ = std::move(handler);
    auto waiting = std::move(waiting_);
    for (const auto& launch : waiting) handler_(launch);
  }

 private:
  static void on_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<GioInstanceClaim*>(data);
    SecondLaunch launch;
    GVariant* args = g_variant_get_child_value(parameter, 0);
    gsize n = 0;
    const gchar** items = g_variant_get_bytestring_array(args, &n);
    for (gsize i = 0; i < n; ++i) launch.args.emplace_back(items[i]);
    g_free(items);
    g_variant_unref(args);
    GVariant* cwd = g_variant_get_child_value(parameter, 1);
    launch.cwd = g_variant_get_bytestring(cwd);
    g_variant_unref(cwd);
    if (self->handler_)
      self->handler_(launch);
    else
      self->waiting_.push_back(std::move(launch));
  }

  GApplication* app_;
  std::unique_ptr<DirLock> lock_;
  std::function<void(const SecondLaunch&)> handler_;
  std::vector<SecondLaunch> waiting_;
};

// Hands this start to the instance that owns the name and waits until it has taken it.
Status hand_over(GDBusConnection* bus, const std::vector<std::string>& args) {
  std::vector<const char*> items;
  for (const auto& a : args) items.push_back(a.c_str());
  gchar* cwd = g_get_current_dir();
  GVariant* launch = g_variant_new("(@aay^ay)", g_variant_new_bytestring_array(items.data(), static_cast<gssize>(items.size())), cwd);
  g_free(cwd);
  GVariantBuilder parameter;
  g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&parameter, "v", launch);
  GError* error = nullptr;
  std::string app_id(app::identifier);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, app_id.c_str(), object_path().c_str(), "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", action_name, &parameter, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::string message = error ? error->message : "no answer";
    if (error) g_error_free(error);
    return fail("the running instance did not take the arguments: " + message);
  }
  g_variant_unref(reply);
  return ok_status();
}

}  // namespace

Result<InstanceCheck> check_single_instance(const std::vector<std::string>& args, const std::string& data_dir) {
  std::string app_id(app::identifier);
  GApplication* app = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    g_object_unref(app);
    return fail("cannot register the application: " + message);
  }
  InstanceCheck check;
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus && g_application_get_is_remote(app)) {
    auto status = hand_over(bus, args);
    g_object_unref(app);
    if (!status) return fail(status.error());
    check.outcome = InstanceCheck::Outcome::handed_over;
    return check;
  }
  // The instance on the bus, or the only candidate without one: it takes the directory lock as well.
  auto lock = std::make_unique<DirLock>();
  auto taken = lock->take(data_dir, true);
  if (!taken) {
    g_object_unref(app);
    return fail(taken.error());
  }
  if (!*taken) {
    g_object_unref(app);
    check.outcome = InstanceCheck::Outcome::already_running;
    return check;
  }
  // Without a bus the GApplication serves nothing; dropping it keeps the process free of it.
  if (!bus) {
    g_object_unref(app);
    app = nullptr;
  }
  check.claim = std::make_unique<GioInstanceClaim>(app, std::move(lock));
  return check;
}

}  // namespace orvelle::shell
