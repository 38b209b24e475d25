#pragma once
// Connections that have not authenticated yet (WebSocket handshake or first message pending).
// Each holds a socket and a task until it logs in or its wait runs out, so they are counted, in
// all and by peer address. When a limit is reached, a new connection is either closed before its
// handshake or, where a flood must not keep a legitimate companion out, takes the place of the
// oldest waiting connection, which is closed. Usable from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zefra::bridge {

// Network peers (LAN mode): 16 in all, 4 from one address, so one address cannot take every
// place the owner's tablet needs. Loopback peers are counted apart, so a flood from the network
// never keeps the key-pad plugin out. Every loopback peer has the same address, so a flood from
// this computer is answered by closing the oldest waiting loopback connection instead: a local
// companion logs in within milliseconds, well before a few newer connections push it out.
inline constexpr std::size_t kMaxUnauthenticatedNetwork = 16;
inline constexpr std::size_t kMaxUnauthenticatedNetworkPerAddress = 4;
inline constexpr std::size_t kMaxUnauthenticatedLoopback = 8;

class UnauthenticatedLimit {
    struct Counts;

public:
    enum class WhenFull { refuse, close_oldest };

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
        Place(std::shared_ptr<Counts> counts, std::uint64_t id) : counts_(std::move(counts)), id_(id) {}
        std::shared_ptr<Counts> counts_;  // null once moved from
        std::uint64_t id_;
    };

    UnauthenticatedLimit(std::size_t total, std::size_t per_address, WhenFull when_full = WhenFull::refuse);

    // A place for a new connection from `address`. When a limit is reached: nothing (refuse), or
    // the place of the oldest waiting connection that counts against that limit, whose `close` is
    // called (on this thread, outside the lock; it must only schedule work). `close` may be empty.
    std::optional<Place> try_take(const std::string& address, std::function<void()> close = {});
    std::size_t count() const;

private:
    struct Waiter {
        std::uint64_t id;
        std::string address;
        std::function<void()> close;
    };
    struct Counts {
        std::mutex mutex;
        std::list<Waiter> waiting;  // oldest first
        std::map<std::string, std::size_t, std::less<>> by_address;
        std::uint64_t next_id = 0;
        void remove(std::list<Waiter>::iterator it);
    };
    const std::size_t max_total_;
    const std::size_t max_per_address_;
    const WhenFull when_full_;
    const std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace zefra::bridge
