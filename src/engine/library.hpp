#pragma once
// The engine's shared library is opened on first use instead of at exec: its symbol relocations are
// most of the program's, and the window should not wait for an engine no table has asked for yet.
#include "lib/result.hpp"

namespace orvelle::engine {

// Opens the library and resolves every entry point the engine layer calls. Safe from any thread; the
// first call does the work and later calls answer the same outcome.
Status load_library();

}  // namespace orvelle::engine
