#pragma once
// Everything a command or facility may reach: directories, the runtime, the two call tables, the shared
// state and, in the windowed application, the shell.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "lib/command/dispatcher.hpp"
#include "lib/facilities/sql/sql_stores.hpp"
#include "lib/opened_files.hpp"
#include "lib/runtime.hpp"
#include "lib/shell/shell.hpp"

namespace orvelle {

// Where updates come from and go: the feed and its signing key are build settings, which an automation
// run may point at a local feed with a test key.
struct UpdateSettings {
  std::string feed_url;               // empty: this build has no update feed
  std::string public_key;             // base64 of the minisign public-key file's text
  bool allow_loopback_http = false;   // automation runs: plain HTTP to 127.0.0.1 / localhost
  std::filesystem::path install_prefix;  // tests only; else found from the running program
};

struct HostConfig {
  std::filesystem::path data_dir;
  std::filesystem::path log_dir;
  std::filesystem::path downloads_dir;
  std::string service_domain;
  std::vector<std::string> deep_links;  // orvelle:// links the program was started with
  UpdateSettings update;
  // Page-load waits poll this many times, 100 ms apart (30 s); tests lower it.
  std::uint32_t navigation_wait_polls = 300;
};

class Host {
 public:
  explicit Host(HostConfig config);
  ~Host();

  const HostConfig& config() const { return config_; }
  Runtime& runtime() { return runtime_; }
  command::Dispatcher& commands() { return commands_; }
  command::Dispatcher& facilities() { return facilities_; }
  OpenedFiles& opened_files() { return opened_files_; }
  HostConfig& mutable_config() { return config_; }
  facilities::sql::SqlStores& sql() { return sql_; }

  // The shell, when there is one (none in the headless command tool).
  shell::Shell* shell() const { return shell_; }
  void attach_shell(shell::Shell* shell) { shell_ = shell; }

  // State a module above the host keeps for the host's lifetime (the browser views it made, say): one
  // default-constructed T per host, made on first use. The host knows nothing of its contents.
  template <class T>
  T& module_state() {
    std::lock_guard lock(module_states_mutex_);
    auto& slot = module_states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  HostConfig config_;
  Runtime runtime_;
  command::Dispatcher commands_;
  command::Dispatcher facilities_;
  OpenedFiles opened_files_;
  facilities::sql::SqlStores sql_;
  shell::Shell* shell_ = nullptr;
  std::mutex module_states_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> module_states_;
};

// The answer of an operation that acts on windows when the host has no shell (the headless tool).
inline constexpr std::string_view needs_window = "this operation needs a window";

}  // namespace orvelle
