#pragma once
// The SQL facility's open stores, by connection text ("sqlite:orvelle_local.db"). Only the registered
// connection may be loaded; its file lives in the application data directory.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/facilities/sql/sqlite_store.hpp"

namespace orvelle::facilities::sql {

class SqlStores {
 public:
  // Registers the migrations for a connection text; the file is `data_dir`/<name after "sqlite:">.
  void add_connection(std::string connection, std::filesystem::path data_dir, std::span<const Migration> migrations);

  // Opens (and migrates) the store when it is not open; the same store is answered while it is.
  Result<std::shared_ptr<SqliteStore>> load(const std::string& connection);
  Result<std::shared_ptr<SqliteStore>> get(const std::string& connection);
  // Closes one connection, or every connection when `connection` is empty. False when none was open.
  bool close(const std::string& connection = "");
  // Closes every connection whose file is `file` (before that file is deleted).
  void close_file(const std::filesystem::path& file);

 private:
  struct Connection {
    std::filesystem::path file;
    std::span<const Migration> migrations;
    std::shared_ptr<SqliteStore> store;
  };
  std::mutex mutex_;
  std::map<std::string, Connection, std::less<>> connections_;
};

}  // namespace orvelle::facilities::sql
