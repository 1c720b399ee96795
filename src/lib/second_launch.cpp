/*
 * Turns the arguments of a later start into events for the running window. A lone app link is
 * announced first, then the start itself, then its data files. Events carry JSON, which must be
 * UTF-8: the arguments are reported through a lossy copy, while the files are resolved from the
 * raw bytes.
 */
#include "lib/second_launch.hpp"

#include <cctype>
#include <filesystem>

#include "lib/app_info.hpp"
#include "lib/ascii.hpp"
#include "lib/deep_link_text.hpp"
#include "lib/startup_files.hpp"
#include "lib/utf8.hpp"

namespace orvelle {

bool is_app_link(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // A URL holds no spaces or control characters and is valid text.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return false;
  return is_valid_utf8(text) && ascii_lower(text.substr(0, colon)) == app::url_scheme;
}

void announce_deep_links(const std::vector<std::string>& links, const SecondLaunchIo& io) {
  io.print("Deep link received: " + debug_list(links) + "\n");
  io.emit("deep-link-received", nlohmann::ordered_json(links));
}

void handle_second_launch(const std::vector<std::string>& args, const std::string& cwd,
                          std::vector<std::string>& current_links, const SecondLaunchIo& io) {
  std::vector<std::string> text;
  text.reserve(args.size());
  for (const auto& a : args) text.push_back(to_utf8_lossy(a));

  // The program path plus one link; with any further argument the current links stay as they are.
  if (args.size() == 2 && is_app_link(args[1])) {
    current_links = {args[1]};
    io.emit("deep-link://new-url", nlohmann::ordered_json(current_links));
    announce_deep_links(current_links, io);
  }
  io.print(std::string(app::product_name) + ", " + debug_list(text) + ", " + to_utf8_lossy(cwd) + "\n");
  io.emit("single-instance", nlohmann::ordered_json(text));

  // Data files open in the running window, relative paths as that start saw them.
  if (args.empty()) return;
  std::vector<std::string> files;
  for (auto& file : collect_startup_files(std::vector<std::string>(args.begin() + 1, args.end()))) {
    std::filesystem::path path(file);
    // With cwd "/home/u", "../a.csv" becomes "/home/a.csv". This works on the text alone, so
    // symbolic links are not followed.
    if (path.is_relative() && !cwd.empty()) path = std::filesystem::path(cwd) / path;
    std::string resolved = path.lexically_normal().string();
    // A lossy copy would name another file, so such a path is left out.
    if (is_valid_utf8(resolved)) files.push_back(std::move(resolved));
  }
  if (!files.empty()) io.emit("file-opened", nlohmann::ordered_json(files));
}

}  // namespace orvelle
