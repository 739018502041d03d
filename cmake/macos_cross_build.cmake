# The cross-build for macOS (cmake/macos-cross.toolchain.cmake) takes the header-only
# libraries and GoogleTest's sources from the Linux host. Their folders are linked one by
# one into the build tree, so that the host's own system headers never enter the search
# path of a macOS compile.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir IN ITEMS nlohmann fmt fast_float)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install the Debian packages (make deps)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
add_library(fmt::fmt-header-only INTERFACE IMPORTED)
set_target_properties(fmt::fmt-header-only PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${host_headers} INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(FastFloat::fast_float INTERFACE IMPORTED)
set_target_properties(FastFloat::fast_float PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${host_headers})

if(OSTREL_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# What Apple's compiler runtime gives every program and Debian's clang lacks for Darwin.
add_library(ostrel_cross_builtins STATIC ${CMAKE_CURRENT_LIST_DIR}/availability_version_check.c)
link_libraries(ostrel_cross_builtins)
