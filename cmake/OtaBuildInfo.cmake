# Run with cmake -P at build time. Derives the runtime id of the native build
# from the content of its sources (tests and the web client excluded) and
# writes ota_build_info.h with it and the update public key. The header and
# runtime_id.txt are only rewritten when they change.
#   -DSOURCE_DIR= -DHEADER= -DTEXT= -DENVIRONMENT= -DPUBLIC_KEY=
set(files "")
foreach(folder host shell ota scanner scan_folder print base)
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*")
  list(APPEND files ${found})
endforeach()
list(FILTER files INCLUDE REGEX "\\.(c|cc|cpp|h|hpp|sh|ps1)$")
list(FILTER files EXCLUDE REGEX "(_test\\.cpp$|/testdata/|/e2e/)")
list(SORT files)
set(listing "")
foreach(file IN LISTS files)
  file(SHA1 "${SOURCE_DIR}/${file}" hash)
  string(APPEND listing "${file} ${hash}\n")
endforeach()
string(SHA1 build_hash "${listing}")
set(runtime_id "gradewise/${ENVIRONMENT}/${build_hash}")
file(CONFIGURE OUTPUT "${HEADER}" CONTENT "// Generated at build time. Do not edit.
#pragma once
#include <string_view>
namespace gw::ota {
inline constexpr std::string_view kRuntimeId = \"${runtime_id}\";
inline constexpr std::string_view kUpdatePublicKey = \"${PUBLIC_KEY}\";
}  // namespace gw::ota
")
file(CONFIGURE OUTPUT "${TEXT}" CONTENT "${runtime_id}")
