# Run before the interface is bundled (cmake -DINTERFACE_DIR=... -P): installs its npm
# packages from the lock file when they are missing or older than the lock, so that
# any build that embeds the interface works on a fresh clone, not only one made by
# `make`. A failed install stops the build with what to run instead.
set(installed ${INTERFACE_DIR}/node_modules/.package-lock.json)
set(lock ${INTERFACE_DIR}/package-lock.json)
if(EXISTS ${installed} AND NOT ${lock} IS_NEWER_THAN ${installed})
  return()
endif()
message(STATUS "Installing the interface's npm packages from its lock file")
execute_process(
  COMMAND npm ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${INTERFACE_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The interface's npm packages could not be installed (npm ci: ${result}); "
                      "run `make npm-deps` and build again")
endif()
