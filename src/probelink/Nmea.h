#pragma once
// The GPS sentence reader: bytes from the GPS port are parsed as they arrive, every NMEA 0183
// sentence of them (GGA or GLL of any talker: GP, GN, GL, GA, GB, BD, ...) as soon as its checksum
// is in, so that a receiver's cycle of any size loses none of its positions. Once per probe frame
// the data source takes the outcome of the sentences read since the last time. Pure byte
// handling: the data source reads the port, shows the messages and writes the record.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marevo {

enum class TNmeaResult {
    NoFix,  // nothing complete, a wrong checksum, another sentence type: nothing to say
    Fix,    // a good position
    BadGGA, // a GGA sentence without a usable fix (no-fix quality or an unreadable field)
    BadGLL, // a GLL sentence without a usable fix (status or mode says so, or unreadable)
};

struct TNmeaFix {
    TNmeaResult result = TNmeaResult::NoFix;
    double latitude = 0;  // decimal degrees, south negative
    double longitude = 0; // decimal degrees, west negative
    std::string talker;   // "GP", "GN", ... of a GGA or GLL sentence
};

// The status message the data source shows for a result, or "" for none.
std::string_view NmeaResultMessage(TNmeaResult result);

// Degrees of a field "ddmm.mmmm" (degreeDigits 2) or "dddmm.mmmm" (3); false when unreadable.
bool ParseNmeaAngle(std::string_view field, int degreeDigits, double& degrees);

// One complete sentence from its "$" up to its "*" (exclusive), checksum already verified.
TNmeaFix ParseNmeaSentence(std::string_view sentence);

// The talker of a prefix setting: "$GN" or "GN" give "GN"; anything else none ("").
std::string NmeaTalkerOf(std::string_view prefix);

class TNmeaReader {
public:
    // A sentence still missing its "*" after this many bytes is line noise and dropped.
    static constexpr std::size_t MaxPending = 4096;
    // How long a fix of the preferred talker keeps the other talkers' fixes out [ms].
    static constexpr std::uint64_t PreferenceMs = 5000;

    // The talker to prefer when several send (the prefix setting, "$GP" or "GP"); the others'
    // fixes are taken while it has given none for PreferenceMs.
    void SetPreferred(std::string_view prefix) { preferred_ = NmeaTalkerOf(prefix); }
    // Parses every sentence the bytes complete; a sentence cut by the end of the bytes waits for
    // the rest.
    void Feed(std::span<const std::uint8_t> bytes);
    // The outcome of the sentences read since the last call: the newest good fix; else, when a
    // sentence said there is no fix, that (BadGGA/BadGLL); else NoFix.
    TNmeaFix Take(std::uint64_t nowMs);
    // Bytes kept for a sentence not yet complete.
    std::size_t Pending() const { return buffer_.size(); }
    void Clear();

private:
    void Extract();

    std::string buffer_;
    std::string preferred_;
    // Newest good and bad outcome since the last Take, of the preferred talker [0] and the
    // others [1].
    TNmeaFix good_[2], bad_[2];
    bool heardPreferred_ = false;
    std::uint64_t preferredMs_ = 0; // last good fix of the preferred talker
};

} // namespace marevo
