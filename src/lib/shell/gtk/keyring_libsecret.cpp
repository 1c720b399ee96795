// The keyring through libsecret. Whether a Secret Service runs is asked of the session bus first, so a
// session without one (no bus, or no service owning or able to start "org.freedesktop.secrets") is told
// apart from a keyring that answers with an error.
#include <libsecret/secret.h>

#include <memory>

#include "lib/app_info.hpp"
#include "lib/shell/keyring.hpp"

namespace orvelle::shell {
namespace {

constexpr const char* secrets_bus_name = "org.freedesktop.secrets";

const SecretSchema* schema() {
  static const std::string name = std::string(app::identifier) + ".Secret";
  static const SecretSchema s = {name.c_str(),
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// True when `names` (a GVariant "(as)") holds the Secret Service's bus name.
bool lists_service(GVariant* names) {
  if (!names) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  bool found = false;
  const char* n = nullptr;
  while (g_variant_iter_loop(iter, "&s", &n))
    if (g_strcmp0(n, secrets_bus_name) == 0) found = true;
  g_variant_iter_free(iter);
  return found;
}

// Empty when a Secret Service runs or can be started on the session bus; else why not.
std::string why_unavailable() {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!bus) return std::string("no session bus: ") + (error ? error->message : "unknown");
  bool present = false;
  for (const char* method : {"ListNames", "ListActivatableNames"}) {
    GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    present = present || lists_service(names);
    if (names) g_variant_unref(names);
  }
  g_object_unref(bus);
  return present ? std::string() : std::string("no Secret Service on the session bus");
}

}  // namespace

Result<KeyringRead> keyring_read(std::string_view name) {
  KeyringRead read;
  read.reason = why_unavailable();
  if (!read.reason.empty()) {
    read.outcome = KeyringRead::Outcome::unavailable;
    return read;
  }
  GError* raw = nullptr;
  const std::string item(name);
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "name", item.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return fail(std::string("the keyring did not give the secret key: ") + error->message);
  if (!secret) {
    // A locked item is not given (an unlock prompt dismissed or impossible) and looks absent: look for
    // it without unlocking, so a locked keyring is never taken for an empty one.
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &raw, "name", item.c_str(),
                                               nullptr);
    error.reset(raw);
    bool exists = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (error) return fail(std::string("the keyring did not give the secret key: ") + error->message);
    if (exists) return fail("the keyring is locked");
    return read;
  }
  read.outcome = KeyringRead::Outcome::found;
  read.secret = secret;
  secret_password_free(secret);
  return read;
}

Status keyring_write(std::string_view name, std::string_view label, std::string_view secret) {
  GError* raw = nullptr;
  const std::string item(name), text(label), value(secret);
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, text.c_str(), value.c_str(),
                                               nullptr, &raw, "name", item.c_str(), nullptr);
  ErrorPtr error(raw);
  if (!stored) return fail(std::string("the keyring did not store the secret key: ") +
                           (error ? error->message : "unknown"));
  return ok_status();
}

}  // namespace orvelle::shell
