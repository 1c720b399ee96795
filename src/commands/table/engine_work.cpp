/*
 * Routes a table command's work to a worker process through a worker::Client or, with isolation
 * off, to the host's blocking pool. The EngineWorker in the host's module state holds both the
 * switch and the client, and the functions that take a Host find it there. The client is built by
 * the first get(), even when that call only asks for the id or stops the worker.
 */
#include "commands/table/engine_work.hpp"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "commands/table/table_jobs.hpp"
#include "engine/limits.hpp"
#include "lib/worker/client.hpp"

namespace orvelle::commands::table {
namespace {

constexpr const char* program_name = "orvelle-engine";

// The host's one engine worker, made on first use.
struct EngineWorker {
  std::atomic<bool> isolated{true};
  std::once_flag once;
  std::unique_ptr<worker::Client> client;

  worker::Client& get() {
    std::call_once(once, [this] {
      client = std::make_unique<worker::Client>(worker::ClientOptions{engine_worker_program(), {}, "the table engine", "Task execution error: "});
    });
    return *client;
  }
};

}  // namespace

std::filesystem::path engine_worker_program() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    std::filesystem::path dir = std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
    // For /opt/x/bin/app this tries /opt/x/bin/orvelle-engine, then
    // /opt/x/lib/orvelle/orvelle-engine. The error_code overload turns a failed check into "not
    // there" instead of an exception.
    for (const auto& candidate : {dir / program_name, dir.parent_path() / "lib" / "orvelle" / program_name}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return ORVELLE_ENGINE_WORKER;
}

asio::awaitable<Result<json>> run_engine_work(Host& host, std::string_view name, json args) {
  if (!host.module_state<EngineWorker>().isolated) {
    // args is captured by reference, which holds because this coroutine's frame owns it and stays
    // suspended until the job is done; name is only a view, so it is copied.
    auto job = [&, op = std::string(name)] { return run_table_job(op, args); };
    co_return co_await host.runtime().run_blocking(std::move(job));
  }
  auto limits = engine::current_limits();
  // The worker is another process and cannot see this one's limits, so the current values travel
  // with each call.
  args["engineLimits"] = {{"memoryBytes", limits.memory_bytes}, {"spillBytes", limits.spill_bytes}, {"threads", limits.threads}};
  auto& client = host.module_state<EngineWorker>().get();
  std::string op(name);
  auto result = co_await client.call(std::move(op), std::move(args));
  co_return result;
}

void start_engine_worker(Host& host) {
  auto& worker = host.module_state<EngineWorker>();
  if (worker.isolated) worker.get().start_worker();
}

bool runs_in_engine_worker(std::string_view name) {
  for (std::string_view n : {"get_file_metadata", "get_table_data", "execute_sql", "split_table", "save_table", "join_files",
                             "convert_file_to_utf8", "convert_json_to_jsonl"})
    if (n == name) return true;
  return false;
}

void set_engine_isolation(Host& host, bool isolated) { host.module_state<EngineWorker>().isolated = isolated; }

long engine_worker_id(Host& host) { return host.module_state<EngineWorker>().get().worker_id(); }

void stop_engine_worker(Host& host) { host.module_state<EngineWorker>().get().stop_worker(); }

}  // namespace orvelle::commands::table
