#include "state.h"

#include "common/asio_compat.h"

namespace zefra::bridge {

using namespace common::asio_compat;

bool is_loopback_address(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
    return v6 == asio::ip::address_v6::loopback();
}

BridgeState::BridgeState(std::shared_ptr<EventSink> sink, BridgeOptions opts)
    : options(std::move(opts)),
      events(std::move(sink)),
      outbound(Broadcast::create(kOutboundCapacity)),
      pairing(load_devices(options.folder / kDevicesFileName), options.folder / kDevicesFileName, options.clock,
              options.log, options.pins) {}

void BridgeState::emit(const char* name, const Json& payload) const {
    if (events) events->emit_event(name, payload);
}

}  // namespace zefra::bridge
