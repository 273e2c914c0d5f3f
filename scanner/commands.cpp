#include "scanner/commands.h"

#include "scanner/records.h"

namespace gw::scanner {
namespace {

// Sends the scan's events into the page's channel as they happen.
class ChannelEvents final : public ScanEvents {
 public:
  explicit ChannelEvents(std::shared_ptr<host::Channel> channel) : m_channel(std::move(channel)) {}
  void page(std::string_view jpeg_bytes) override { m_channel->send(page_event(jpeg_bytes)); }
  void status(std::string_view message) override { m_channel->send(status_event(message)); }

 private:
  std::shared_ptr<host::Channel> m_channel;
};

}  // namespace

host::CommandBody scanner_list(ScanService& service) {
  return [&service](const host::Args&, host::Context& context) -> host::CommandResult {
    const auto list = GW_TRY(service.list(context.abandoned));
    return to_json(list.devices, list.naps2);
  };
}

host::CommandBody scanner_scan(ScanService& service) {
  return [&service](const host::Args& args, host::Context& context) -> host::CommandResult {
    const auto device = GW_TRY(read_device(args.json("device"), "device", "scanner_scan"));
    const auto settings = GW_TRY(read_settings(args.json("settings"), "settings", "scanner_scan"));
    ChannelEvents events(args.channel("onEvent"));
    const auto pages = GW_TRY(service.scan(device, settings, events, context.abandoned));
    return host::Json(pages);
  };
}

// This host leaves every page as it is and never looks at the image.
host::CommandResult page_upright(const host::Args&, host::Context&) { return host::Json(nullptr); }

}  // namespace gw::scanner
