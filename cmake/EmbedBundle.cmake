# gradewise_embed_bundle(<library target> <bundle folder>)
# Makes a static library that defines gw::ota::embedded_bundle() with every
# file of the folder Brotli-compressed. The embedding tool runs on every build
# but rewrites its output only when the folder's content changes. The bundle
# id is written to <binary dir>/<target>/bundle_id.txt and recorded in the
# target property GRADEWISE_BUNDLE_ID_FILE, for tests and the release tool.
function(gradewise_embed_bundle target folder)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(out_cpp "${out_dir}/embedded_bundle_data.cpp")
  set(id_file "${out_dir}/bundle_id.txt")
  file(MAKE_DIRECTORY "${out_dir}")
  add_custom_target(${target}_generate
    COMMAND gw_embed_bundle "${folder}" "${out_cpp}" "${id_file}"
    BYPRODUCTS "${out_cpp}" "${id_file}"
    COMMENT "Embedding the bundle in ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out_cpp}")
  add_dependencies(${target} ${target}_generate)
  target_link_libraries(${target} PUBLIC gw_ota)
  set_target_properties(${target} PROPERTIES GRADEWISE_BUNDLE_ID_FILE "${id_file}")
endfunction()
