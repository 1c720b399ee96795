#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_setup.hpp"
#include "lib/app_info.hpp"
#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"
#include "lib/shell/ipc.hpp"
#include "lib/startup_files.hpp"

namespace orvelle {
namespace {

constexpr std::string_view automation_flag = "--automation";

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool automation = false;
  for (const auto& a : args) automation = automation || a == automation_flag;
  // WebKit opens a remote inspector on this variable in any program; only automation runs may have it.
  if (!automation) ::unsetenv("WEBKIT_INSPECTOR_SERVER");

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

  // Set-up: files handed over on the command line go to the registry and are announced once.
  auto files = collect_startup_files(args);
  if (!files.empty()) {
    h.opened_files().replace(files);
    (*shell)->emit("file-opened", command::json(files));
  }

  int code = (*shell)->run();
  h.attach_shell(nullptr);
  return code;
}

}  // namespace orvelle
