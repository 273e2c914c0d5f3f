# Shared compile settings for the project's own targets: strict warnings as
# errors, and the sanitizers when GRADEWISE_SANITIZE is on. Third-party code is
# never built with these flags.
function(gradewise_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wimplicit-fallthrough
    # Designated initializers that leave members at their defaults are the
    # style here; -Wnull-dereference gives false alarms inside libstdc++ at -O2.
    -Wno-missing-field-initializers
    -Werror)
  if(GRADEWISE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A GoogleTest executable registered with CTest. LABELS lets CI pick the
# groups that need a display, cupsd or the network stack.
function(gradewise_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  gradewise_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # The label list travels through gtest_discover_tests' own list of
  # properties, so its separators must be escaped to stay one value.
  string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()

# A build of the desktop program: the product's entry (or MAIN, a test entry
# that calls gw::host::launch with its own options) with one embedded bundle.
# DEVTOOLS turns on the inspector and writes the page's console to standard
# output, which the end-to-end tests read.
function(gradewise_host target bundle)
  cmake_parse_arguments(ARG "DEVTOOLS" "MAIN" "" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN "${CMAKE_SOURCE_DIR}/host/main.cpp")
  endif()
  add_executable(${target} "${ARG_MAIN}")
  target_link_libraries(${target} PRIVATE gw_host_app ${bundle})
  if(ARG_DEVTOOLS)
    target_compile_definitions(${target} PRIVATE GW_DEVTOOLS=1)
  endif()
  gradewise_target(${target})
endfunction()
