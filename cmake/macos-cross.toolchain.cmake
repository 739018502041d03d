# The macOS app built on Linux: clang and lld 16 compile and link for Apple silicon against a
# macOS SDK (Apple's headers and .tbd link stubs) with Apple's availability markings. Used by `make check-macos` (tools/check-macos.sh), which says where things are:
#   MACOS_SDK             the SDK's root (-isysroot)
#   OSTREL_MACOS_SODIUM   the prefix of libsodium built for the target (packaging/macos/libsodium.sh)
#   OSTREL_MACOS_LIBCXX   libc++ headers with Apple's availability markings (c++/v1)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_OSX_ARCHITECTURES arm64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "Oldest macOS the build runs on")

if(NOT DEFINED ENV{MACOS_SDK} OR NOT EXISTS "$ENV{MACOS_SDK}/usr/include/c++/v1")
  message(FATAL_ERROR "MACOS_SDK must name a laid-out macOS SDK root (tools/check-macos.sh sets it)")
endif()
set(CMAKE_OSX_SYSROOT "$ENV{MACOS_SDK}" CACHE PATH "macOS SDK")

set(target arm64-apple-macos11.0)
foreach(lang C CXX OBJC OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET ${target})
endforeach()
set(CMAKE_C_COMPILER /usr/bin/clang-16)
set(CMAKE_CXX_COMPILER /usr/bin/clang++-16)
set(CMAKE_OBJC_COMPILER /usr/bin/clang-16)
set(CMAKE_OBJCXX_COMPILER /usr/bin/clang++-16)
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL llvm-install-name-tool-16 CACHE FILEPATH "")
# The SDK's libc++ is older than the language the project uses: the headers come from
# OSTREL_MACOS_LIBCXX, the library itself (libc++.tbd) from the SDK.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem $ENV{OSTREL_MACOS_LIBCXX}")
set(CMAKE_OBJCXX_FLAGS_INIT "-nostdinc++ -isystem $ENV{OSTREL_MACOS_LIBCXX}")
# lld signs arm64 executables ad hoc by itself, as Apple's linker does. The compile flags
# above reach the link too, where the driver would call -nostdinc++ unused.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")

# Libraries and headers of the target only: the SDK and libsodium's prefix.
set(CMAKE_FIND_ROOT_PATH "$ENV{MACOS_SDK}" "$ENV{OSTREL_MACOS_SODIUM}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{OSTREL_MACOS_SODIUM}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The suites cannot run here: list their tests when ctest runs them (on a Mac).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
