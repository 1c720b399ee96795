#include "commands/database/store_commands.hpp"

#include "lib/app_info.hpp"
#include "commands/database/migrations.hpp"
#include "lib/log/logger.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::database {
namespace {

using command::Args;
using command::Caller;
using command::json;
using command::Reply;

// The host resolved the data directory at start-up; a host without one cannot run at all.
std::filesystem::path store_path(const Host& host) { return host.config().data_dir / std::string(store_file_name); }

Reply get_database_path(const Host& host) {
  log::debug(log_target, "Getting database path");
  std::string text = store_path(host).string();
  log::info(log_target, "Database path: {}", text);
  if (!is_valid_utf8(text)) {
    log::error(log_target, "Failed to convert database path to string");
    return fail("Failed to convert path to string");
  }
  return json(text);
}

Reply delete_database(Host& host) {
  log::info(log_target, "Deleting database");
  auto path = store_path(host);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    log::debug(log_target, "Database file does not exist, skipping deletion");
    return json(nullptr);
  }
  // A connection left open would keep writing to a deleted file: close it first.
  host.sql().close_file(path);
  if (!std::filesystem::remove(path, ec) || ec) {
    std::string why = ec ? ec.message() : "not removed";
    log::error(log_target, "Failed to delete database file: {}", why);
    return fail("Failed to delete database file: " + why);
  }
  // The write-ahead log and its index belong to the file; a new store must not inherit them.
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ec);
  log::info(log_target, "Database file deleted successfully");
  log::info(log_target, "Database deletion completed");
  return json(nullptr);
}

}  // namespace

void register_store(Host& host) {
  auto list = migrations();
  std::string connection(app::store_connection);
  host.sql().add_connection(connection, host.config().data_dir, list);
  const auto& latest = list.back();
  log::info(log_target, "Database migrations loaded: connection='{}', total={}, latest=version {} ({})", connection,
            list.size(), latest.version, latest.description);
  // Opened and migrated in the background while the window starts, so it is ready when the UI first
  // asks; a request that comes sooner waits for the same open.
  host.runtime().post_blocking([&host, connection] {
    if (auto store = host.sql().load(connection); !store)
      log::error(log_target, "Failed to open the store: {}", store.error());
  });
}

void register_store_commands(Host& host) {
  host.commands().add_async("get_database_path", [&host](Args, Caller) -> asio::awaitable<Reply> {
    auto job = [&host] { return get_database_path(host); };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });
  host.commands().add_async("delete_database", [&host](Args, Caller) -> asio::awaitable<Reply> {
    auto job = [&host] { return delete_database(host); };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });
}

}  // namespace orvelle::commands::database
