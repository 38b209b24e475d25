#pragma once
// Paired network devices, the pairing PIN with its life and lock-out, and the loopback token.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clock.h"
#include "log.h"
#include "pin_guesses.h"

namespace zefra::bridge {

inline constexpr std::chrono::seconds kPinLife{60};
inline constexpr std::size_t kDeviceTokenBytes = 16;
inline constexpr std::size_t kLoopbackTokenBytes = 32;

struct PairedDevice {
    std::string token;              // 32 lower-case hex digits
    std::uint64_t paired_at = 0;    // seconds since 1970, 0 if the clock was earlier
    std::optional<std::string> label;

    bool operator==(const PairedDevice&) const = default;
};

// bridge.tokens.json: {"devices": [...]}, each device's keys in the order token, paired_at,
// label, two-space indented. Throws common::Json::exception if a label cannot be encoded.
std::string devices_file_text(const std::vector<PairedDevice>& devices);
// Anything missing, unreadable or not of that exact shape gives an empty list.
std::vector<PairedDevice> load_devices(const std::filesystem::path& file);

enum class PairRefusal { locked, lan_disabled, wrong_pin };
const char* reason_text(PairRefusal refusal);  // "locked", "lan-disabled", "wrong-pin"

// Draws a PIN number in [0, 999999]; replaced in tests to get PINs with leading zeros.
using PinSource = std::function<std::uint32_t()>;
PinSource random_pin_source();

// Shared between the shell's command handlers and the connection tasks. Every operation
// takes the lock itself and never holds it across a file write.
class PairState {
public:
    PairState(std::vector<PairedDevice> devices, std::filesystem::path devices_file,
              std::shared_ptr<const Clock> clock, Log log, PinSource pins = random_pin_source());

    // LAN off clears the PIN; LAN on makes one available if none is valid.
    void apply_lan_mode(bool lan_mode);
    std::optional<std::string> current_pin();
    std::string rotate_pin();
    std::optional<std::int64_t> pin_remaining_secs();
    void clear_pin();

    bool is_paired_token(std::string_view token) const;
    // The new device token, or why pairing was refused. `address` is the peer's address without
    // its port: wrong PINs lock out that address (see PinGuessLimit).
    std::variant<std::string, PairRefusal> pair_device(const std::string& address, std::string_view pin,
                                                       std::optional<std::string> label);
    bool revoke_device(std::string_view token);
    std::vector<PairedDevice> devices() const;
    void persist_devices();

private:
    std::optional<std::string> current_pin_locked(std::chrono::steady_clock::time_point now);
    std::string rotate_pin_locked(std::chrono::steady_clock::time_point now);

    mutable std::mutex mutex_;
    std::vector<PairedDevice> devices_;
    std::optional<std::string> pin_;
    std::optional<std::chrono::steady_clock::time_point> pin_expires_at_;
    PinGuessLimit guesses_;

    const std::filesystem::path devices_file_;
    const std::shared_ptr<const Clock> clock_;
    const Log log_;
    const PinSource pins_;
};

// The loopback token file: made once, kept across runs, read anew at every loopback login.
void ensure_loopback_token(const std::filesystem::path& folder, const Log& log);
// Trimmed content; nothing when the file is missing, not UTF-8 or blank.
std::optional<std::string> read_loopback_token(const std::filesystem::path& folder);

}  // namespace zefra::bridge
