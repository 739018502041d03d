// The desktop application's whole life: `ostrel` with no arguments.
#pragma once

namespace ostrel::shell {

// Registers everything, builds the application (both windows, the tray), runs the
// event loop and returns the process's exit code: 0 for a quit, 1 when building
// failed ("error while building Ostrel: ..." on standard error), 0 for a second
// launch that handed over to the running instance.
int run(int argc, char** argv);

}  // namespace ostrel::shell
