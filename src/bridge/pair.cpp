#include "pair.h"

#include <cstdio>

#include "common/json.h"
#include "common/secret.h"
#include "file_write.h"
#include "folder.h"
#include "text.h"

namespace zefra::bridge {

using common::OrderedJson;

std::string devices_file_text(const std::vector<PairedDevice>& devices) {
    OrderedJson list = OrderedJson::array();
    for (const auto& d : devices) {
        OrderedJson entry;
        entry["token"] = d.token;
        entry["paired_at"] = d.paired_at;
        entry["label"] = d.label ? OrderedJson(*d.label) : OrderedJson(nullptr);
        list.push_back(std::move(entry));
    }
    OrderedJson file;
    file["devices"] = std::move(list);
    return file.dump(2);
}

std::vector<PairedDevice> load_devices(const std::filesystem::path& file) {
    auto text = read_file(file);
    if (!text) return {};
    auto doc = common::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return {};
    auto list = doc.find("devices");
    if (list == doc.end() || !list->is_array()) return {};
    std::vector<PairedDevice> devices;
    for (const auto& item : *list) {
        if (!item.is_object()) return {};
        auto token = item.find("token");
        auto at = item.find("paired_at");
        auto label = item.find("label");
        if (token == item.end() || !token->is_string()) return {};
        // An unsigned integer: negative numbers and fractions make the whole file unreadable.
        if (at == item.end() || !at->is_number_unsigned()) return {};
        PairedDevice d{token->get<std::string>(), at->get<std::uint64_t>(), std::nullopt};
        if (label != item.end() && !label->is_null()) {
            if (!label->is_string()) return {};
            d.label = label->get<std::string>();
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

const char* reason_text(PairRefusal refusal) {
    switch (refusal) {
    case PairRefusal::locked: return "locked";
    case PairRefusal::lan_disabled: return "lan-disabled";
    case PairRefusal::wrong_pin: return "wrong-pin";
    }
    return "lan-disabled";
}

PinSource random_pin_source() {
    return [] { return common::random_below(1'000'000); };
}

PairState::PairState(std::vector<PairedDevice> devices, std::filesystem::path devices_file,
                     std::shared_ptr<const Clock> clock, Log log, PinSource pins)
    : devices_(std::move(devices)),
      devices_file_(std::move(devices_file)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      pins_(std::move(pins)) {}

void PairState::apply_lan_mode(bool lan_mode) {
    if (!lan_mode) {
        clear_pin();
        return;
    }
    std::unique_lock lock(mutex_);
    auto now = clock_->now();
    if (current_pin_locked(now)) return;
    rotate_pin_locked(now);
    lock.unlock();
    log_("[bridge] LAN mode activo: PIN de pareo generado (expira en 60s)");
}

std::optional<std::string> PairState::current_pin_locked(std::chrono::steady_clock::time_point now) {
    if (!pin_) return std::nullopt;
    if (pin_expires_at_ && now >= *pin_expires_at_) {
        pin_.reset();
        pin_expires_at_.reset();
        return std::nullopt;
    }
    return pin_;
}

std::optional<std::string> PairState::current_pin() {
    std::lock_guard lock(mutex_);
    return current_pin_locked(clock_->now());
}

std::string PairState::rotate_pin_locked(std::chrono::steady_clock::time_point now) {
    std::uint32_t number = pins_() % 1'000'000;  // the source already draws below 10^6
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(number));
    pin_ = digits;
    pin_expires_at_ = now + kPinLife;
    guesses_.end_lockouts();
    return *pin_;
}

std::string PairState::rotate_pin() {
    std::lock_guard lock(mutex_);
    return rotate_pin_locked(clock_->now());
}

std::optional<std::int64_t> PairState::pin_remaining_secs() {
    std::lock_guard lock(mutex_);
    auto now = clock_->now();
    if (!pin_expires_at_ || *pin_expires_at_ <= now) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(*pin_expires_at_ - now).count();
}

void PairState::clear_pin() {
    std::lock_guard lock(mutex_);
    pin_.reset();
    pin_expires_at_.reset();
    guesses_.end_lockouts();
}

bool PairState::is_paired_token(std::string_view token) const {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (const auto& d : devices_) found |= common::constant_time_equal(d.token, token);
    return found;
}

std::variant<std::string, PairRefusal> PairState::pair_device(const std::string& address, std::string_view pin,
                                                              std::optional<std::string> label) {
    std::string token;
    {
        std::lock_guard lock(mutex_);
        auto now = clock_->now();
        if (!guesses_.allows(address, now)) return PairRefusal::locked;
        if (pin_expires_at_ && now >= *pin_expires_at_) {
            pin_.reset();
            pin_expires_at_.reset();
            return PairRefusal::lan_disabled;
        }
        if (!pin_) return PairRefusal::lan_disabled;
        if (!common::constant_time_equal(pin, *pin_)) {
            guesses_.record_wrong(address, now);
            return PairRefusal::wrong_pin;
        }
        token = common::random_hex(kDeviceTokenBytes);
        devices_.push_back({token, clock_->unix_seconds().value_or(0), std::move(label)});
    }
    persist_devices();
    return token;
}

bool PairState::revoke_device(std::string_view token) {
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(devices_, [&](const PairedDevice& d) {
            bool match = common::constant_time_equal(d.token, token);
            removed |= match;
            return match;
        });
    }
    if (removed) persist_devices();
    return removed;
}

std::vector<PairedDevice> PairState::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void PairState::persist_devices() {
    auto copy = devices();
    (void)create_folder(devices_file_.parent_path());
    std::string text;
    try {
        text = devices_file_text(copy);
    } catch (const std::exception& e) {
        log_(format_line("[bridge] failed to serialize tokens: {}", e.what()));
        return;
    }
    // Device tokens let a tablet in: only the user may read them.
    if (auto ec = replace_private_file(devices_file_, text))
        log_(format_line("[bridge] failed to persist tokens to {}: {}", devices_file_.string(), ec.message()));
}

std::optional<std::string> read_loopback_token(const std::filesystem::path& folder) {
    auto content = read_file(folder / kTokenFileName);
    if (!content || !is_valid_utf8(*content)) return std::nullopt;
    auto trimmed = trim_unicode_space(*content);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

void ensure_loopback_token(const std::filesystem::path& folder, const Log& log) {
    auto path = folder / kTokenFileName;
    if (read_loopback_token(folder)) {
        tighten_private_file(path, log);
        return;
    }
    std::string token = common::random_hex(kLoopbackTokenBytes);
    if (auto ec = create_folder(folder)) {
        log(format_line("[bridge] no se pudo crear dir para token: {}", ec.message()));
        return;
    }
    if (auto ec = replace_private_file(path, token)) {
        log(format_line("[bridge] no se pudo escribir token: {}", ec.message()));
        return;
    }
    restrict_new_private_file(path, log);
}

}  // namespace zefra::bridge
