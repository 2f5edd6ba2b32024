#include "probelink/Nmea.h"

#include <charconv>
#include <vector>

namespace marevo {

std::string_view NmeaResultMessage(TNmeaResult result) {
    switch (result) {
    case TNmeaResult::BadGGA: return "GPS GGA BAD QUALITY STATUS/COVERAGE";
    case TNmeaResult::BadGLL: return "GPS GLL BAD QUALITY STATUS/COVERAGE";
    default: return "";
    }
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool ParseNumber(std::string_view text, double& value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

std::vector<std::string_view> Fields(std::string_view sentence) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = sentence.find(',', start);
        fields.push_back(sentence.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

} // namespace

bool ParseNmeaAngle(std::string_view field, int degreeDigits, double& degrees) {
    const auto digits = static_cast<std::size_t>(degreeDigits);
    if (field.size() <= digits)
        return false;
    double whole = 0, minutes = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
        whole = whole * 10 + (field[i] - '0');
    }
    // Written so that "nan" minutes, which the number parser takes, fail too.
    if (!ParseNumber(field.substr(digits), minutes) || !(minutes >= 0 && minutes < 60))
        return false;
    degrees = whole + minutes / 60.0;
    return true;
}

TNmeaFix ParseNmeaSentence(std::string_view sentence) {
    TNmeaFix fix;
    const auto f = Fields(sentence);
    // "$" + a two-letter talker + the sentence type.
    const std::string_view address = f[0];
    if (address.size() != 6 || address[0] != '$' || !IsUpper(address[1]) || !IsUpper(address[2]))
        return fix;
    const std::string_view type = address.substr(3);
    // Positions of latitude, its hemisphere, longitude, its hemisphere and the status field.
    std::size_t lat = 0, latHemi = 0, lon = 0, lonHemi = 0, status = 0;
    if (type == "GGA") {
        fix.result = TNmeaResult::BadGGA;
        lat = 2, latHemi = 3, lon = 4, lonHemi = 5, status = 6;
    } else if (type == "GLL") {
        fix.result = TNmeaResult::BadGLL;
        lat = 1, latHemi = 2, lon = 3, lonHemi = 4, status = 6;
    } else {
        return fix; // another sentence: nothing to say
    }
    fix.talker = std::string(address.substr(1, 2));
    if (f.size() <= status)
        return fix;
    const std::string_view q = f[status];
    bool hasFix = false;
    if (fix.result == TNmeaResult::BadGGA) {
        // 1 GNSS, 2 differential, 3 PPS, 4 RTK fixed, 5 RTK float, 6 dead reckoning; 0 is no fix,
        // 7 a position typed in by hand and 8 the receiver's simulator: no position of the ship.
        hasFix = q.size() == 1 && q[0] >= '1' && q[0] <= '6';
    } else {
        // From NMEA 2.3 on a mode follows the status: N (not valid), plus, as for GGA, M (manual)
        // and S (simulator) are no position of the ship; V is what some receivers put there.
        const std::string_view mode = f.size() > status + 1 ? f[status + 1] : std::string_view();
        hasFix = q == "A" && mode != "N" && mode != "V" && mode != "M" && mode != "S";
    }
    double latitude = 0, longitude = 0;
    const std::string_view ns = f[latHemi], ew = f[lonHemi];
    if (!hasFix || (ns != "N" && ns != "S") || (ew != "E" && ew != "W") ||
        !ParseNmeaAngle(f[lat], 2, latitude) || !ParseNmeaAngle(f[lon], 3, longitude) ||
        latitude > 90 || longitude > 180)
        return fix;
    fix.latitude = ns == "N" ? latitude : -latitude;
    fix.longitude = ew == "E" ? longitude : -longitude;
    fix.result = TNmeaResult::Fix;
    return fix;
}

std::string NmeaTalkerOf(std::string_view prefix) {
    if (!prefix.empty() && prefix[0] == '$')
        prefix.remove_prefix(1);
    if (prefix.size() != 2 || !IsUpper(prefix[0]) || !IsUpper(prefix[1]))
        return {};
    return std::string(prefix);
}

void TNmeaReader::Feed(std::span<const std::uint8_t> bytes) {
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Extract();
}

void TNmeaReader::Extract() {
    for (;;) {
        const std::size_t star = buffer_.find('*');
        if (star == std::string::npos || star + 2 >= buffer_.size())
            break; // the rest may still come
        // The sentence starts at the "$" nearest its "*": a "$" in line noise before it, or a
        // sentence cut short, does not swallow it.
        const std::size_t start = buffer_.rfind('$', star);
        const int high = HexDigit(buffer_[star + 1]), low = HexDigit(buffer_[star + 2]);
        if (start == std::string::npos || high < 0 || low < 0) {
            // No sentence, or no checksum: only up to the "*" goes, so that a "$" right after it
            // still starts the next sentence.
            buffer_.erase(0, star + 1);
            continue;
        }
        const std::string sentence = buffer_.substr(start, star - start);
        buffer_.erase(0, star + 3);
        std::uint8_t sum = 0;
        for (char c : std::string_view(sentence).substr(1))
            sum ^= static_cast<std::uint8_t>(c);
        if (sum != high * 16 + low)
            continue; // damaged on the line: dropped without a word
        TNmeaFix fix = ParseNmeaSentence(sentence);
        if (fix.result == TNmeaResult::NoFix)
            continue;
        const int who = !preferred_.empty() && fix.talker == preferred_ ? 0 : 1;
        (fix.result == TNmeaResult::Fix ? good_ : bad_)[who] = std::move(fix);
    }
    // Only what can still become a sentence is kept: from its "$" on.
    const std::size_t star = buffer_.find('*');
    const std::size_t dollar = buffer_.rfind('$', star);
    if (dollar == std::string::npos)
        buffer_.clear();
    else
        buffer_.erase(0, dollar);
    if (buffer_.size() > MaxPending)
        buffer_.clear();
}

TNmeaFix TNmeaReader::Take(std::uint64_t nowMs) {
    if (good_[0].result == TNmeaResult::Fix) {
        heardPreferred_ = true;
        preferredMs_ = nowMs;
    }
    // The others count while the preferred talker has given no fix for a while (or never).
    const bool othersCount = !heardPreferred_ || nowMs - preferredMs_ >= PreferenceMs;
    TNmeaFix result;
    if (good_[0].result == TNmeaResult::Fix)
        result = good_[0];
    else if (othersCount && good_[1].result == TNmeaResult::Fix)
        result = good_[1];
    else if (bad_[0].result != TNmeaResult::NoFix)
        result = bad_[0];
    else if (othersCount && bad_[1].result != TNmeaResult::NoFix)
        result = bad_[1];
    good_[0] = good_[1] = bad_[0] = bad_[1] = TNmeaFix{};
    return result;
}

void TNmeaReader::Clear() {
    buffer_.clear();
    good_[0] = good_[1] = bad_[0] = bad_[1] = TNmeaFix{};
}

} // namespace marevo
