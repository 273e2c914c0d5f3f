# cmake -DFROM=<built client> -DSCRIPT=<file.js> -DTO=<folder> -P AddPageScript.cmake
# Copies the built web client to TO and has its index.html load SCRIPT (as
# /<name of SCRIPT>) after the client's own scripts. Test builds of the host
# use it to carry a script that works the real client. The other .js files
# beside SCRIPT come along too: the helpers it imports as /<name>.
file(REMOVE_RECURSE "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}")
get_filename_component(name "${SCRIPT}" NAME)
get_filename_component(dir "${SCRIPT}" DIRECTORY)
file(GLOB scripts "${dir}/*.js")
file(COPY ${scripts} DESTINATION "${TO}")
file(READ "${TO}/index.html" page)
string(FIND "${page}" "</head>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FROM}/index.html has no </head>")
endif()
string(REPLACE "</head>" "  <script type=\"module\" src=\"/${name}\"></script>\n  </head>" page "${page}")
file(WRITE "${TO}/index.html" "${page}")
