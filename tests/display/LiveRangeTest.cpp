// The ranges a live cast's plot shows: round ends, room on the side a curve left, the other side
// moved only as far as the data's margin.

#include "display/LiveRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marevo {
namespace {

TEST(LiveAutoRange, RoundsOutwardsAndGivesRoomOnlyWhereACurveLeft) {
    const TAxisRange pressure{6.5, -0.5}; // downwards: the deep end is min
    const TAxisRange temperature{9.8, 13.2};
    struct TCase {
        const char* what;
        TAxisRange fresh;
        const TAxisRange* shown;
        std::uint8_t left;
        TAxisRange expected;
    };
    const TCase cases[] = {
        // The first range of a cast: steps of 0.5 for a span of 6.6, 0.2 for 3.3.
        {"first pressure range", {6.3, -0.3}, nullptr, LeftNone, pressure},
        {"first temperature range", {9.85, 13.15}, nullptr, LeftNone, temperature},
        {"round ends stay", {0, 100}, nullptr, LeftNone, {0, 100}},
        // Deeper: the deep end reaches a quarter of the span beyond the data (12.6 + 3.3) and
        // the surface end only as far as the data's margin (-0.6), both rounded on steps of 1.
        {"deeper", {12.6, -0.6}, &pressure, LeftAbove, {16, -1}},
        // A margin that does not pass the end shown leaves that end where it was.
        {"deeper, surface kept", {12.6, -0.3}, &pressure, LeftAbove, {16, -0.5}},
        // Colder below: only the low end moves, 7.85 - 1.3375 on steps of 0.5.
        {"colder", {7.85, 13.15}, &temperature, LeftBelow, {6.5, 13.2}},
        {"both sides", {7.85, 14.15}, &temperature, LeftBelow | LeftAbove, {6, 16}},
        // A fresh range that sits inside the one shown changes nothing.
        {"inside", {10, 12}, &temperature, LeftNone, temperature},
    };
    for (const TCase& c : cases) {
        const TAxisRange r = LiveAutoRange(c.fresh, c.shown, c.left);
        EXPECT_NEAR(static_cast<double>(r.min), static_cast<double>(c.expected.min), 1e-9)
            << c.what;
        EXPECT_NEAR(static_cast<double>(r.max), static_cast<double>(c.expected.max), 1e-9)
            << c.what;
    }
}

TEST(LiveAutoRange, ARangeThatCannotBeDrawnIsLeftAsItIs) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    for (const TAxisRange fresh : {TAxisRange{5, 5}, TAxisRange{nan, 3}}) {
        const TAxisRange r = LiveAutoRange(fresh, nullptr, LeftNone);
        EXPECT_TRUE(r.min == fresh.min || (std::isnan(r.min) && std::isnan(fresh.min)));
        EXPECT_EQ(r.max, fresh.max);
    }
}

} // namespace
} // namespace marevo
