#include "scanner/scan_service.h"

namespace gw::scanner {
namespace {

constexpr std::string_view kTryingAnotherWay = "Trying another way to scan…";

// Clears the scanning flag however the scan ends: an answer, a failure, or an
// exception unwinding a call whose page has gone away.
class ScanningFlag {
 public:
  explicit ScanningFlag(std::atomic<bool>& flag) : m_flag(flag) {}
  ~ScanningFlag() { m_flag.store(false); }
  ScanningFlag(const ScanningFlag&) = delete;
  ScanningFlag& operator=(const ScanningFlag&) = delete;

 private:
  std::atomic<bool>& m_flag;
};

// Counts the pages that went out on the channel: whether a route may fall
// back depends on what the teacher already has, not on what a program says
// it scanned.
class DeliveryCount final : public ScanEvents {
 public:
  explicit DeliveryCount(ScanEvents& events) : m_events(events) {}
  void page(std::string_view jpeg_bytes) override {
    m_events.page(jpeg_bytes);
    ++m_pages;
  }
  void status(std::string_view message) override { m_events.status(message); }
  [[nodiscard]] std::uint32_t pages() const { return m_pages; }

 private:
  ScanEvents& m_events;
  std::uint32_t m_pages = 0;
};

Result<std::uint32_t> run_route(const ScanServiceOptions& o, const Device& device, const ScanSettings& settings,
                                DeliveryCount& events) {
  const auto naps2 = find_naps2(o.naps2);
  // Nobody waits for a scan whose call was abandoned; another route would only scan again.
  const auto abandoned = [&] { return o.bridge.stop.stop_requested(); };

  switch (settings.engine) {
    case Engine::Naps2:
      if (!naps2) return fail("NAPS2 isn't installed on this computer.");
      return naps2_scan(*naps2, device, settings, o.naps2, o.folders, events);
    case Engine::Wia: {
      auto result = bridge_run(o.bridge, o.folders, device, settings, events);
      if (!result) return fail(access_denied_mapping(result.message()));
      return result;
    }
    case Engine::Auto:
      break;
  }

  if (naps2 && fi_model(device.name)) {
    if (auto twin = find_twain_twin(*naps2, device.name, o.naps2)) {
      auto twain = twain_scan(*naps2, *twin, settings, o.naps2, o.folders, events);
      if (twain.result && *twain.result > 0) return twain.result;
      if (!twain.result && (events.pages() > 0 || twain.reported > 0 || twain.result.error().kind == kNoWorkFolder)) {
        return twain.result;
      }
      if (abandoned()) return twain.result;
      events.status(kTryingAnotherWay);
    }
  }

  auto wia = bridge_run(o.bridge, o.folders, device, settings, events);
  if (wia || abandoned()) return wia;
  if (naps2) {
    events.status(kTryingAnotherWay);
    return naps2_scan(*naps2, device, settings, o.naps2, o.folders, events);
  }
  return fail(access_denied_mapping(wia.message()));
}

}  // namespace

ScanServiceOptions ScanService::options_for(std::stop_token stop) const {
  ScanServiceOptions o = m_options;
  o.bridge.stop = stop;
  o.naps2.stop = std::move(stop);
  return o;
}

Result<ScannerList> ScanService::list(std::stop_token stop) const {
  auto devices = GW_TRY(bridge_list(options_for(std::move(stop)).bridge));
  return ScannerList{.devices = std::move(devices), .naps2 = find_naps2(m_options.naps2).has_value()};
}

Result<std::uint32_t> ScanService::scan(const Device& device, const ScanSettings& settings, ScanEvents& events,
                                        std::stop_token stop) {
  if (m_scanning.exchange(true)) return fail("A scan is already running.");
  ScanningFlag clear_on_exit(m_scanning);
  DeliveryCount counted(events);
  return run_route(options_for(std::move(stop)), device, settings, counted);
}

}  // namespace gw::scanner
