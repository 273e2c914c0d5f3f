# Reads profiles/<GRADEWISE_PROFILE>.json and exposes each key as the CMake
# variable GRADEWISE_PROFILE_<key>; generates profile.h for the native code.
set(_profile_file "${CMAKE_CURRENT_LIST_DIR}/../profiles/${GRADEWISE_PROFILE}.json")
if(NOT EXISTS "${_profile_file}")
  message(FATAL_ERROR "No build profile ${GRADEWISE_PROFILE} (looked for ${_profile_file})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_profile_file}")
file(READ "${_profile_file}" _profile_json)
string(JSON _count LENGTH "${_profile_json}")
math(EXPR _last "${_count} - 1")
set(_profile_lines "")
foreach(_i RANGE ${_last})
  string(JSON _key MEMBER "${_profile_json}" ${_i})
  string(JSON _value GET "${_profile_json}" "${_key}")
  set(GRADEWISE_PROFILE_${_key} "${_value}")
  string(APPEND _profile_lines "inline constexpr std::string_view ${_key} = R\"(${_value})\";\n")
endforeach()
set(GRADEWISE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${GRADEWISE_GENERATED_DIR}/profile.h" CONTENT
"// Generated from profiles/${GRADEWISE_PROFILE}.json. Do not edit.
#pragma once
#include <string_view>
namespace gw::profile {
inline constexpr std::string_view name = \"${GRADEWISE_PROFILE}\";
${_profile_lines}}  // namespace gw::profile
")
add_library(gw_profile INTERFACE)
target_include_directories(gw_profile INTERFACE "${GRADEWISE_GENERATED_DIR}")
