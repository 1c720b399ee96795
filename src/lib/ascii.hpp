#pragma once
// Case folding for protocol words (schemes, hosts, tag names, file extensions, option words): ASCII
// letters only, whatever the process locale, so other bytes pass unchanged.
#include <string>
#include <string_view>

namespace orvelle {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace orvelle
