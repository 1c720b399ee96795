// File-system operations for the UI, each confined to the scope: the application data directory at any
// depth, the Downloads folder and its direct children. Paths are checked in canonical form.
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "lib/atomic_file.hpp"
#include "lib/base64.hpp"
#include "lib/facilities/facilities.hpp"
#include "lib/input_file.hpp"
#include "lib/secrets/secret_key.hpp"
#include "lib/shell/scope.hpp"
#include "lib/whole_file.hpp"

namespace orvelle::facilities {
namespace {

namespace fs = std::filesystem;
using command::Args;
using command::json;
using command::Reply;

shell::FsScope scope_of(Host& host) { return ui_file_scope(host); }

struct PickedFiles {
  std::mutex mutex;
  std::set<fs::path> readable;  // picked in an open dialog
  std::set<fs::path> writable;  // chosen in a save dialog
};

// A path outside the scope that the user picked in a dialog for this use, in canonical form.
std::optional<fs::path> picked(Host& host, const std::string& path, PickedUse use) {
  std::error_code ec;
  if (use == PickedUse::none || path.empty() || !fs::path(path).is_absolute()) return std::nullopt;
  auto canonical = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  auto& state = host.module_state<PickedFiles>();
  std::lock_guard lock(state.mutex);
  if (!(use == PickedUse::read ? state.readable : state.writable).contains(canonical)) return std::nullopt;
  return canonical;
}

// A whole-file write replaces the file in one step (a failure leaves the old one); an append adds to it.
Status write_all(const fs::path& p, std::string_view bytes, bool append) {
  if (!append) {
    auto written = write_file_atomically(p, bytes);
    if (!written) return fail("failed to write file " + p.string() + ": " + written.error());
    return ok_status();
  }
  std::ofstream out(p, std::ios::binary | std::ios::app);
  if (!out) return fail("failed to open file " + p.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();  // the last buffer is written here: a failure must be seen, not lost in the destructor
  if (!out) return fail("failed to write file " + p.string());
  return ok_status();
}

// A copy replaces the target in one step: a copy that stops half way (a full disk) leaves the old file.
Status copy_whole(const fs::path& from, const fs::path& to) {
  auto failed = [&](const std::string& why) { return fail("failed to copy " + from.string() + ": " + why); };
  auto in = InputFile::open(from);
  if (!in) return failed(in.error());
  auto out = AtomicFile::create(to);
  if (!out) return failed(out.error());
  if (auto copied = out->copy_from(in->fd(), 0, in->size()); !copied) return failed(copied.error());
  if (auto committed = out->commit(); !committed) return failed(committed.error());
  return ok_status();
}

// Bytes travel as arrays of numbers 0..255.
Result<std::string> bytes_from(const json& v) {
  if (!v.is_array()) return fail("expected an array of bytes");
  std::string out;
  out.reserve(v.size());
  for (const auto& b : v) {
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
      return fail("expected an array of bytes");
    out.push_back(static_cast<char>(b.get<int>()));
  }
  return out;
}

json bytes_to(std::string_view bytes) {
  json out = json::array();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// A path the UI may use: inside the scope, or picked in a dialog for this use.
Result<fs::path> resolve(Host& host, const std::string& path, PickedUse use) {
  auto resolved = shell::fs_scope_resolve(scope_of(host), path);
  if (!resolved)
    if (auto granted = picked(host, path, use)) return *granted;
  return resolved;
}

using PathOp = std::function<Reply(Host&, const Args&, const fs::path&)>;

// `use`: a file picked in an open dialog may be read, and one chosen in a save dialog written, although
// it lies outside the scope.
void add(Host& host, const std::string& op, PathOp body, const char* key = "path", PickedUse use = PickedUse::none) {
  host.facilities().add_async("fs:" + op, [&host, body, key, use](Args args, command::Caller) -> asio::awaitable<Reply> {
    auto resolved = resolve(host, args.required<std::string>(key), use);
    if (!resolved) co_return fail(resolved.error());
    auto job = [&]() -> Reply { return body(host, args, *resolved); };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });
}

Reply status_reply(const Status& s) { return s ? Reply(json(nullptr)) : Reply(fail(s.error())); }

}  // namespace

shell::FsScope ui_file_scope(const Host& host) {
  const auto& config = host.config();
  return {config.data_dir, config.downloads_dir, {secrets::key_file_in(config.data_dir)}};
}

void grant_picked_files(Host& host, const std::vector<std::string>& paths, PickedUse use) {
  auto& state = host.module_state<PickedFiles>();
  for (const auto& path : paths) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    if (ec || use == PickedUse::none) continue;
    std::lock_guard lock(state.mutex);
    (use == PickedUse::read ? state.readable : state.writable).insert(canonical);
  }
}

void register_fs(Host& host) {
  add(host, "exists", [](Host&, const Args&, const fs::path& p) -> Reply {
    std::error_code ec;
    return json(fs::exists(p, ec));
  }, "path", PickedUse::read);
  add(host, "read_file", [](Host&, const Args&, const fs::path& p) -> Reply {
    auto bytes = read_whole_file(p);
    if (!bytes) return fail(bytes.error());
    return bytes_to(*bytes);
  }, "path", PickedUse::read);
  // The bytes as one base64 text: a large file (a model's attachment) crosses to the page as a string,
  // not as a list of numbers, and goes into a request as it is.
  add(host, "read_file_base64", [](Host&, const Args&, const fs::path& p) -> Reply {
    auto bytes = read_whole_file(p);
    if (!bytes) return fail(bytes.error());
    return json(to_base64(*bytes));
  }, "path", PickedUse::read);
  // Size before reading, so that large files are refused first.
  add(host, "stat", [](Host&, const Args&, const fs::path& p) -> Reply {
    std::error_code ec;
    auto status = fs::status(p, ec);
    if (ec || !fs::exists(status)) return fail("failed to read file facts " + p.string() + (ec ? ": " + ec.message() : ": no such file"));
    bool file = fs::is_regular_file(status);
    auto size = file ? fs::file_size(p, ec) : 0;
    if (ec) return fail("failed to read file facts " + p.string() + ": " + ec.message());
    // Milliseconds since the epoch: with the size, it tells a caller whether a file it read is unchanged.
    auto written = fs::last_write_time(p, ec);
    if (ec) return fail("failed to read file facts " + p.string() + ": " + ec.message());
    auto modified = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    return json{{"size", size}, {"isFile", file}, {"isDirectory", fs::is_directory(status)}, {"modified", modified}};
  }, "path", PickedUse::read);
  add(host, "read_text_file", [](Host&, const Args&, const fs::path& p) -> Reply {
    auto bytes = read_whole_file(p);
    if (!bytes) return fail(bytes.error());
    return json(std::move(*bytes));
  });
  add(host, "read_text_file_lines", [](Host&, const Args&, const fs::path& p) -> Reply {
    auto bytes = read_whole_file(p);
    if (!bytes) return fail(bytes.error());
    json lines = json::array();
    std::string_view rest(*bytes);
    while (!rest.empty()) {
      auto nl = rest.find('\n');
      auto line = rest.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(std::string(line));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    return lines;
  });
  add(host, "write_file", [](Host&, const Args& a, const fs::path& p) -> Reply {
    auto bytes = bytes_from(a.required<json>("data"));
    if (!bytes) return fail(bytes.error());
    return status_reply(write_all(p, *bytes, a.optional<bool>("append").value_or(false)));
  }, "path", PickedUse::write);
  add(host, "write_text_file", [](Host&, const Args& a, const fs::path& p) -> Reply {
    return status_reply(write_all(p, a.required<std::string>("data"), a.optional<bool>("append").value_or(false)));
  }, "path", PickedUse::write);
  add(host, "create", [](Host&, const Args&, const fs::path& p) -> Reply { return status_reply(write_all(p, "", false)); });
  add(host, "truncate", [](Host&, const Args& a, const fs::path& p) -> Reply {
    std::error_code ec;
    fs::resize_file(p, a.optional<std::uint64_t>("len").value_or(0), ec);
    if (ec) return fail("failed to truncate " + p.string() + ": " + ec.message());
    return json(nullptr);
  });
  add(host, "mkdir", [](Host&, const Args& a, const fs::path& p) -> Reply {
    std::error_code ec;
    if (a.optional<bool>("recursive").value_or(false))
      fs::create_directories(p, ec);
    else
      fs::create_directory(p, ec);
    if (ec) return fail("failed to create directory " + p.string() + ": " + ec.message());
    return json(nullptr);
  });
  add(host, "read_dir", [](Host&, const Args&, const fs::path& p) -> Reply {
    std::error_code ec;
    json entries = json::array();
    for (const auto& e : fs::directory_iterator(p, ec)) {
      std::error_code ignored;
      entries.push_back({{"name", e.path().filename().string()},
                         {"isDirectory", e.is_directory(ignored)},
                         {"isFile", e.is_regular_file(ignored)},
                         {"isSymlink", e.is_symlink(ignored)}});
    }
    if (ec) return fail("failed to read directory " + p.string() + ": " + ec.message());
    return entries;
  });
  add(host, "remove", [](Host& h, const Args& a, const fs::path& p) -> Reply {
    if (shell::fs_scope_holds_private(scope_of(h), p)) return fail(shell::fs_scope_refusal(a.required<std::string>("path")));
    std::error_code ec;
    if (a.optional<bool>("recursive").value_or(false))
      fs::remove_all(p, ec);
    else if (!fs::remove(p, ec) && !ec)
      return fail("failed to remove " + p.string() + ": no such file or directory");
    if (ec) return fail("failed to remove " + p.string() + ": " + ec.message());
    return json(nullptr);
  });
  for (bool copy : {true, false}) {
    add(
        host, copy ? "copy_file" : "rename",
        [copy](Host& h, const Args& a, const fs::path& from) -> Reply {
          // A copy may go to a file chosen in a save dialog (a query's results saved where the user said).
          auto to = resolve(h, a.required<std::string>("newPath"), copy ? PickedUse::write : PickedUse::none);
          if (!to) return fail(to.error());
          if (copy) return status_reply(copy_whole(from, *to));
          if (shell::fs_scope_holds_private(scope_of(h), from)) return fail(shell::fs_scope_refusal(a.required<std::string>("oldPath")));
          std::error_code ec;
          fs::rename(from, *to, ec);
          if (ec) return fail("failed to rename " + from.string() + ": " + ec.message());
          return json(nullptr);
        },
        "oldPath");
  }
}

}  // namespace orvelle::facilities
