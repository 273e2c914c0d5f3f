// Places a verified installer archive beside the running version and
// installs it, the way the installer updater does after verification, then
// finishes a start of the new version, which switches `current` to it and
// removes the old one. The fault-injection test runs it under strace and kills it
// at chosen system calls. It writes "start" to standard output right before
// the installation is touched.
//
//   installer_crash_helper <root> <running version> <archive> <version>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ota/installer.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::ifstream in(argv[3], std::ios::binary);
  std::ostringstream archive;
  archive << in.rdbuf();
  const gw::ota::UserInstall install{.root = argv[1], .version = argv[2]};
  const std::string version = argv[4];

  (void)!::write(1, "start\n", 6);
  if (!gw::ota::place_version(install, version, archive.str())) return 3;
  if (!gw::ota::install_version(install, version)) return 4;
  gw::ota::finish_start({.root = install.root, .version = version});
  std::error_code ec;
  return std::filesystem::read_symlink(install.root / "current", ec) == version ? 0 : 5;
}
