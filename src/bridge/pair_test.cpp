// PIN life, lock-out and device list of PairState, with a hand-moved clock.
#include <fstream>
#include <regex>
#include <set>

#include "folder.h"
#include "pair.h"
#include "test_support.h"

namespace zefra::bridge::testing {
namespace {

const std::string kTablet = "192.168.1.20";

std::string outcome(const std::variant<std::string, PairRefusal>& r) {
    return std::holds_alternative<PairRefusal>(r) ? reason_text(std::get<PairRefusal>(r)) : "paired";
}

class Pairing : public ::testing::Test {
protected:
    PairState make(std::uint32_t pin_number = 123456, std::vector<PairedDevice> devices = {}) {
        return PairState(std::move(devices), dir.path() / "bridge.tokens.json", clock, log.sink(),
                         [pin_number] { return pin_number; });
    }
    ScratchFolder dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LogLines log;
};

TEST_F(Pairing, PinIsSixDigitsAndLivesSixtySeconds) {
    for (std::uint32_t n : {0u, 7u, 4200u, 999999u}) {
        auto s = make(n);
        auto pin = s.rotate_pin();
        EXPECT_EQ(pin.size(), 6u);
        EXPECT_EQ(std::stoul(pin), n);
    }
    auto s = make(42);
    EXPECT_EQ(s.current_pin(), std::nullopt);
    EXPECT_EQ(s.rotate_pin(), "000042");
    EXPECT_EQ(s.pin_remaining_secs(), 60);
    clock->advance(59999ms);
    EXPECT_EQ(s.current_pin(), "000042");
    EXPECT_EQ(s.pin_remaining_secs(), 0);  // less than a whole second left
    clock->advance(1ms);
    EXPECT_EQ(s.current_pin(), std::nullopt);
    EXPECT_EQ(s.pin_remaining_secs(), std::nullopt);
}

TEST_F(Pairing, WrongPinLocksForFiveSecondsAndRotationEndsTheLock) {
    auto s = make(42);
    s.rotate_pin();
    auto refused = [](const std::variant<std::string, PairRefusal>& r) {
        return std::holds_alternative<PairRefusal>(r) ? reason_text(std::get<PairRefusal>(r)) : "paired";
    };
    EXPECT_STREQ(refused(s.pair_device(kTablet, "42", std::nullopt)), "wrong-pin");
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", std::nullopt)), "locked");
    clock->advance(4999ms);
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", std::nullopt)), "locked");
    clock->advance(1ms);
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", std::nullopt)), "paired");
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", "second")), "paired");  // the PIN is not used up

    EXPECT_STREQ(refused(s.pair_device(kTablet, "000043", std::nullopt)), "wrong-pin");
    s.rotate_pin();
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", std::nullopt)), "paired");
    EXPECT_STREQ(refused(s.pair_device(kTablet, "0000420", std::nullopt)), "wrong-pin");
    s.clear_pin();
    EXPECT_STREQ(refused(s.pair_device(kTablet, "000042", std::nullopt)), "lan-disabled");
}

TEST_F(Pairing, AWrongPinLocksOutOnlyTheAddressItCameFrom) {
    auto s = make(42);
    s.rotate_pin();
    const std::string guesser = "192.168.1.66";
    // The guesser tries again as soon as its lock-out ends; the owner's correct PIN from another
    // address goes through every time.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(outcome(s.pair_device(guesser, "999999", std::nullopt)), "wrong-pin");
        EXPECT_EQ(outcome(s.pair_device(guesser, "000042", std::nullopt)), "locked");
        EXPECT_EQ(outcome(s.pair_device(kTablet, "000042", std::nullopt)), "paired");
        clock->advance(4999ms);
        EXPECT_EQ(outcome(s.pair_device(guesser, "999999", std::nullopt)), "locked");
        clock->advance(1ms);
    }
    EXPECT_EQ(s.devices().size(), 10u);
}

TEST_F(Pairing, AllAddressesTogetherGetThirtyWrongPinsInAnySixtySeconds) {
    auto s = make(42);
    s.rotate_pin();
    auto address = [](int n) { return "10.0.0." + std::to_string(n); };
    // Thirty addresses, one wrong PIN a second: none of them is refused before its guess.
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(outcome(s.pair_device(address(n), "999999", std::nullopt)), "wrong-pin") << n;
        clock->advance(1s);
    }
    // t = 30 s: the budget is spent, for new addresses and for those whose own lock-out is over.
    EXPECT_EQ(outcome(s.pair_device(kTablet, "000042", std::nullopt)), "locked");
    EXPECT_EQ(outcome(s.pair_device(address(1), "000042", std::nullopt)), "locked");
    // A new PIN ends the lock-outs of addresses but does not refill the budget.
    s.rotate_pin();
    EXPECT_EQ(outcome(s.pair_device(kTablet, "000042", std::nullopt)), "locked");
    // t = 60 s: the first wrong PIN (t = 0) has left the window, leaving room for one more.
    clock->advance(29999ms);
    EXPECT_EQ(outcome(s.pair_device(kTablet, "000042", std::nullopt)), "locked");
    clock->advance(1ms);
    EXPECT_EQ(outcome(s.pair_device(kTablet, "000042", std::nullopt)), "paired");  // a success spends nothing
    EXPECT_EQ(outcome(s.pair_device(address(31), "999999", std::nullopt)), "wrong-pin");
    EXPECT_EQ(outcome(s.pair_device(address(32), "000042", std::nullopt)), "locked");
    clock->advance(1s);  // t = 61 s: the second one (t = 1 s) has left too
    EXPECT_EQ(outcome(s.pair_device(address(32), "000042", std::nullopt)), "paired");
}

