#pragma once
// Where the table commands' file and engine work runs. A file or query can crash the engine or run away
// with it (a deeply nested value, a runaway query), so the work runs in a worker process, the
// orvelle-engine program: a crash there fails only the commands it was running, and the next command
// starts a new worker. The worker lives as long as the app otherwise, so what it learns about files (the
// record index) carries over from one command to the next.
#include <string>

#include <asio.hpp>

#include "commands/table/table_common.hpp"
#include "lib/host.hpp"

namespace orvelle::commands::table {

// Runs the work of command `name` (see run_table_job) and answers its result or error text. A worker
// that ends during the work, or a call whose caller has gone (the awaiting coroutine is cancelled),
// answers "Task execution error: " and why. With isolation turned off the work runs on the host's own
// blocking pool instead (benchmarks compare the two).
asio::awaitable<Result<json>> run_engine_work(Host& host, std::string_view name, json args);
void set_engine_isolation(Host& host, bool isolated);

// Starts the worker now unless it runs (or the work runs in this process), so the first command finds it
// ready; and whether command `name` runs its work there.
void start_engine_worker(Host& host);
bool runs_in_engine_worker(std::string_view name);

// The worker's process id, 0 when none runs; stop_engine_worker ends it (the next command starts
// another). For tests and diagnostics.
long engine_worker_id(Host& host);
void stop_engine_worker(Host& host);

// Where the worker program is: beside this program, in an installation's lib/orvelle, or where the build
// put it.
std::filesystem::path engine_worker_program();

}  // namespace orvelle::commands::table
