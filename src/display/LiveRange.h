#pragma once
// How far the automatic range of an axis reaches while a cast is acquired. The range computed
// from the rows received so far (ScanForAuto, the same as for a stored cast) fits them tightly:
// a probe going down would leave it again at the next refresh, and the axes would move all the
// time. The live range never shrinks, gives room on the side a curve left it, and ends on round
// numbers.

#include <cstdint>

namespace marevo {

// An axis range in the axis's orientation: min above max on a downward axis.
struct TAxisRange {
    long double min = 0;
    long double max = 0;
};

// Sides of a range that a curve left, in values: below its smaller end, above its larger one.
enum TLeftSide : std::uint8_t { LeftNone = 0, LeftBelow = 1, LeftAbove = 2 };

// The range to show for the automatic range `fresh` of the rows received so far. Without
// `shown` (the cast's first range) it is fresh with both ends rounded outwards. Otherwise it is the
// range shown before, with each end that fresh passes moved out to fresh's: a side in `left` (a
// curve left it) LiveHeadroom of the span further, a side only the data's margin passes no
// further; a moved end is rounded outwards to a multiple of a 1-2-5 step of about 1/LiveSteps of
// the span, the others stay exactly where they were. A fresh range that is empty or not finite
// is returned as is.
TAxisRange LiveAutoRange(TAxisRange fresh, const TAxisRange* shown, std::uint8_t left);

inline constexpr long double LiveHeadroom = 0.25L;
inline constexpr long double LiveSteps = 20.0L;

} // namespace marevo
