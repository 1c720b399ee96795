// Self-update: "updater:check" reads the release feed's manifest and answers the newer release or null;
// "updater:download_and_install" streams the payload into a staging folder on the installation's file
// system ("updater://progress": Started, Progress per chunk, Finished), verifies its minisign signature
// and only then installs it (install.hpp). A build-tree run, or an installation this user cannot write,
// is offered no update. A second call while one runs joins it.
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "lib/app_info.hpp"
#include "lib/facilities/facilities.hpp"
#include "lib/log/logger.hpp"
#include "lib/update/download.hpp"
#include "lib/update/install.hpp"
#include "lib/update/manifest.hpp"
#include "lib/update/minisign.hpp"

namespace orvelle::facilities {
namespace {

constexpr std::string_view log_target = "orvelle_lib::facilities::updater";
using command::json;
using command::Reply;

struct UpdaterState {
  std::mutex mutex;
  bool running = false;
  std::uint64_t finished_runs = 0;
  std::optional<Reply> last_answer;
};

// The prefix the running program was installed under (PREFIX/bin/orvelle, PREFIX/lib/orvelle), if this
// user may write it.
Result<std::filesystem::path> installation(const UpdateSettings& settings) {
  std::filesystem::path prefix = settings.install_prefix;
  if (prefix.empty()) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("the running program's path is unknown");
    if (exe.parent_path().filename() != "bin" || !std::filesystem::is_directory(exe.parent_path().parent_path() / "lib" / "orvelle"))
      return fail("this run is not an installed copy (" + exe.string() + ")");
    prefix = exe.parent_path().parent_path();
  }
  for (const auto& dir : {prefix / "bin", prefix / "lib" / "orvelle"})
    if (::access(dir.c_str(), W_OK) != 0) return fail("the installation at " + prefix.string() + " is not writable by this user");
  return prefix;
}

// The newer release, or nothing; blocking (runs on the pool).
Result<std::optional<update::Release>> newer_release(const UpdateSettings& settings) {
  if (settings.public_key.empty()) return fail("this build has no update key");
  if (!update::allowed_update_url(settings.feed_url, settings.allow_loopback_http))
    return fail("the update feed is not HTTPS: " + settings.feed_url);
  auto text = update::fetch_text(settings.feed_url, update::max_manifest_bytes, settings.allow_loopback_http);
  if (!text) return fail(text.error());
  return update::parse_manifest(*text, app::version, settings.allow_loopback_http);
}

void emit_progress(Host& host, json payload) {
  if (auto* shell = host.shell()) shell->post([shell, payload = std::move(payload)] { shell->emit("updater://progress", payload); });
}

// Download, verify, install: blocking (runs on the pool).
Status download_and_install(Host& host) {
  const auto& settings = host.config().update;
  auto prefix = installation(settings);
  if (!prefix) return fail(prefix.error());
  auto key = update::parse_public_key_setting(settings.public_key);
  if (!key) return fail(key.error());
  auto release = newer_release(settings);
  if (!release) return fail(release.error());
  if (!*release) return fail("there is no newer version");
  auto signature = update::parse_signature((*release)->signature);
  if (!signature) return fail(signature.error());

  // On the installation's file system, so that installing is renaming. A staging folder left by a run
  // that ended mid-update goes first (only one update runs at a time).
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(*prefix / "lib" / "orvelle", ec))
    if (e.path().filename().string().starts_with(".update-")) std::filesystem::remove_all(e.path(), ec);
  std::string templ = (*prefix / "lib" / "orvelle" / ".update-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return fail("cannot make the update's staging folder");
  const std::filesystem::path staging = templ;
  auto result = [&]() -> Status {
    auto payload = staging / "payload.tar.gz";
    update::DownloadProgress progress;
    progress.started = [&host](std::optional<std::uint64_t> length) {
      json data = json::object();
      if (length) data["contentLength"] = *length;
      emit_progress(host, {{"event", "Started"}, {"data", data}});
    };
    progress.chunk = [&host](std::uint64_t n) {
      emit_progress(host, {{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
    };
    update::StreamVerifier verifier(*key, *signature);
    progress.bytes = [&verifier](const char* data, std::size_t n) { verifier.update(data, n); };
    if (auto got = update::download_file((*release)->url, payload, (*release)->size, settings.allow_loopback_http, progress); !got)
      return got;
    if (auto verified = verifier.finish(payload); !verified) return verified;
    if (auto installed = update::install_payload(payload, staging, *prefix); !installed) return installed;
    emit_progress(host, {{"event", "Finished"}});
    return ok_status();
  }();
  std::filesystem::remove_all(staging, ec);
  if (result) log::info(log_target, "Update {} installed in {}", (*release)->version, prefix->string());
  return result;
}

}  // namespace

void register_updater(Host& host) {
  host.facilities().add_async("updater:check", [&host](command::Args, command::Caller) -> asio::awaitable<Reply> {
    auto job = [&host]() -> Reply {
      const auto& settings = host.config().update;
      if (auto prefix = installation(settings); !prefix) {
        log::info(log_target, "No update is offered: {}", prefix.error());
        return json(nullptr);
      }
      auto release = newer_release(settings);
      if (!release) return fail(release.error());
      if (!*release) return json(nullptr);
      return json{{"version", (*release)->version}, {"notes", (*release)->notes}};
    };
    co_return co_await host.runtime().run_blocking(std::move(job));
  });

  host.facilities().add_async("updater:download_and_install", [&host](command::Args, command::Caller) -> asio::awaitable<Reply> {
    auto& state = host.module_state<UpdaterState>();
    std::uint64_t joined_run = 0;
    {
      std::lock_guard lock(state.mutex);
      if (state.running) joined_run = state.finished_runs + 1;
      else state.running = true;
    }
    if (joined_run) {
      while (true) {
        {
          std::lock_guard lock(state.mutex);
          if (state.finished_runs >= joined_run) co_return *state.last_answer;
        }
        co_await sleep_for(std::chrono::milliseconds(100));
      }
    }
    auto job = [&host]() -> Reply {
      auto done = download_and_install(host);
      if (!done) {
        log::error(log_target, "Update failed: {}", done.error());
        return fail(done.error());
      }
      return json(nullptr);
    };
    Reply answer = co_await host.runtime().run_blocking(std::move(job));
    std::lock_guard lock(state.mutex);
    state.running = false;
    ++state.finished_runs;
    state.last_answer = answer;
    co_return answer;
  });
}

}  // namespace orvelle::facilities
