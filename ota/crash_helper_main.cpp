// Installs and stages one bundle archive in a bundle store, the way the
// bundle updater does once the archive in its memory is verified: unpacked,
// installed and staged. The fault-injection test runs it
// under strace and kills it at chosen system calls. It writes "start" to
// standard output right before the store is touched, so that the test can
// tell the program's own start-up calls from those of the sequence.
//
//   ota_crash_helper <store directory> <runtime id> <archive> <bundle id>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "ota/store.h"
#include "ota/unpack.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::ifstream in(argv[3], std::ios::binary);
  std::ostringstream archive;
  archive << in.rdbuf();
  const std::string data = archive.str();
  gw::ota::Store store(argv[1], argv[2]);
  const std::string id = argv[4];

  (void)!::write(1, "start\n", 6);
  auto lock = store.try_lock();
  if (!lock || !*lock) return 7;
  auto staging = store.prepare_staging();
  if (!staging) return 3;
  if (!gw::ota::unpack_tar_gz(data, *staging)) return 4;
  if (!store.install(id)) return 5;
  if (!store.stage(id)) return 6;
  return 0;
}
