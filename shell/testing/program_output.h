// For tests that read what an outside program (pdfinfo, pdftotext, lpstat)
// says about the files and queues the program under test made.
#pragma once

#include <cstdio>
#include <string>

namespace gw::shell::page_test {

// Everything `command` (run by /bin/sh) writes to its standard output.
inline std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace gw::shell::page_test
