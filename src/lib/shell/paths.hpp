#pragma once
// Per-user directories of the application, named after its identifier.
#include <filesystem>

#include "lib/result.hpp"

namespace orvelle::shell {

Result<std::filesystem::path> app_data_dir();
Result<std::filesystem::path> app_log_dir();
Result<std::filesystem::path> downloads_dir();

}  // namespace orvelle::shell
