#pragma once
// Installing a verified payload (.tar.gz of the installed files, paths relative to the prefix): every
// member is unpacked into a staging folder first and checked (regular files only, relative paths, no
// ".."); only then are they moved into place one by one by rename, the program last, so a failure
// before that point leaves the installed version as it was and runnable.
#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::update {

// The program's path inside the payload and the prefix.
inline constexpr std::string_view program_member = "bin/orvelle";

// `staging` must be on the same file system as `prefix` (renames do not cross file systems); it is
// created and left for the caller to remove.
Status install_payload(const std::filesystem::path& archive, const std::filesystem::path& staging,
                       const std::filesystem::path& prefix);

}  // namespace orvelle::update
