#pragma once
// What an operator enters for a cast at a station before it starts (the new-cast window, the
// command line's acquire): the cast's name (the station), the operator, the sea-bed depth read
// from the sonar and a comment. They are applied to the header the cruise file prepared for the
// next cast; a field left unset keeps what that preparation gave it.

#include <optional>
#include <string>
#include <string_view>

namespace marevo {

class TCastInfo;

struct TStationFields {
    std::optional<std::string> station;   // cast name (InfoStr[1]); empty text: "Cast n"
    std::optional<std::string> operatorName; // InfoStr[4]
    std::optional<std::string> comment;
    std::optional<float> seaBedDepth;     // m, BottomValue[3]

    // The fields into header. A station name left empty keeps the header's own name.
    void ApplyTo(TCastInfo& header) const;
};

// The deepest sea bed an operator may enter [m].
inline constexpr double MaxSeaBedDepth = 12000;

// What the window proposes for the cast after last (the last cast's header, or the cruise
// header when the cruise has none yet): its station with the number it ends in increased, its
// operator; the comment and the sea-bed depth are the new cast's own and start empty.
TStationFields NextStation(const TCastInfo& last);

// name with the number it ends in increased by one, keeping its width ("St09" → "St10",
// "CTD-099" → "CTD-100", "Station 9" → "Station 10"); a name that ends in no digit, or whose
// next number would not fit a cast name, is kept as it is.
std::string NextStationName(std::string_view name);

} // namespace marevo
