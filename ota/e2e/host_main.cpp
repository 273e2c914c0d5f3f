// The desktop host as the product builds it, with two test settings taken
// from its command line: the release server's manifest URL (the test's own
// loopback server on a free port) and the delay before the first update
// check. Used by the over-the-air end-to-end test only; the product's entry
// takes no arguments.
//
//   gradewise-ota-e2e-host <manifest url> <first check delay in ms>
#include <chrono>
#include <cstdio>
#include <string>

#include "host/launch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: gradewise-ota-e2e-host <manifest url> <first check delay in ms>\n", stderr);
    return 2;
  }
  return gw::host::launch({
      .devtools = gw::host::DevTools::On,
      .manifest_url = std::string(argv[1]),
      .first_check_delay = std::chrono::milliseconds(std::stol(argv[2])),
  });
}
