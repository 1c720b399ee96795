#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_setup.hpp"
#include "lib/app_info.hpp"
#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"
#include "lib/second_launch.hpp"
#include "lib/shell/ipc.hpp"
#include "lib/shell/paths.hpp"
#include "lib/startup_files.hpp"

namespace orvelle {
namespace {

constexpr std::string_view automation_flag = "--automation";

void print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool automation = false;
  for (const auto& a : args) automation = automation || a == automation_flag;
  // WebKit opens a remote inspector on this variable in any program; only automation runs may have it.
  if (!automation) ::unsetenv("WEBKIT_INSPECTOR_SERVER");

  // One instance per user, decided before the log, the store or a window is opened: a later start
  // touches no per-user file.
  auto data_dir = shell::app_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "failed to build the application: %s\n", data_dir.error().c_str());
    return 1;
  }
  auto instance = shell::check_single_instance(std::vector<std::string>(argv, argv + argc), data_dir->string());
  if (!instance) {
    std::fprintf(stderr, "failed to build the application: %s\n", instance.error().c_str());
    return 1;
  }
  if (instance->outcome == shell::InstanceCheck::Outcome::handed_over) return 0;
  if (instance->outcome == shell::InstanceCheck::Outcome::already_running) {
    std::fprintf(stdout, "%s is already running\n", std::string(app::product_name).c_str());
    return 1;
  }

  auto host = make_host(args);
  if (!host) {
    std::fprintf(stderr, "failed to build the application: %s\n", host.error().c_str());
    return 1;
  }
  Host& h = **host;
  if (auto endpoints = facilities::automation_endpoints_arg(args)) facilities::register_automation(h, *endpoints);
  auto shell = shell::create_shell({h.config().data_dir.string(), automation});
  if (!shell) {
    std::fprintf(stderr, "failed to build the application: %s\n", shell.error().c_str());
    return 1;
  }
  h.attach_shell(shell->get());
  (*shell)->set_message_handler([&h](const shell::Message& message, shell::ReplyFn reply) {
    shell::route_message(h.commands(), h.facilities(), message, reply);
  });

  shell::WindowOptions main;
  main.label = std::string(app::main_window_label);
  main.title = std::string(app::product_name);
  main.url = std::string(app::app_origin) + "/tables";  // the home route: the page renders once
  main.width = 1280;
  main.height = 800;
  main.min_width = 600;
  main.min_height = 400;
  main.kind = shell::ViewKind::main;
  main.file_drop = true;
  if (auto status = (*shell)->create_window(main); !status) {
    std::fprintf(stderr, "failed to build the application: %s\n", status.error().c_str());
    return 1;
  }

  start_engine_worker_after(h, std::chrono::seconds(2));

  // Set-up: files handed over on the command line go to the registry and are announced once.
  auto files = collect_startup_files(args);
  if (!files.empty()) {
    h.opened_files().replace(files);
    (*shell)->emit("file-opened", command::json(files));
  }

  // Later starts, on the main thread while the loop runs.
  shell::Shell* s = shell->get();
  instance->claim->set_handler([&h, s](const shell::SecondLaunch& launch) {
    SecondLaunchIo io{[&h, s](const std::string& event, const command::json& payload) {
                        if (event == "file-opened" && payload.is_array() &&
                            h.opened_files().keep_until_looked(payload.get<std::vector<std::string>>()))
                          return;
                        s->emit(event, payload);
                      },
                      print_line};
    handle_second_launch(launch.args, launch.cwd, h.mutable_config().deep_links, io);
  });

  int code = (*shell)->run();
  instance->claim->set_handler(nullptr);
  // The commands' threads stop before the shell goes: a command still running (a navigation wait) would
  // otherwise answer through a shell that no longer exists.
  h.runtime().shutdown();
  h.attach_shell(nullptr);
  return code;
}

}  // namespace orvelle
