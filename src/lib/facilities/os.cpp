/*
 * Answers the UI's questions about the system, the locale, the app and its folders. Both register
 * functions wrap small value functions as synchronous operations that ignore their arguments. A
 * value is worked out on each call, so nothing is cached here.
 */
#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>

#include "lib/app_info.hpp"
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {
namespace {

// BCP-47 form of the user's locale ("de_DE.UTF-8" becomes "de-DE").
std::string user_locale() {
  // POSIX precedence: LC_ALL outranks LC_MESSAGES, which outranks LANG. An unset, empty, "C" or
  // "POSIX" value names no language, so the next variable is tried.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v || std::string_view(v) == "C" || std::string_view(v) == "POSIX") continue;
    std::string s(v);
    // Without '.' or '@' the search gives npos and the whole text stays.
    s = s.substr(0, s.find_first_of(".@"));
    for (auto& c : s)
      if (c == '_') c = '-';
    return s;
  }
  return "en-US";
}

}  // namespace

void register_os(Host& host) {
  auto add = [&](std::string op, std::function<command::json()> value) {
    // value is captured by copy, since the parameter is gone by the time the operation runs.
    host.facilities().add_sync("os:" + op, [value](const command::Args&, const command::Caller&) -> command::Reply {
      return value();
    });
  };
  add("platform", [] { return "linux"; });
  add("family", [] { return "unix"; });
  add("os_type", [] { return "linux"; });
  add("exe_extension", [] { return ""; });
  add("arch", [] {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
  });
  // The kernel's release, not the distribution's.
  add("version", [] {
    utsname u{};
    return ::uname(&u) == 0 ? std::string(u.release) : std::string("unknown");
  });
  add("locale", [] { return user_locale(); });
}

void register_app_paths(Host& host) {
  auto add = [&](std::string op, std::function<command::json()> value) {
    host.facilities().add_sync(op, [value](const command::Args&, const command::Caller&) -> command::Reply {
      return value();
    });
  };
  add("app:version", [] { return std::string(app::version); });
  add("app:name", [] { return std::string(app::product_name); });
  add("path:app_data_dir", [&host] { return host.config().data_dir.string(); });
  add("path:download_dir", [&host] { return host.config().downloads_dir.string(); });
}

}  // namespace orvelle::facilities
