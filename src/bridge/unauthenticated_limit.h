#pragma once
// Connections that have not authenticated yet (WebSocket handshake or first message pending).
// Each holds a socket and a task for up to 30 s + 30 s, so they are counted, in all and by peer
// address, and a connection over either limit is closed before its handshake. Usable from any
// thread.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zefra::bridge {

// Network peers (LAN mode): 16 in all, 4 from one address, so one address cannot take every
// place the owner's tablet needs. Loopback peers are counted apart, so a flood from the network
// never keeps the key-pad plugin out; 64 leaves room for many local companions connecting at once.
inline constexpr std::size_t kMaxUnauthenticatedNetwork = 16;
inline constexpr std::size_t kMaxUnauthenticatedNetworkPerAddress = 4;
inline constexpr std::size_t kMaxUnauthenticatedLoopback = 64;

class UnauthenticatedLimit {
    struct Counts;

public:
    // One connection's place; given back when destroyed (authenticated, refused or gone).
    class Place {
    public:
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place(Place&& other) noexcept = default;
        Place& operator=(Place&& other) = delete;
        ~Place();

    private:
        friend class UnauthenticatedLimit;
        Place(std::shared_ptr<Counts> counts, std::string address)
            : counts_(std::move(counts)), address_(std::move(address)) {}
        std::shared_ptr<Counts> counts_;  // null once moved from
        std::string address_;
    };

    UnauthenticatedLimit(std::size_t total, std::size_t per_address);

    // A place for a new connection from `address`, or nothing when either limit is reached.
    std::optional<Place> try_take(const std::string& address);
    std::size_t count() const;

private:
    struct Counts {
        std::mutex mutex;
        std::size_t total = 0;
        std::map<std::string, std::size_t, std::less<>> by_address;
    };
    const std::size_t max_total_;
    const std::size_t max_per_address_;
    const std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace zefra::bridge
