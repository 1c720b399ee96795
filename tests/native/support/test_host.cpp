/*
 * Gives tests a private home directory, blocking calls into the command dispatcher and helpers for
 * making data files. TempHome redirects environment variables of the whole process, so it has to
 * exist before the host that should use it, as SharedHost arranges.
 */
#include "support/test_host.hpp"

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include "commands/table/engine_work.hpp"
#include "engine/duckdb.hpp"
#include "lib/app_info.hpp"

namespace orvelle::testing {

TempHome::TempHome() {
  std::string templ = (std::filesystem::temp_directory_path() / "orvelle-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, which is why the template is not
  // const.
  path_ = ::mkdtemp(templ.data());
  ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
  ::setenv("XDG_DOWNLOAD_DIR", (path_ / "Downloads").c_str(), 1);
  ::setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempHome::data_dir() const { return path_ / "data" / std::string(app::identifier); }

command::Reply call(command::Dispatcher& table, const std::string& name, const command::json& args,
                    const std::string& view_label) {
  // The callback refers to this local promise, and get() blocks until it is set. The callback must
  // run exactly once: a second set_value would throw.
  std::promise<command::Reply> done;
  auto answer = done.get_future();
  table.call(name, args, command::Caller{view_label}, [&done](command::Reply r) { done.set_value(std::move(r)); });
  return answer.get();
}

void restart_engine_worker(Host& host) { commands::table::stop_engine_worker(host); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string write_engine_file(const std::filesystem::path& p, const std::string& query, const std::string& format) {
  std::filesystem::create_directories(p.parent_path());
  auto db = engine::Database::open();
  auto con = engine::Connection::open(*db);
  // Only the path is quoted. The query and format go in as SQL text, so a format such as "JSON,
  // ARRAY true" can carry further COPY options.
  auto s = con->exec("COPY (" + query + ") TO " + engine::quote_literal(p.string()) + " (FORMAT " + format + ")");
  EXPECT_TRUE(s.ok()) << s.error();
  return p.string();
}

}  // namespace orvelle::testing
