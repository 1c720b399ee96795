#pragma once
#include "lib/host.hpp"

namespace orvelle {

// Fills the host's two call tables: every facility in its initialisation order, the store's connection,
// then all 28 commands. The application and the headless tool register through this one place; the
// browser commands find the shell when they run, so they are there with or without a window.
void register_all(Host& host);

}  // namespace orvelle
