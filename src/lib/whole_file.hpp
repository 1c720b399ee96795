#pragma once
// A whole file's bytes, read in large blocks (a file may be an attachment or an update of many
// megabytes).
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace orvelle {

// "failed to open file …" or "failed to read file …" (a directory, say) with the path.
Result<std::string> read_whole_file(const std::filesystem::path& file);

}  // namespace orvelle
