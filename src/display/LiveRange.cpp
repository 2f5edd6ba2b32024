#include "display/LiveRange.h"

#include "display/Scale.h"

#include <algorithm>
#include <cmath>

namespace marevo {

TAxisRange LiveAutoRange(TAxisRange fresh, const TAxisRange* shown, std::uint8_t left) {
    long double lo = std::min(fresh.min, fresh.max), hi = std::max(fresh.min, fresh.max);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return fresh;
    // Which ends move: both for the cast's first range, else those a curve left (with room
    // beyond the data) and those the margin of the data's grown span passes (outwards only).
    bool moveLo = true, moveHi = true;
    if (shown && std::isfinite(shown->min) && std::isfinite(shown->max) &&
        shown->min != shown->max) {
        const long double oldLo = std::min(shown->min, shown->max);
        const long double oldHi = std::max(shown->min, shown->max);
        const long double room = LiveHeadroom * (std::max(hi, oldHi) - std::min(lo, oldLo));
        moveLo = lo < oldLo;
        moveHi = hi > oldHi;
        lo = moveLo ? lo - ((left & LeftBelow) ? room : 0) : oldLo;
        hi = moveHi ? hi + ((left & LeftAbove) ? room : 0) : oldHi;
    }
    const long double step = NiceAtLeast((hi - lo) / LiveSteps);
    // An end that is round already stays: it is not pushed a step further.
    const long double tol = step * 1e-6L;
    if (moveLo)
        lo = std::floor((lo + tol) / step) * step;
    if (moveHi)
        hi = std::ceil((hi - tol) / step) * step;
    return fresh.min > fresh.max ? TAxisRange{hi, lo} : TAxisRange{lo, hi};
}

} // namespace marevo
