#pragma once
// Test support: a host in a private per-user directory, and synchronous calls through the dispatcher.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "lib/host.hpp"
#include "app/host_setup.hpp"

namespace orvelle::testing {

// A fresh temporary directory, removed with the object. XDG_DATA_HOME points into it while it lives, so
// the application's data and log directories are private to the test.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data_dir() const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);
// Writes the result of `query` to `p` with the engine's own writer in `format` (PARQUET, JSON, ...).
std::string write_engine_file(const std::filesystem::path& p, const std::string& query, const std::string& format);

// A suite sharing one host in one private home: built before its first test, dropped after its last.
template <class Base = ::testing::Test>
class SharedHost : public Base {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempHome();
    host_ = make_host({}).value().release();
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  static inline TempHome* home_ = nullptr;
  static inline Host* host_ = nullptr;

  // A data file in the suite's home with these bytes; its path.
  static std::string file(const std::string& name, std::string_view contents) {
    auto p = home_->path() / "files" / name;
    write_file(p, contents);
    return p.string();
  }
  // A data file written by the engine itself (Parquet, JSON) from a query; its path.
  static std::string engine_file(const std::string& name, const std::string& query, const std::string& format) {
    return write_engine_file(home_->path() / "files" / name, query, format);
  }
};

// The table engine's worker process takes this process's resource limits when it starts: a test that
// changes them (a file size limit) starts a new worker while they hold, and again once they are back.
void restart_engine_worker(Host& host);

// Runs one call and waits for its answer (synchronous commands answer inline).
command::Reply call(command::Dispatcher& table, const std::string& name, const command::json& args,
                    const std::string& view_label = "");


}  // namespace orvelle::testing
