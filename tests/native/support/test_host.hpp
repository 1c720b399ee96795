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
};

// Runs one call and waits for its answer (synchronous commands answer inline).
command::Reply call(command::Dispatcher& table, const std::string& name, const command::json& args,
                    const std::string& view_label = "");

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);

}  // namespace orvelle::testing
