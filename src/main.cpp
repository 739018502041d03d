// `ostrel` with no arguments starts the desktop app; with a subcommand it runs
// headless and exits.
#include <iostream>

#include "cli/cli.h"
#if OSTREL_HAVE_DESKTOP
#include "app/desktop.h"
#endif

int main(int argc, char** argv) {
  if (argc <= 1) {
#if OSTREL_HAVE_DESKTOP
    return ostrel::app::run_desktop(argc, argv);
#else
    std::cerr << ostrel::cli::usage();
    return 2;
#endif
  }
  return ostrel::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
