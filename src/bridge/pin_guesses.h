#pragma once
// How fast the pairing PIN may be guessed, by peer address and by all peers together.
//
// A wrong PIN locks out the address it came from for 5 s, so a peer guessing without pause
// cannot refuse the owner's correct PIN sent from another address. All addresses together get at
// most 30 wrong PINs in any 60 s, so many addresses cannot raise the odds of a guess much:
//   - before, one 5 s lock-out for everyone let at most 60 / 5 = 12 wrong PINs into a minute in
//     total; a PIN lives 60 s and has 10^6 values, so the chance of guessing one was about
//     12 / 10^6 = 1.2e-5 per PIN;
//   - now one address still gets at most 12 a minute, and all together at most 30 a minute, so at
//     most 30 during a PIN's life: 30 / 10^6 = 3e-5 per PIN, 2.5 times as much, the same order;
//   - one address alone (12 a minute) cannot use up the shared 30; it takes three or more
//     addresses guessing at full speed.
// A new PIN (or none) ends the lock-outs of addresses; the shared budget counts on, so changing
// PINs does not buy more guesses a minute.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace zefra::bridge {

inline constexpr std::chrono::seconds kPinLockout{5};
inline constexpr std::size_t kWrongPinBudget = 30;
inline constexpr std::chrono::seconds kWrongPinWindow{60};

// Not synchronised: PairState calls it under its lock.
class PinGuessLimit {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Whether a PIN from `address` (a peer address without port) may be compared at `now`.
    bool allows(const std::string& address, TimePoint now);
    // A wrong PIN from `address` at `now`: locks that address out and spends one of the budget.
    void record_wrong(const std::string& address, TimePoint now);
    // A new PIN or none: every address may guess again (the shared budget stays).
    void end_lockouts();

private:
    void forget_past(TimePoint now);

    std::map<std::string, TimePoint, std::less<>> locked_until_;  // by address; expired ones dropped
    std::deque<TimePoint> recent_wrong_;                          // within the window, oldest first
};

}  // namespace zefra::bridge
