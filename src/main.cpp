// `ostrel` with no arguments starts the desktop app; with a subcommand it runs
// headless and exits.
#include <iostream>

#include "cli/cli.h"
#if OSTREL_HAVE_SHELL
#include "shell/run.h"
#endif

int main(int argc, char** argv) {
  if (argc <= 1) {
#if OSTREL_HAVE_SHELL
    return ostrel::shell::run(argc, argv);
#else
    std::cerr << ostrel::cli::usage();
    return 2;
#endif
  }
  return ostrel::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
