#include "records/Station.h"

#include "foundation/ShortString.h"
#include "records/CastInfo.h"

namespace marevo {

namespace {
constexpr std::size_t NameCapacity = 40; // InfoStr's
}

void TStationFields::ApplyTo(TCastInfo& header) const {
    if (station && !station->empty())
        header.InfoStr[1].Set(*station);
    if (operatorName)
        header.InfoStr[4].Set(*operatorName);
    if (comment)
        header.comment.Set(*comment);
    if (seaBedDepth)
        header.BottomValue[3] = TFlaggedValue{*seaBedDepth, 0, {0, 0, 0}};
}

std::string NextStationName(std::string_view name) {
    std::string next(name);
    std::size_t i = next.size();
    while (i > 0 && next[i - 1] >= '0' && next[i - 1] <= '9')
        --i;
    if (i == next.size())
        return next;
    // Counted up as text: any number of digits, leading zeros kept as the width.
    std::size_t k = next.size();
    while (k > i && next[k - 1] == '9')
        next[--k] = '0';
    if (k > i)
        ++next[k - 1];
    else
        next.insert(i, 1, '1');
    return Utf8ToCp1252(next).size() <= NameCapacity ? next : std::string(name);
}

TStationFields NextStation(const TCastInfo& last) {
    TStationFields next;
    // The cruise header's name is the cruise's, not a station's: the first cast gets the name a
    // new cast has by default.
    next.station = last.ID == 0 ? "Cast 1" : NextStationName(last.InfoStr[1].Get());
    next.operatorName = last.InfoStr[4].Get();
    next.comment = std::string();
    return next;
}

} // namespace marevo
