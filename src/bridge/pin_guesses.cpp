#include "pin_guesses.h"

namespace zefra::bridge {

void PinGuessLimit::forget_past(TimePoint now) {
    std::erase_if(locked_until_, [now](const auto& entry) { return entry.second <= now; });
    while (!recent_wrong_.empty() && recent_wrong_.front() + kWrongPinWindow <= now) recent_wrong_.pop_front();
}

bool PinGuessLimit::allows(const std::string& address, TimePoint now) {
    forget_past(now);
    return !locked_until_.contains(address) && recent_wrong_.size() < kWrongPinBudget;
}

void PinGuessLimit::record_wrong(const std::string& address, TimePoint now) {
    forget_past(now);
    locked_until_[address] = now + kPinLockout;
    recent_wrong_.push_back(now);
    // Callers ask allows() first; this only keeps the memory bounded if one does not.
    while (recent_wrong_.size() > kWrongPinBudget) recent_wrong_.pop_front();
}

void PinGuessLimit::end_lockouts() { locked_until_.clear(); }

}  // namespace zefra::bridge
