#pragma once
// Start-up shared by the application and the headless command tool: directories, logging, the host.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lib/host.hpp"

namespace orvelle {

// Resolves the per-user directories, opens the log file and builds a host with every facility and
// command registered.
Result<std::unique_ptr<Host>> make_host(const std::vector<std::string>& args_after_program);

// Starts the table engine's worker after `delay` unless a table command has started it by then: the
// application's window has its own start first, and the first file a user opens finds the engine loaded.
void start_engine_worker_after(Host& host, std::chrono::milliseconds delay);

// Runs the table commands' engine work in this process instead of the engine worker (orvelle-cmd
// --in-process, to compare the two).
void run_engine_in_process(Host& host);

}  // namespace orvelle