TEST_F(Pairing, ExpiredOrMissingPinIsLanDisabled) {
    auto s = make(42);
    auto r = s.pair_device(kTablet, "000042", std::nullopt);
    EXPECT_EQ(std::get<PairRefusal>(r), PairRefusal::lan_disabled);
    s.rotate_pin();
    clock->advance(60s);
    r = s.pair_device(kTablet, "000042", std::nullopt);
    EXPECT_EQ(std::get<PairRefusal>(r), PairRefusal::lan_disabled);
}

TEST_F(Pairing, ApplyLanModeMakesOrClearsThePinWithoutLoggingIt) {
    auto s = make(42);
    s.apply_lan_mode(true);
    EXPECT_EQ(s.current_pin(), "000042");
    ASSERT_EQ(log.lines.snapshot().size(), 1u);
    EXPECT_EQ(log.lines.snapshot()[0].find("000042"), std::string::npos);
    clock->advance(30s);
    s.apply_lan_mode(true);  // a valid PIN is kept, with its expiry
    EXPECT_EQ(s.pin_remaining_secs(), 30);
    EXPECT_EQ(log.lines.snapshot().size(), 1u);
    s.apply_lan_mode(false);
    EXPECT_EQ(s.current_pin(), std::nullopt);
}

TEST_F(Pairing, PairedDevicesArePersistedAndRevoked) {
    auto s = make(42);
    s.rotate_pin();
    auto token = std::get<std::string>(s.pair_device(kTablet, "000042", "Tab"));
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(s.is_paired_token(token));
    EXPECT_FALSE(s.is_paired_token(token.substr(1)));
    EXPECT_FALSE(s.is_paired_token(token + "0"));
    EXPECT_FALSE(s.is_paired_token(""));
    auto loaded = load_devices(dir.path() / "bridge.tokens.json");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], (PairedDevice{token, *clock->unix_seconds(), "Tab"}));

    EXPECT_TRUE(s.revoke_device(token));
    EXPECT_FALSE(s.is_paired_token(token));
    EXPECT_FALSE(s.revoke_device(token));
    EXPECT_TRUE(load_devices(dir.path() / "bridge.tokens.json").empty());
}

TEST_F(Pairing, RevokeRemovesEveryCopyOfAToken) {
    std::vector<PairedDevice> devices{{"aa", 1, std::nullopt}, {"bb", 2, std::nullopt}, {"aa", 3, "x"}};
    auto s = make(1, devices);
    EXPECT_TRUE(s.revoke_device("aa"));
    EXPECT_EQ(s.devices(), (std::vector<PairedDevice>{{"bb", 2, std::nullopt}}));
}

TEST_F(Pairing, PairingTimeIsZeroBefore1970) {
    clock->set_before_1970(true);
    auto s = make(5);
    s.rotate_pin();
    ASSERT_TRUE(std::holds_alternative<std::string>(s.pair_device(kTablet, "000005", std::nullopt)));
    EXPECT_EQ(s.devices().at(0).paired_at, 0u);
}

TEST_F(Pairing, UnwritableDevicesFileIsLoggedAndMemoryKeepsTheDevice) {
    auto s = PairState({}, dir.path() / "missing-dir-is-a-file" / "bridge.tokens.json", clock, log.sink(),
                       [] { return 1u; });
    std::ofstream(dir.path() / "missing-dir-is-a-file") << "x";
    s.rotate_pin();
    auto token = std::get<std::string>(s.pair_device(kTablet, "000001", std::nullopt));
    EXPECT_TRUE(s.is_paired_token(token));
    auto path = (dir.path() / "missing-dir-is-a-file" / "bridge.tokens.json").string();
#ifdef _WIN32
    // Windows reports a file in the folder's place as a path not found.
    const std::string reason = std::error_code(3, std::system_category()).message();
#else
    const std::string reason = std::make_error_code(std::errc::not_a_directory).message();
#endif
    EXPECT_TRUE(log.has("[bridge] failed to persist tokens to " + path + ": " + reason));
}

TEST(PinSource, RandomPinsCoverTheRange) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        auto n = random_pin_source()();
        ASSERT_LT(n, 1'000'000u);
        seen.insert(n);
    }
    EXPECT_GT(seen.size(), 1900u);  // 2000 draws from a million rarely collide
}

}  // namespace
}  // namespace zefra::bridge::testing
