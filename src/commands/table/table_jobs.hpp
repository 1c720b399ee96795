#pragma once
// The file and engine work of the table commands, by command name, with its arguments as JSON: what runs
// where the engine lives (the engine worker process, or the command's own blocking job without one).
// The commands decode and check their arguments first; `args` holds the checked values.
#include <string>

#include "commands/table/table_common.hpp"

namespace orvelle::commands::table {

// Keys besides the command's own: "elapsedMs" (the command's time so far, for its log lines) and
// "engineLimits" ({memoryBytes, spillBytes, threads}: the app's engine limits, applied before the work).
Result<json> run_table_job(const std::string& name, const json& args);

}  // namespace orvelle::commands::table
