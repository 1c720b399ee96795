// Screen capture on the real display (Xvfb): the app's windows and the monitors as PNG files in the
// app's captures folder, and removal that never leaves that folder.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/shell_fixture.hpp"

namespace orvelle::testing {
namespace {

using command::json;
namespace fs = std::filesystem;

// Tests here drive the capture operations the way the app's own page does, through the bridge in
// the main window, so each test has to open that window first. Home folder and shell come from the
// suite and are shared, so pictures taken by one test are still there for the next.
class ScreenCapture : public ShellSuite {
 protected:
  // Builds a JavaScript call as text; dumped JSON is also a valid JavaScript literal, so the
  // arguments need no further quoting. The answer is an object with `ok` and either `value` or
  // `error`.
  static json call(const std::string& operation, const json& args = json::object()) {
    return await_in_page("main", "window.__ORVELLE__.invoke('screen-capture:" + operation + "', " + args.dump() + ")");
  }
};

// A file that cannot be opened yields an empty string rather than an error, so check the size
// before indexing into the result.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Width and height from a PNG's header chunk.
std::pair<int, int> png_size(const std::string& png) {
  // Joins four bytes with the highest first, so 00 00 05 00 gives 5 * 256 = 1280. Without the
  // casts, a byte of 0x80 or more could be negative where char is signed and spoil the sum.
  auto be = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // which puts the width at byte 16 and the height at byte 20. The input must hold at least 24
  // bytes.
  return {be(16), be(20)};
}

TEST_F(ScreenCapture, CapturesTheMainWindowAndAMonitorAsPngFiles) {
  open_main_window();
  auto windows = call("get_windows");
  ASSERT_EQ(windows["ok"], true) << windows.dump();
  // Stays null if no listed window has the id "main", which the object check below the loop turns
  // into a readable failure.
  json main;
  for (const auto& w : windows["value"]) if (w["id"] == "main") main = w;
  ASSERT_TRUE(main.is_object()) << windows.dump();
  ASSERT_GT(main["width"].get<int>(), 0);

  auto shot = call("capture_window", {{"id", "main"}});
  ASSERT_EQ(shot["ok"], true) << shot.dump();
  fs::path path = shot["value"]["path"].get<std::string>();
  EXPECT_EQ(path.parent_path(), home_->data_dir() / "captures");
  std::string png = bytes_of(path);
  // Must come before png_size, which reads up to byte 23 without a check of its own.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png_size(png), std::make_pair(main["width"].get<int>(), main["height"].get<int>()));

  auto monitors = call("get_monitors");
  ASSERT_EQ(monitors["ok"], true);
  ASSERT_FALSE(monitors["value"].empty());
  // The id is text, and "0" stands for the first entry of the monitor list, whose size is compared
  // below.
  auto screen = call("capture_monitor", {{"id", "0"}});
  ASSERT_EQ(screen["ok"], true) << screen.dump();
  std::string whole = bytes_of(screen["value"]["path"].get<std::string>());
  EXPECT_EQ(png_size(whole), std::make_pair(monitors["value"][0]["width"].get<int>(), monitors["value"][0]["height"].get<int>()));
}

TEST_F(ScreenCapture, RefusesUnknownTargetsAndNeverRemovesOutsideItsFolder) {
  open_main_window();
  // Each row must fail with exactly this text. An id that is not a number gets an error without
  // the "Failed to capture" prefix. The path through "captures/.." begins with the right folder
  // but resolves outside it, so comparing prefixes alone would let it pass.
  for (const auto& [operation, args, error] : std::vector<std::tuple<std::string, json, std::string>>{
           {"capture_window", {{"id", "nowhere"}}, "Failed to capture: no window nowhere"},
           {"capture_monitor", {{"id", "7"}}, "Failed to capture: no monitor 7"},
           {"capture_monitor", {{"id", "../0"}}, "no monitor ../0"},
           {"remove_capture", {{"path", (home_->data_dir() / "secret.key").string()}}, "not a capture of this app: " + (home_->data_dir() / "secret.key").string()},
           {"remove_capture", {{"path", (home_->data_dir() / "captures" / ".." / "orvelle_local.db").string()}}, "not a capture of this app: " + (home_->data_dir() / "captures" / ".." / "orvelle_local.db").string()},
           {"remove_capture", {{"path", (home_->data_dir() / "captures" / "none.png").string()}}, "no such capture: " + (home_->data_dir() / "captures" / "none.png").string()},
       }) {
    auto answer = call(operation, args);
    EXPECT_EQ(answer["ok"], false) << operation << " " << args.dump();
    EXPECT_EQ(answer["error"], error) << operation;
  }
  auto first = call("capture_window", {{"id", "main"}});
  auto second = call("capture_window", {{"id", "main"}});
  ASSERT_EQ(second["ok"], true);
  EXPECT_EQ(call("remove_capture", {{"path", first["value"]["path"]}})["ok"], true);
  EXPECT_FALSE(fs::exists(first["value"]["path"].get<std::string>()));
  auto cleared = call("clear_captures");
  // At least one, not exactly one: the second picture is still there, and the shared folder may
  // hold those of the other test too.
  EXPECT_GE(cleared["value"].get<int>(), 1);
  EXPECT_FALSE(fs::exists(second["value"]["path"].get<std::string>()));
}

}  // namespace
}  // namespace orvelle::testing
