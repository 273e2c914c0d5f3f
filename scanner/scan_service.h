// The scan service behind the scanner commands: the device list, one scan at
// a time, and the choice of route — the scanner bridge, NAPS2 through its
// WIA driver, or NAPS2 through TWAIN for Fujitsu fi-series scanners — with
// the fallbacks between them, so that no route ever delivers a page twice.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "base/result.h"
#include "scanner/bridge.h"
#include "scanner/naps2.h"
#include "scanner/records.h"
#include "scanner/work_folder.h"

namespace gw::scanner {

struct ScanServiceOptions {
  BridgeOptions bridge;
  Naps2Options naps2;
  WorkFolderOptions folders;
};

struct ScannerList {
  std::vector<Device> devices;
  bool naps2 = false;
};

class ScanService {
 public:
  explicit ScanService(ScanServiceOptions options = {}) : m_options(std::move(options)) {}

  // A stop ends the external programs the call started (its caller has gone).
  [[nodiscard]] Result<ScannerList> list(std::stop_token stop = {}) const;

  // Fails at once with "A scan is already running." while another scan runs.
  // A stop ends the scan's programs, and no other route is tried after it.
  [[nodiscard]] Result<std::uint32_t> scan(const Device& device, const ScanSettings& settings, ScanEvents& events,
                                           std::stop_token stop = {});

  [[nodiscard]] bool scanning() const { return m_scanning.load(); }

 private:
  [[nodiscard]] ScanServiceOptions options_for(std::stop_token stop) const;

  ScanServiceOptions m_options;
  std::atomic<bool> m_scanning = false;
};

}  // namespace gw::scanner
