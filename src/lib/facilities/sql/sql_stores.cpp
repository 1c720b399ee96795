/*
 * Keeps one shared store per registered connection, with one mutex over the whole map. A
 * connection is registered first, opened by load and then found by get. Closing drops only the
 * map's reference, so work that holds the shared_ptr can finish on the open database.
 */
#include "lib/facilities/sql/sql_stores.hpp"

namespace orvelle::facilities::sql {

void SqlStores::add_connection(std::string connection, std::filesystem::path data_dir,
                               std::span<const Migration> migrations) {
  std::lock_guard lock(mutex_);
  // "sqlite:orvelle_local.db" gives "orvelle_local.db"; without a colon, npos + 1 wraps to 0 and
  // the whole text is the name. This must come before the move below.
  std::string name = connection.substr(connection.find(':') + 1);
  connections_[std::move(connection)] = Connection{data_dir / name, migrations, nullptr};
}

Result<std::shared_ptr<SqliteStore>> SqlStores::load(const std::string& connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return fail("unknown database connection: " + connection);
  if (!it->second.store) {
    // Opened under the lock, so two loads at once cannot open the store twice. A failure leaves
    // store null, and the next load tries again.
    auto opened = SqliteStore::open(it->second.file, it->second.migrations);
    if (!opened) return fail(opened.error());
    it->second.store = std::move(opened.value());
  }
  return it->second.store;
}

Result<std::shared_ptr<SqliteStore>> SqlStores::get(const std::string& connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end() || !it->second.store) return fail("database " + connection + " is not loaded");
  return it->second.store;
}

bool SqlStores::close(const std::string& connection) {
  std::lock_guard lock(mutex_);
  bool closed = false;
  for (auto& [name, c] : connections_) {
    if (!connection.empty() && name != connection) continue;
    closed = closed || c.store;
    c.store.reset();
  }
  return closed;
}

void SqlStores::close_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  for (auto& [name, c] : connections_)
    if (c.file == file) c.store.reset();
}

}  // namespace orvelle::facilities::sql
