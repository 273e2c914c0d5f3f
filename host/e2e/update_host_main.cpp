// The desktop host as the product builds it, claiming the version given at
// build time (GW_E2E_VERSION): the newer program that the installer update
// end-to-end test publishes and installs over the product's version.
#include "host/launch.h"

int main() { return gw::host::launch({.devtools = gw::host::DevTools::On, .version = std::string(GW_E2E_VERSION)}); }
