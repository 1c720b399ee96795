#pragma once
// Locks a connection down once its table is registered: from then on, queries may read the allowed
// files only, never change a setting, attach a database, load an extension or reach the network.
#include <filesystem>
#include <vector>

#include "engine/duckdb.hpp"

namespace orvelle::engine {

Status lock_down(Connection& con, const std::vector<std::filesystem::path>& readable_files);

}  // namespace orvelle::engine
