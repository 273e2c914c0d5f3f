// The desktop program's entry. It takes no arguments and reads no
// environment variable of its own.
#include "host/launch.h"

#ifndef GW_DEVTOOLS
#define GW_DEVTOOLS 0
#endif

int main() { return gw::host::launch({.devtools = GW_DEVTOOLS ? gw::host::DevTools::On : gw::host::DevTools::Off}); }
