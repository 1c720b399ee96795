#pragma once
// What the running instance does when the program is started again: a lone link of the app's scheme
// becomes the current deep link and is announced; the start is written to standard output and announced
// as "single-instance"; its data files open in the running window. The window is not raised.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvelle {

struct SecondLaunchIo {
  std::function<void(const std::string& event, const nlohmann::ordered_json& payload)> emit;
  std::function<void(std::string_view line)> print;  // one line to standard output, break included
};

// `args`: the later start's arguments, program path first, as raw bytes; `cwd` its working directory.
// `current_links` are the deep-link facility's current URLs, replaced by a lone link.
void handle_second_launch(const std::vector<std::string>& args, const std::string& cwd,
                          std::vector<std::string>& current_links, const SecondLaunchIo& io);

// The link handler: writes "Deep link received: " with the (redacted) list and emits "deep-link-received".
void announce_deep_links(const std::vector<std::string>& links, const SecondLaunchIo& io);

// True when `text` parses as an absolute URL whose scheme is the app's ("orvelle").
bool is_app_link(std::string_view text);

}  // namespace orvelle
