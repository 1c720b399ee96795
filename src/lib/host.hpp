#pragma once
// Everything a command or facility may reach: directories, the runtime, the two call tables, the shared
// state and, in the windowed application, the shell.
#include <filesystem>
#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "commands/webview/eval_results.hpp"
#include "commands/webview/registry.hpp"
#include "engine/limits.hpp"
#include "facilities/sql/sql_stores.hpp"
#include "opened_files.hpp"
#include "runtime.hpp"
#include "shell/shell.hpp"

namespace orvelle {

struct HostConfig {
  std::filesystem::path data_dir;
  std::filesystem::path log_dir;
  std::filesystem::path downloads_dir;
  std::string service_domain;
  std::vector<std::string> deep_links;  // orvelle:// links the program was started with
  // Page-load waits poll this many times, 100 ms apart (30 s); tests lower it.
  std::uint32_t navigation_wait_polls = 300;
  // What each engine database may take: memory, spill space and threads (applied when the host is built).
  engine::Limits engine_limits = engine::default_limits();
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
  commands::webview::EvalResults& eval_results() { return eval_results_; }
  commands::webview::Registry& webviews() { return webviews_; }
  HostConfig& mutable_config() { return config_; }
  facilities::sql::SqlStores& sql() { return sql_; }

  // The shell, when there is one (none in the headless command tool).
  shell::Shell* shell() const { return shell_; }
  void attach_shell(shell::Shell* shell) { shell_ = shell; }

 private:
  HostConfig config_;
  Runtime runtime_;
  command::Dispatcher commands_;
  command::Dispatcher facilities_;
  OpenedFiles opened_files_;
  commands::webview::EvalResults eval_results_;
  commands::webview::Registry webviews_;
  facilities::sql::SqlStores sql_;
  shell::Shell* shell_ = nullptr;
};

// The 28 commands, dispatched by exact name.
void register_commands(Host& host);
// The shell facilities the UI may call besides commands, in their initialisation order.
void register_facilities(Host& host);

}  // namespace orvelle
