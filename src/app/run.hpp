#pragma once

namespace orvelle {

// The application: start-up, the main window, the event loop. Returns the process exit code.
int run(int argc, char** argv);

}  // namespace orvelle
