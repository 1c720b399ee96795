#pragma once
// Which text encoding a file is in, judged from its first 8192 bytes: byte order marks, then a UTF-8
// check of the whole sample, then a statistical detector, then a correction for Korean text that the
// detector takes for windows-1252. Names follow the WHATWG Encoding Standard.
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::commands::table::encoding {

inline constexpr std::size_t sample_bytes = 8192;

Result<std::string> detect_file_encoding(const std::filesystem::path& file);
std::string detect_sample_encoding(std::string_view sample);

// The detector's name for an encoding, as the WHATWG Encoding Standard spells it.
std::string whatwg_name(std::string_view detector_name);

}  // namespace orvelle::commands::table::encoding
