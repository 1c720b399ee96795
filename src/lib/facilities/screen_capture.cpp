// Screen capture: the app's own windows and the monitors, each picture saved as a PNG file in the app's
// "captures" folder, whose path the answer names. Captures are removed one by one or all at once, and
// only ever inside that folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "lib/atomic_file.hpp"
#include "lib/facilities/facilities.hpp"

namespace orvelle::facilities {
namespace {

namespace fs = std::filesystem;
using command::json;

// Only builds the path. save_capture creates the folder, so other callers must cope with its
// absence.
fs::path captures_dir(Host& host) { return host.config().data_dir / "captures"; }

json target_json(const shell::CaptureTarget& t) {
  return {{"id", t.id}, {"name", t.name}, {"x", t.x}, {"y", t.y}, {"width", t.width}, {"height", t.height}, {"scale", t.scale}};
}

// A label as a file-name part: letters, digits, '-' and '_' only.
std::string file_part(const std::string& text) {
  // One '_' replaces each refused byte, so "a/b" gives "a_b" and a two-byte UTF-8 letter gives
  // "__". With '/' and '.' gone, a label cannot lead out of the folder once it is joined to the
  // path.
  std::string out;
  for (char c : text) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return out.substr(0, 64);
}

// Takes the capture's outcome, so a failed capture is reported before a folder or file is made.
// The name is joined to the path as it is and must already be fit for a file name.
command::Reply save_capture(Host& host, const std::string& name, const Result<std::string>& png) {
  if (!png) return fail("Failed to capture: " + png.error());
  std::error_code ec;
  fs::create_directories(captures_dir(host), ec);
  if (ec) return fail("Failed to capture: cannot create the captures folder: " + ec.message());
  // Milliseconds since 1970 tell later captures of one window apart, as in
  // "window-main-1700000000000.png".
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path path = captures_dir(host) / (name + "-" + std::to_string(ms) + ".png");
  auto written = write_file_atomically(path, *png);
  if (!written) return fail("Failed to capture: " + written.error());
  return command::json(json{{"path", path.string()}, {"size", png->size()}});
}

// The capture file a path names, or an error when it is not one of the folder's own PNG files.
Result<fs::path> capture_file(Host& host, const std::string& given) {
  std::error_code ec;
  // Both paths are resolved before they are compared, so ".." and symbolic links count for where
  // they lead: captures/../x.png has the data folder as its parent and is refused. The parent must
  // equal the folder, so a file in a subfolder is refused too.
  fs::path folder = fs::weakly_canonical(captures_dir(host), ec);
  fs::path path = fs::weakly_canonical(fs::path(given), ec);
  if (ec || path.parent_path() != folder || path.extension() != ".png") return fail("not a capture of this app: " + given);
  // symlink_status does not follow a link, so a dangling link ending in .png is refused here, as
  // is a directory with such a name.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return fail("no such capture: " + given);
  return path;
}

}  // namespace

void register_screen_capture(Host& host) {
  auto& f = host.facilities();
  f.add_sync("screen-capture:get_windows", [&host](const command::Args&, const command::Caller&) {
    return with_shell(host, [&](shell::Shell& s) -> command::Reply {
      json out = json::array();
      for (const auto& w : s.capturable_windows()) out.push_back(target_json(w));
      return command::json(std::move(out));
    });
  });
  f.add_sync("screen-capture:get_monitors", [&host](const command::Args&, const command::Caller&) {
    return with_shell(host, [&](shell::Shell& s) -> command::Reply {
      json out = json::array();
      for (const auto& m : s.monitors()) out.push_back(target_json(m));
      return command::json(std::move(out));
    });
  });
  f.add_sync("screen-capture:capture_window", [&host](const command::Args& args, const command::Caller&) {
    auto label = args.required<std::string>("id");
    // The shell gets the label as it came; the cleaned form is for the file name.
    return with_shell(host, [&](shell::Shell& s) { return save_capture(host, "window-" + file_part(label), s.capture_window(label)); });
  });
  f.add_sync("screen-capture:capture_monitor", [&host](const command::Args& args, const command::Caller&) {
    auto id = args.required<std::string>("id");
    return with_shell(host, [&](shell::Shell& s) -> command::Reply {
      int index = -1;
      // One to three digits keep std::stoi from throwing: no empty text, sign or overflow gets
      // through, and 999 is the highest index. Whether such a monitor exists is not checked here.
      if (id.empty() || id.size() > 3 || id.find_first_not_of("0123456789") != std::string::npos) return fail("no monitor " + id);
      index = std::stoi(id);
      return save_capture(host, "monitor-" + id, s.capture_monitor(index));
    });
  });
  f.add_sync("screen-capture:remove_capture", [&host](const command::Args& args, const command::Caller&) -> command::Reply {
    auto file = capture_file(host, args.required<std::string>("path"));
    if (!file) return fail(file.error());
    std::error_code ec;
    fs::remove(*file, ec);
    if (ec) return fail("Failed to remove the capture: " + ec.message());
    return command::json(nullptr);
  });
  f.add_sync("screen-capture:clear_captures", [&host](const command::Args&, const command::Caller&) -> command::Reply {
    std::error_code ec;
    std::size_t removed = 0;
    // A missing folder sets ec and yields the end iterator, so the answer is 0. The walk does not
    // enter subfolders, and the count rises only for files really removed.
    for (const auto& entry : fs::directory_iterator(captures_dir(host), ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".png" && fs::remove(entry.path(), ec)) ++removed;
    }
    return command::json(removed);
  });
}

}  // namespace orvelle::facilities
