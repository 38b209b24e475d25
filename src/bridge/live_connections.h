#pragma once
// Connections past their TCP accept, so that revoking a device or switching the LAN off can end
// the ones that may no longer stay. Usable from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zefra::bridge {

// Reasons sent in the close frame of a connection the bridge ends, in the style of the login
// refusals.
inline constexpr const char* kDeviceRevoked = "device-revoked";
inline constexpr const char* kLanDisabled = "lan-disabled";

class LiveConnections {
    struct Shared;

public:
    // Ends one connection, telling it why; called outside the lock and must only schedule work.
    using Closer = std::function<void(std::string_view reason)>;

    // A connection's entry; removed when destroyed.
    class Entry {
    public:
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        Entry(Entry&& other) noexcept = default;
        Entry& operator=(Entry&& other) = delete;
        ~Entry();

        // The device token a network connection logged in or paired with.
        void set_device(std::string token);

    private:
        friend class LiveConnections;
        Entry(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
        std::shared_ptr<Shared> shared_;  // null once moved from
        std::uint64_t id_;
    };

    // The LAN period a connection accepted now belongs to; taken at accept.
    std::uint64_t lan_period() const;

    // Nothing for a network connection accepted in a LAN period that has ended since: the LAN
    // was switched off between its accept and this call.
    std::optional<Entry> add(bool network, std::uint64_t lan_period, Closer close);

    // Closes every connection of that device; returns how many.
    std::size_t close_device(std::string_view token);
    // Ends the LAN period and closes every network connection; returns how many.
    std::size_t close_network();

    std::size_t count() const;

private:
    struct Item {
        std::uint64_t id;
        bool network;
        std::string device;  // empty until a network login names one
        Closer close;
    };
    struct Shared {
        mutable std::mutex mutex;
        std::list<Item> items;
        std::uint64_t next_id = 0;
        std::uint64_t lan_period = 0;
    };
    std::size_t close_where(const std::function<bool(const Item&)>& match, const char* reason);

    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace zefra::bridge
