// The desktop application's whole life: `ostrel` with no arguments. Portable: the
// backend the program is built with only translates.
#pragma once

namespace ostrel::app {

// Builds the one command set and the shell over the backend, builds the windows and
// the tray, runs the event loop and returns the process's exit code: 0 for a quit,
// 1 when building failed ("error while building Ostrel: ..." on standard error), 0
// for a second launch that handed over to the running instance. A restart asked
// for by the page starts the program's file anew in this process.
int run_desktop(int argc, char** argv);

}  // namespace ostrel::app
