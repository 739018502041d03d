// The cross-build's stand-in for the one piece of the compiler's runtime it needs: Debian's
// clang ships no runtime library for Darwin, and `@available` compiles to a call of
// __isPlatformVersionAtLeast, which Apple's clang takes from libclang_rt.osx.a. Like that
// library on macOS 11 and later, it asks dyld. The release, built with Xcode, has Apple's own.
#include <stdbool.h>
#include <stdint.h>

typedef struct {
  uint32_t platform;
  uint32_t version;
} dyld_build_version_t;

extern bool _availability_version_check(uint32_t count, dyld_build_version_t versions[]);

int32_t __isPlatformVersionAtLeast(uint32_t platform, uint32_t major, uint32_t minor,
                                   uint32_t subminor) {
  dyld_build_version_t version = {platform,
                                  (major << 16) | ((minor & 0xff) << 8) | (subminor & 0xff)};
  return _availability_version_check(1, &version);
}
