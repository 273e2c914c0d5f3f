# The distribution's hardening flags, as dpkg-buildflags gives them for
# Debian's own packages: fortified libc calls, the strong stack protector,
# format-string checks, and full RELRO with immediate binding. Only the
# hardening features are asked for: the build type keeps choosing the
# optimisation and debug information. Only in the optimised build types
# (fortifying needs the optimiser) and not with the sanitizers (they replace
# the fortified calls). Without dpkg-buildflags the build goes on unhardened.
find_program(GRADEWISE_DPKG_BUILDFLAGS dpkg-buildflags)
if(GRADEWISE_DPKG_BUILDFLAGS AND NOT GRADEWISE_SANITIZE)
  set(_hardened "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(_kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env
        "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
        "DEB_${_kind}_MAINT_STRIP=-g -O2"
        "${GRADEWISE_DPKG_BUILDFLAGS}" --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
    endif()
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    if(_kind STREQUAL "LDFLAGS")
      add_link_options("$<${_hardened}:${_flags}>")
    elseif(_kind STREQUAL "CPPFLAGS")
      add_compile_options("$<${_hardened}:${_flags}>")
    elseif(_kind STREQUAL "CFLAGS")
      add_compile_options("$<$<AND:${_hardened},$<COMPILE_LANGUAGE:C>>:${_flags}>")
    else()
      add_compile_options("$<$<AND:${_hardened},$<COMPILE_LANGUAGE:CXX>>:${_flags}>")
    endif()
  endforeach()
endif()
