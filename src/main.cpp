#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("ostrel %s\n", OSTREL_VERSION);
    return 0;
  }
  std::fprintf(stderr, "usage: ostrel --version\n");
  return 2;
}
