// The real classifier of peers. The other bridge tests replace it (so that clients from
// 127.0.0.2 can play LAN devices); this one checks the classifier the host uses.
#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

#include "bridge.h"

namespace zefra::bridge {
namespace {

TEST(IsLoopbackAddress, OnlyAddressesOfThisMachine) {
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},  // IPv4 loopback written as an IPv4-mapped IPv6 address
        {"192.168.1.20", false},     // LAN
        {"8.8.8.8", false},          // public
        {"::", false},
        {"0.0.0.0", false},
        {"::ffff:192.168.1.20", false},
        {"128.0.0.1", false},
        {"::2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_loopback_address(boost::asio::ip::make_address(c.address)), c.loopback) << c.address;
}

}  // namespace
}  // namespace zefra::bridge
