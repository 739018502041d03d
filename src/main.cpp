#include <cstdio>
#include <string_view>

#if OSTREL_HAVE_SHELL
#include "shell/run.h"
#endif

int main(int argc, char** argv) {
#if OSTREL_HAVE_SHELL
  if (argc == 1)
    return ostrel::shell::run(argc, argv);
#endif
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("ostrel %s\n", OSTREL_VERSION);
    return 0;
  }
  std::fprintf(stderr, "usage: ostrel --version\n");
  return 2;
}
