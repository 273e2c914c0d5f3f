# gradewise_embed_text(<output .cpp> INPUT <file> NAME <variable> HEADER <header> NAMESPACE <namespace>)
# Generates <output .cpp>, which defines the std::string_view <variable>
# (declared in <header>, in <namespace>) holding the exact bytes of <file>,
# for scripts the program carries as files of their own.
include_guard(GLOBAL)

function(gradewise_embed_text output)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;NAME;HEADER;NAMESPACE" "")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_text.cmake")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${arg_INPUT} -DOUTPUT=${output} -DNAME=${arg_NAME}
            -DHEADER=${arg_HEADER} -DNAMESPACE=${arg_NAMESPACE}
            -P ${script}
    DEPENDS "${arg_INPUT}" "${script}"
    VERBATIM)
endfunction()
