// winsock2.h must come before windows.h (pulled in by iphlpapi.h).
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "addresses.h"
#include "common/utf16_windows.h"

namespace zefra::bridge {

const char* platform_name() { return "windows"; }

std::vector<InterfaceAddress> platform_addresses() {
    std::vector<InterfaceAddress> out;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list's size is only known by asking; it can grow between two calls, so ask a few times.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        const bool loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        const std::string name = adapter->FriendlyName ? zefra::common::utf16_to_utf8_lossy(adapter->FriendlyName) : "";
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* raw = unicast->Address.lpSockaddr;
            if (!raw || (raw->sa_family != AF_INET && raw->sa_family != AF_INET6)) continue;
            char text[INET6_ADDRSTRLEN] = {};
            const void* bytes = raw->sa_family == AF_INET
                                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(raw)->sin_addr)
                                    : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(raw)->sin6_addr);
            if (!inet_ntop(raw->sa_family, bytes, text, sizeof text)) continue;
            out.push_back({name, text, raw->sa_family == AF_INET6, loopback});
        }
    }
    return out;
}

}  // namespace zefra::bridge
