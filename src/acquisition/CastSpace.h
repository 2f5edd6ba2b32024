#pragma once
// The disk room of a real-time cast. A cast is not started on a disk too small to take its raw
// bytes for its planned time at the probe line's rate; and while it runs it holds back a reserve
// file, so that a disk filled up during the cast (by the cast or anything else) still takes the
// cast's binary file and the rewritten cruise file at its end: the cast is stored with the bytes
// that reached its raw file.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace marevo {

// The planned time of a cast that names none [s]: a deep cast down and up again.
constexpr double DefaultCastSeconds = 4 * 3600.0;
// The raw bytes are a part of what a cast writes: the .ext records, the transcript, the binary
// file and the text export come beside them.
constexpr double CastSpaceMargin = 1.5;
// The reserve kept for the end of the cast: at least this, and twice the cruise file (it is
// rewritten beside itself).
constexpr std::int64_t CastEndReserveMin = std::int64_t(4) << 20;

// Bytes per second a port text's line carries (ten bits a byte); 9600 baud when the text says
// none.
double LineBytesPerSecond(std::string_view portText);
// The reserve for the end of a cast of the cruise file cruise.
std::int64_t CastEndReserve(const std::filesystem::path& cruise);
// The free space a cast needs at its start: its raw bytes with the margin, and the reserve.
std::int64_t CastSpaceFloor(double bytesPerSecond, double seconds, std::int64_t reserve);
// The free space of the disk holding folder for an unprivileged writer; -1 when unknown.
std::int64_t FreeSpace(const std::filesystem::path& folder);

// The reserve file of the data root's running cast. A reserve left by a cast that did not end
// is taken over (the cast lock says none runs).
class TSpaceReserve {
public:
    ~TSpaceReserve();
    // Allocates bytes to file; raises EMarevoError when the disk cannot give them (nothing left).
    void Take(const std::filesystem::path& file, std::int64_t bytes);
    // Gives the room back to the disk; nothing when none is held.
    void Release();
    bool Held() const { return !file_.empty(); }

private:
    std::filesystem::path file_;
};

} // namespace marevo
