/*
 * Works out the disk room a real-time cast needs and holds it back. The line rate from the port
 * text, times the planned seconds and the margin, plus the end reserve, gives the start floor that
 * FreeSpace's statvfs figure is checked against. TSpaceReserve preallocates the reserve file and
 * deletes it on Release or destruction.
 */
#include "acquisition/CastSpace.h"

#include "foundation/Guard.h"
#include "probelink/FileComm.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace marevo {

namespace fs = std::filesystem;

double LineBytesPerSecond(std::string_view portText) {
    const std::optional<TCommConfig> config = ParseCommConfig(portText);
    const double baud = config && config->settings.baud > 0 ? config->settings.baud : 9600.0;
    // Ten bits a byte: 9600 baud gives 960 bytes/s.
    return baud / 10.0;
}

std::int64_t CastEndReserve(const fs::path& cruise) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(cruise, ec);
    // A 1 MiB cruise file gives 4 + 2 = 6 MiB; an unreadable size adds nothing.
    return CastEndReserveMin + (ec ? 0 : 2 * static_cast<std::int64_t>(size));
}

std::int64_t CastSpaceFloor(double bytesPerSecond, double seconds, std::int64_t reserve) {
    // Written as a negation so that NaN also falls back to the default.
    if (!(seconds > 0))
        seconds = DefaultCastSeconds;
    // E.g. 960 B/s × 14400 s × 1.5 = 20736000 bytes, plus the reserve.
    return reserve + static_cast<std::int64_t>(std::ceil(bytesPerSecond * seconds * CastSpaceMargin));
}

std::int64_t FreeSpace(const fs::path& folder) {
    struct statvfs s {};
    if (::statvfs(folder.c_str(), &s) != 0)
        return -1;
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

TSpaceReserve::~TSpaceReserve() { Release(); }

void TSpaceReserve::Take(const fs::path& file, std::int64_t bytes) {
    Release();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        Raise("Cannot make the reserve " + file.string() + ": " + std::strerror(errno));
    // posix_fallocate returns its error rather than setting errno, so strerror takes that code.
    const int error = ::posix_fallocate(fd, 0, bytes);
    ::close(fd);
    if (error != 0) {
        std::error_code ec;
        fs::remove(file, ec);
        Raise("Cannot reserve " + std::to_string(bytes) + " bytes in " + file.string() + ": " +
              std::strerror(error));
    }
    // Set only on success, so Release removes only a fully allocated reserve.
    file_ = file;
}

void TSpaceReserve::Release() {
    if (file_.empty())
        return;
    std::error_code ec;
    fs::remove(file_, ec);
    file_.clear();
}

} // namespace marevo
