// The scan service behind the scanner commands: the device list, one scan at
// a time, and the choice of route — the scanner bridge, NAPS2 through its
// WIA driver, or NAPS2 through TWAIN for Fujitsu fi-series scanners — with
// the fallbacks between them, so that no route ever delivers a page twice.
#pragma once

#include <atomic>
#include <cstdint>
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

  [[nodiscard]] Result<ScannerList> list() const;

  // Fails at once with "A scan is already running." while another scan runs.
  [[nodiscard]] Result<std::uint32_t> scan(const Device& device, const ScanSettings& settings, ScanEvents& events);

  [[nodiscard]] bool scanning() const { return m_scanning.load(); }

 private:
  Result<std::uint32_t> run_route(const Device& device, const ScanSettings& settings, ScanEvents& events);

  ScanServiceOptions m_options;
  std::atomic<bool> m_scanning = false;
};

}  // namespace gw::scanner
