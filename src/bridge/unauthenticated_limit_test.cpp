// The counting of connections that wait to log in: refused or taking the oldest one's place.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "unauthenticated_limit.h"

namespace zefra::bridge {
namespace {

using WhenFull = UnauthenticatedLimit::WhenFull;

// Takes places in order and records which waiters were told to close.
struct Waiters {
    explicit Waiters(UnauthenticatedLimit& l) : limit(l) {}
    bool take(const std::string& name, const std::string& address) {
        auto place = limit.try_take(address, [this, name] { closed.push_back(name); });
        if (!place) return false;
        places.emplace_back(std::move(place));
        return true;
    }
    UnauthenticatedLimit& limit;
    std::vector<std::optional<UnauthenticatedLimit::Place>> places;
    std::vector<std::string> closed;
};

TEST(UnauthenticatedLimit, FullLimitsRefuseOrCloseTheOldestWaiter) {
    struct Take {
        const char* name;
        const char* address;
        bool taken;
    };
    struct Case {
        const char* title;
        std::size_t total, per_address;
        WhenFull when_full;
        std::vector<Take> takes;
        std::vector<std::string> closed;
        std::size_t count;
    };
    const Case cases[] = {
        {"refuse: the whole limit", 3, 3, WhenFull::refuse,
         {{"a", "x", true}, {"b", "y", true}, {"c", "x", true}, {"d", "z", false}}, {}, 3},
        {"refuse: one address's limit, others still get in", 4, 2, WhenFull::refuse,
         {{"a", "x", true}, {"b", "x", true}, {"c", "x", false}, {"d", "y", true}}, {}, 3},
        {"close oldest: full of waiters, each newcomer pushes out the oldest", 3, 3, WhenFull::close_oldest,
         {{"a", "x", true}, {"b", "x", true}, {"c", "x", true}, {"d", "x", true}, {"e", "x", true}}, {"a", "b"}, 3},
        {"close oldest: an address at its limit loses its own oldest, not another's", 4, 2, WhenFull::close_oldest,
         {{"a", "y", true}, {"b", "x", true}, {"c", "x", true}, {"d", "x", true}}, {"b"}, 3},
        {"close oldest: the whole limit hit from a new address frees the oldest of all", 2, 2, WhenFull::close_oldest,
         {{"a", "x", true}, {"b", "y", true}, {"c", "z", true}}, {"a"}, 2},
        {"close oldest: room left closes nobody", 3, 3, WhenFull::close_oldest,
         {{"a", "x", true}, {"b", "x", true}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        UnauthenticatedLimit limit(c.total, c.per_address, c.when_full);
        Waiters w(limit);
        for (const auto& t : c.takes) EXPECT_EQ(w.take(t.name, t.address), t.taken) << t.name;
        EXPECT_EQ(w.closed, c.closed);
        EXPECT_EQ(limit.count(), c.count);
    }
}

TEST(UnauthenticatedLimit, APlaceGivenBackOnceEvenWhenItsConnectionWasPushedOut) {
    UnauthenticatedLimit limit(2, 2, WhenFull::close_oldest);
    Waiters w(limit);
    ASSERT_TRUE(w.take("a", "x"));
    ASSERT_TRUE(w.take("b", "x"));
    ASSERT_TRUE(w.take("c", "x"));  // pushes "a" out
    EXPECT_EQ(w.closed, std::vector<std::string>{"a"});
    w.places[0].reset();  // "a" ends later: its place is already "c"'s
    EXPECT_EQ(limit.count(), 2U);
    ASSERT_TRUE(w.take("d", "x"));  // still full: pushes out "b", the oldest left
    EXPECT_EQ(w.closed, (std::vector<std::string>{"a", "b"}));
    w.places[2].reset();  // "c" logs in
    w.places[1].reset();
    EXPECT_EQ(limit.count(), 1U);
    ASSERT_TRUE(w.take("e", "x"));  // room again: nobody closed
    EXPECT_EQ(w.closed.size(), 2U);

    // A refusing limit frees the place of one that ends, for the next.
    UnauthenticatedLimit strict(1, 1);
    auto first = strict.try_take("x");
    ASSERT_TRUE(first);
    EXPECT_FALSE(strict.try_take("x"));
    first.reset();
    EXPECT_TRUE(strict.try_take("x"));
}

}  // namespace
}  // namespace zefra::bridge
