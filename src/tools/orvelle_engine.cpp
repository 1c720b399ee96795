// orvelle-engine: the worker process that runs the table commands' file and engine work for the app (and
// orvelle-cmd). It is started by the app with one end of a private stream, never by hand:
//   orvelle-engine HANDLE
// A crash here ends only this process; the app answers the commands it was running with an error and
// starts a new worker for the next command.
#include <cstdio>
#include <memory>
#include <thread>

#include "commands/table/table_jobs.hpp"
#include "engine/cancel.hpp"
#include "engine/duckdb.hpp"
#include "engine/library.hpp"
#include "lib/worker/server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "orvelle-engine is started by Orvelle, not by hand\n");
    return 2;
  }
  auto stream = orvelle::worker::inherited_stream(argv[1]);
  if (!stream) {
    std::fprintf(stderr, "orvelle-engine: %s\n", stream.error().c_str());
    return 2;
  }
  // The engine's library loads, and the database for page reads opens, while the first request is on
  // its way (its work waits for them).
  std::thread([] {
    if (orvelle::engine::load_library()) (void)orvelle::engine::Database::reader();
  }).detach();
  using orvelle::worker::json;
  auto run = [](const std::string& op, const json& args, orvelle::worker::Cancellation& cancel) {
    // A cancelled request's queries are interrupted, and it may open no new connection.
    auto token = std::make_shared<orvelle::engine::CancelToken>();
    cancel.on_cancel([token] { token->cancel(); });
    orvelle::engine::CancelScope scope(token);
    return orvelle::commands::table::run_table_job(op, args);
  };
  // As many requests at once as the app's own blocking pool would have run.
  orvelle::worker::serve(**stream, run, 8);
}
