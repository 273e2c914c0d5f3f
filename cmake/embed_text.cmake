# Turns a text file into a C++ string_view with its exact bytes (line ends
# included), so a carried script is written out or injected byte for byte.
# -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<variable>
# -DHEADER=<header declaring it> -DNAMESPACE=<its namespace>
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n"
  "constexpr char kBytes[] = {\n${bytes}'\\0'};\n}  // namespace\n\n"
  "const std::string_view ${NAME}{kBytes, sizeof kBytes - 1};\n\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
