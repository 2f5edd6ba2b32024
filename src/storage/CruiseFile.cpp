/*
 * Keeps a cruise file, one binary image holding a table (the last cast number, then one 32-bit
 * offset per cast) followed by the cruise header block 0 and one block per cast, each block being
 * a cast record, a probe block and a bottles block. Reads check the table and the block they need
 * before parsing it from the open stream. Every write locks the cruise, reads the whole file,
 * checks every block, builds a new image in memory and hands it to writer_ as a whole; the stream
 * is then reopened on the new file and the table reloaded from the image. The file also holds the
 * cruise folder and lock helpers, the new-cruise name check, the cruise and cast lists and the
 * ".bak" recovery copies.
 */
#include "storage/CruiseFile.h"

#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/FileNames.h"
#include "foundation/Runtime.h"
#include "foundation/SafeFiles.h"
#include "foundation/Stream.h"
#include "processing/Collections.h"
#include "records/Settings.h"
#include "records/Config.h"
#include "records/Environ.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Fixed parts of a cast block: the header, the head of the probe block (format, count, probe
// information) and the head of the bottles block.
constexpr std::int64_t HeaderSize = sizeof(TCastInfoRecord);
// The probe block's head is the 32-bit format, the 32-bit parameter count and the probe
// information; the assertion pins that head to 648 bytes, so the probe information takes 640 of
// them.
constexpr std::int64_t ProbeHeadSize = 4 + 4 + sizeof(TProbeInfo);
constexpr std::int64_t BottlesHeadSize = sizeof(TBottlesBlockHeader);
constexpr std::int64_t BottleSize = sizeof(TBottleInfoRecord);
// Offsets in the table are 32-bit, so no file may grow past the largest 32-bit number; reads and
// writes both refuse bigger sizes.
constexpr std::int64_t MaxFileSize = std::numeric_limits<std::int32_t>::max();
static_assert(ProbeHeadSize == 648);

// A damage found while doing op ("" for the operations whose log prefix is followed by ": ").
[[noreturn]] void Damaged(const fs::path& file, std::string_view op, const std::string& detail) {
    // The text reads "<op>: damaged cruise file <name>: <detail>"; only the file name is shown,
    // not its folder.
    Raise(fmt::format("{}: damaged cruise file {}: {}", op, file.filename().string(), detail));
}

// Reads a 32-bit number at a position of a file's bytes; a position past the end is damage.
struct TImageReader {
    const std::vector<std::uint8_t>& image;
    const fs::path& file;
    std::string_view op;

    std::int32_t operator()(std::int64_t pos) const {
        std::int32_t v = 0;
        // Checked in 64-bit before copying: with a 10-byte image, position 7 needs bytes 7 to 10,
        // and 7 + 4 = 11 > 10 is damage.
        if (pos < 0 || pos + 4 > static_cast<std::int64_t>(image.size()))
            Damaged(file, op, fmt::format("cut short at byte {}", pos));
        // Copying the bytes reads the number in the machine's byte order at any alignment.
        std::memcpy(&v, image.data() + pos, 4);
        return v;
    }
};

// Reads a 32-bit number at a position of an open file.
struct TStreamReader {
    TStream& stream;
    const fs::path& file;
    std::string_view op;

    std::int32_t operator()(std::int64_t pos) const {
        std::int32_t v = 0;
        stream.Seek(pos);
        // A read that stops at the end of the file is damage, never a zero value.
        if (stream.Read(&v, 4) != 4)
            Damaged(file, op, fmt::format("cut short at byte {}", pos));
        return v;
    }
};

// The table must describe blocks in the order they were appended, all inside the file.
// `head` holds at least the file's first CruiseTableSize bytes.
TCruiseTable ReadTable(const std::vector<std::uint8_t>& head, std::int64_t size,
                       const fs::path& file, std::string_view op) {
    // Both the file size and the bytes actually held must cover the table: Open passes a head cut
    // to what a short file gave.
    if (size < CruiseTableSize || static_cast<std::int64_t>(head.size()) < CruiseTableSize)
        Damaged(file, op, fmt::format("cut short, {} bytes", size));
    const TImageReader i32At{head, file, op};
    TCruiseTable t;
    t.size = size;
    t.last = i32At(0);
    // 0 is a file holding only the cruise header.
    if (t.last < 0 || t.last > MaxCastNumber)
        Damaged(file, op, fmt::format("last cast number {} out of range", t.last));
    for (int k = 0; k < CastPointerCount; ++k)
        t.pointer[k] = i32At(4 + 4 * k);
    // The cruise header block always starts right after the table.
    if (t.pointer[0] != CruiseTableSize)
        Damaged(file, op,
                fmt::format("cruise header at {} instead of {}", t.pointer[0], CruiseTableSize));
    // Offsets must rise strictly and start inside the file: with a 5000-byte file, an offset of
    // 5000 is refused, since that block would be empty.
    for (int k = 1; k <= t.last; ++k)
        if (t.pointer[k] <= t.pointer[k - 1] || t.pointer[k] >= size)
            Damaged(file, op, fmt::format("offset {} of cast {} out of range", t.pointer[k], k));
    return t;
}

// The block of cast k must be exactly what its counts say, from its offset to its end. A probe
// block with more parameters than a reader accepts fails as the probe-block read would.
template <class I32At>
void CheckBlock(const I32At& i32At, const TCruiseTable& t, int k, const fs::path& file,
                std::string_view op) {
    const std::int64_t start = t.pointer[k], end = t.End(k);
    // The smallest possible block is a header, a probe head and a bottles head, with no parameters
    // and no bottles.
    if (end - start < HeaderSize + ProbeHeadSize + BottlesHeadSize)
        Damaged(file, op, fmt::format("block of cast {} cut short", k));
    if (i32At(start + HeaderSize) != CollectionFormat)
        Damaged(file, op, fmt::format("no probe block in the block of cast {}", k));
    const std::int32_t parameters = i32At(start + HeaderSize + 4);
    // Too many parameters is raised with the same text as a failed probe-block read, not as
    // damage.
    if (parameters < 0 || parameters > MaxProbeBlockParameters)
        Raise(std::string(op) + ": CruiseFileToProbe failed");
    // The bottles block follows the parameter records: with 3 parameters it starts at start +
    // HeaderSize + 648 + 3 × ParaAcquiRecordSize.
    const std::int64_t bottles =
        start + HeaderSize + ProbeHeadSize + std::int64_t{parameters} * ParaAcquiRecordSize;
    if (bottles + BottlesHeadSize > end)
        Damaged(file, op, fmt::format("block of cast {} cut short", k));
    const std::int32_t count = i32At(bottles);
    // Worked in 64-bit, so a huge bottle count cannot overflow into a small size.
    if (count < 0 || bottles + BottlesHeadSize + std::int64_t{count} * BottleSize > end)
        Damaged(file, op, fmt::format("bottle count {} of cast {} out of range", count, k));
    // A block must end exactly at its table end: any spare or missing byte between blocks is
    // damage.
    if (bottles + BottlesHeadSize + std::int64_t{count} * BottleSize != end)
        Damaged(file, op,
                fmt::format("block of cast {} does not end where the next one starts", k));
}

// A whole file as read, every block checked: what may be rewritten.
TCruiseTable CheckImage(const std::vector<std::uint8_t>& image, const fs::path& file,
                        std::string_view op) {
    // Unlike Open, which checks only block 0, every block from 0 to last is checked here; each
    // write starts from such an image.
    const TCruiseTable t = ReadTable(image, static_cast<std::int64_t>(image.size()), file, op);
    const TImageReader i32At{image, file, op};
    for (int k = 0; k <= t.last; ++k)
        CheckBlock(i32At, t, k, file, op);
    return t;
}

std::vector<std::uint8_t> ReadWholeFile(TStream& s) {
    const std::int64_t size = s.Size();
    // A negative size from the stream counts as a failure as well.
    if (size < 0 || size > MaxFileSize)
        Raise(fmt::format(": cannot read a cruise file of {} bytes", size));
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    s.Seek(0);
    // A short read raises instead of returning a partly filled image.
    if (s.Read(image.data(), image.size()) != image.size())
        Raise(": read error");
    return image;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& file) {
    std::unique_ptr<TFileStream> s;
    try {
        // The open failure's text is given a ": " prefix so the caller's message reads
        // "<operation>: <reason>".
        s = std::make_unique<TFileStream>(file, TFileMode::OpenRead);
    } catch (const EMarevoError& e) {
        Raise(std::string(": ") + e.what());
    }
    return ReadWholeFile(*s);
}

void PutI32(std::vector<std::uint8_t>& image, std::int64_t pos, std::int32_t v) {
    // pos must lie at least 4 bytes before the image's end; callers write only into the table.
    std::memcpy(image.data() + pos, &v, 4);
}

void WriteImage(const TCruiseFileWriter& writer, const fs::path& file,
                const std::vector<std::uint8_t>& image) {
    // The whole image is written through the writer's callback in one piece, under the file's own
    // name for the write-error text.
    writer(file, [&](TStream& out) {
        TRecordWriter(out, ": write error - ")
            .PutBytes(image.data(), image.size(), file.filename().string());
    });
}

// First n characters of a UTF-8 text.
std::string LeftChars(const std::string& text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == n)
            return text.substr(0, i);
    return text;
}

// Closes the cruise file at the end of a scope that opened it.
struct TCloser {
    TCruisefile& file;
    bool active;
    // The file is closed even when the scope is left by a raise; inactive closers leave it open.
    ~TCloser() {
        if (active)
            file.CloseCruiseFile();
    }
};

} // namespace

void CheckCruiseFolders(const fs::path& cruiseFolder) {
    // symlink_status sees a link itself rather than its target; a missing folder gives no link
    // status and passes.
    std::error_code ec;
    for (const fs::path& f : {cruiseFolder, cruiseFolder / "bin", cruiseFolder / "raw",
                              cruiseFolder / "txt"})
        if (fs::is_symlink(fs::symlink_status(f, ec)))
            Raise(": " + f.string() + " is a link: a cruise's files are not written through it");
}

fs::path CruiseLockName(const fs::path& cruiseFile) {
    // ".lock" is added to the full name: "C.cru" gives "C.cru.lock".
    fs::path name = cruiseFile;
    name += ".lock";
    return name;
}

std::string CruiseInUseText(const fs::path& cruiseFile) {
    return "cruise " + cruiseFile.stem().string() + " is in use by another Marevo";
}

void LockCruise(const fs::path& cruiseFile, TFileLock& lock) {
    std::string reason;
    // The wait may last up to CruiseLockWaitSeconds; on failure reason tells why.
    if (lock.Acquire(CruiseLockName(cruiseFile), CruiseLockWaitSeconds, reason))
        return;
    // Only this exact reason text gives the "in use" message; any other reason is named.
    if (reason == "held by another process")
        Raise(CruiseInUseText(cruiseFile));
    Raise("cruise " + cruiseFile.stem().string() + " cannot be locked: " + reason);
}

namespace {

// The lock taken inside the file operations, whose failures read "<operation>: <reason>".
void LockForWrite(const fs::path& cruiseFile, TFileLock& lock) {
    try {
        LockCruise(cruiseFile, lock);
    } catch (const EMarevoError& e) {
        // LockCruise's text gets the ": " prefix so it joins the calling operation's log prefix.
        Raise(std::string(": ") + e.what());
    }
}

} // namespace

std::string NewCruiseNameError(std::string_view name) {
    // Forbidden characters are tested first; the message lists each one followed by a space.
    if (name.find_first_of(ForbiddenCruiseChars) != std::string_view::npos) {
        std::string text = "You cannot use the following chars as part of a file name: ";
        for (char c : ForbiddenCruiseChars)
            text.append(1, c).append(" ");
        return text;
    }
    // "NewCruise", the default name NewCruise gives the header, is refused in any letter case.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "newcruise")
        return "New Cruise Error: Please change the file name or exit by cancel";
    // The last check covers the length and printable characters; an empty result means the name is
    // accepted.
    if (!IsSafeSettingsName(name))
        return fmt::format("New Cruise Error: a cruise name has 1 to {} printable characters",
                           MaxSettingsNameLength);
    return {};
}

// ---- TCastInfoC
// -----------------------------------------------------------------------------------

TCastInfoC::TCastInfoC() : ownProbe_(std::make_unique<TParamCollection>()), Probe(*ownProbe_) {}

// Probe is the given collection itself; no collection is owned then.
TCastInfoC::TCastInfoC(TParamCollection& castCollection) : Probe(castCollection) {}

TCastInfoC& TCastInfoC::operator=(const TCastInfoC&) {
    // Copy assignment copies nothing: it only beeps and leaves the object as it was.
    Operator().Beep();
    return *this;
}

// ---- TCruisefile: file access -------------------------------------------------------------------

TCruisefile::TCruisefile() : writer_(WriteFileAtomically) {}

// Both constructors write through WriteFileAtomically; this one binds the current-cast probe to
// the given collection.
TCruisefile::TCruisefile(TParamCollection& castCollection)
    : CastInfoc(castCollection), writer_(WriteFileAtomically) {}

TCruisefile::~TCruisefile() = default;

fs::path TCruisefile::CurrentCruisePath() const {
    // A set override_ is used instead of the configured cruise.
    if (!override_.empty())
        return override_;
    const fs::path path = Config().DefaultCruisePath(Environ().DataRootPath());
    // An empty path means the configuration names no usable cruise; the message shows the cruise
    // name it holds.
    if (path.empty())
        Raise(fmt::format(": no current cruise (cruise name \"{}\")",
                          Config().GenCfg.CruiseName.Get()));
    return path;
}

void TCruisefile::Open(const fs::path& name, std::string_view op) {
    // Closing first means a failed open leaves no file open, whichever file was open before.
    CloseCruiseFile();
    try {
        try {
            theStream = std::make_unique<TFileStream>(name, TFileMode::OpenRead);
        } catch (const EMarevoError& e) {
            Raise(std::string(op) + ": " + e.what());
        }
        std::vector<std::uint8_t> head(CruiseTableSize);
        // head is cut to the bytes actually read, so ReadTable sees a short file as cut short.
        head.resize(theStream->Read(head.data(), head.size()));
        const TCruiseTable t = ReadTable(head, theStream->Size(), name, op);
        // Only the cruise header block is checked at open; each cast block is checked when
        // ReadBlock reads it.
        CheckBlock(TStreamReader{*theStream, name, op}, t, 0, name, op);
        // The table check proved that the cruise header starts at the table's end.
        theStream->Seek(CruiseTableSize);
        if (!CastInfoc.Cruise.ReadCastInfo(*theStream))
            Raise(std::string(op) + ": ReadCastInfo failed");
        if (!CastInfoc.Probe0.CruiseFileToProbe(*theStream))
            Raise(std::string(op) + ": CruiseFileToProbe failed");
        // The object's state changes only after every read has succeeded; any raise closes the
        // file instead.
        table_ = t;
        LastIndex = t.last;
        CastPointer = t.pointer;
        fileName_ = name;
        IsOpen = true;
    } catch (...) {
        CloseCruiseFile();
        throw;
    }
}

bool TCruisefile::OpenCruiseFile(const fs::path& name) {
    return Guard({"Error in TCruisefile.OpenCruiseList ", "Open Cruise"},
                 [&] { Open(name, "TCruiseFile.OpenCruiseFile"); });
}

void TCruisefile::CloseCruiseFile() {
    // Dropping the stream closes the file.
    theStream.reset();
    fileName_.clear();
    IsOpen = false;
}

void TCruisefile::ReadBlock(int n, std::string_view op) {
    if (!IsOpen || !theStream)
        Raise(std::string(op) + ": no cruise file open");
    // LastIndex may already count a cast being prepared: the file's own table decides.
    if (n > table_.last)
        Raise(fmt::format("{}: cast {} is not in the file", op, n));
    // The block is checked on the open stream before its three records are parsed, so a bad block
    // is reported as damage, not misread.
    CheckBlock(TStreamReader{*theStream, fileName_, op}, table_, n, fileName_, op);
    theStream->Seek(table_.pointer[n]);
    if (!CastInfoc.Cast.ReadCastInfo(*theStream))
        Raise(std::string(op) + ": ReadCastInfo failed");
    if (!CastInfoc.Probe.CruiseFileToProbe(*theStream))
        Raise(std::string(op) + ": CruiseFileToProbe failed");
    if (!CastInfoc.Bottles.CruiseFileToBottles(*theStream))
        Raise(std::string(op) + ": CruiseFileToBottles failed");
}

bool TCruisefile::ReadCastNb1(int n) {
    const std::string box = fmt::format("Read Cast: {}", n);
    return GuardOr({"Error in TCruiseFile.ReadCastNb1 ", box}, false, [&] {
        // LastCastRequest asks for the last cast.
        if (n == LastCastRequest)
            n = LastIndex;
        // Out of range is no error here: the cast and probe are cleared and false is returned
        // without a message, unlike ReadCastNb.
        if (n < 0 || n > LastIndex) {
            CastInfoc.Cast.SetDefCruise("");
            CastInfoc.Probe.Clear();
            return false;
        }
        ReadBlock(n, "TCruiseFile.ReadCastNb1");
        return true;
    });
}

bool TCruisefile::ReadCastNb(int n) {
    const std::string box = fmt::format("Read cast: {}", n);
    return Guard({"Error in TCruiseFile.ReadCastNb ", box}, [&] {
        if (n == LastCastRequest)
            n = LastIndex;
        if (n < 0 || n > LastIndex) {
            Operator().Message("TCruiseFile.ReadCastNb: CastNb out of range", "",
                               TMessageKind::Information);
            CastInfoc.Cast.SetDefCruise("");
            CastInfoc.Probe.Clear();
            return;
        }
        ReadBlock(n, "TCruiseFile.ReadCastNb");
        TCastInfo& cast = CastInfoc.Cast;
        // A stored ID that differs from its slot is logged and corrected in memory only; the file
        // keeps it.
        if (cast.ID != n) {
            WriteLog(fmt::format("Error in TCruiseFile.ReadCastNb: Expected cast id: {} but was {} "
                                 "Error corrected!",
                                 n, cast.ID));
            cast.ID = n;
        }
        // The cruise header (0) gets no probe information built; a failure is only logged.
        if (n != 0 && !CastInfoc.Probe.BuildProbeInfo())
            WriteLog("Error in TCruiseFile.ReadCastNb BuildProbeInfo failed");
    });
}

std::vector<std::uint8_t> TCruisefile::CastBlock(bool cruiseHeader) {
    TMemoryStream block;
    if (!CastInfoc.Cast.WriteCastInfo(block))
        Raise(": error calling CastInfoC.cast.WriteCastInfo");
    // Block 0 carries the cruise probe Probe0; every other block carries the current cast's probe.
    TParamCollection& probe = cruiseHeader ? CastInfoc.Probe0 : CastInfoc.Probe;
    if (!probe.ProbeToCruiseFile(block))
        Raise(": error calling ProbeToCruiseFile");
    if (!CastInfoc.Bottles.BottlesToCruiseFile(block))
        Raise(": error calling BottlesToCruiseFile");
    return block.Bytes();
}

void TCruisefile::ReadImage(std::vector<std::uint8_t>& image, std::string_view op) {
    if (!IsOpen || !theStream)
        Raise(std::string(op) + ": no cruise file open");
    // The image comes from the open stream, so the file must already be open.
    image = ReadWholeFile(*theStream);
}

void TCruisefile::Replace(const std::vector<std::uint8_t>& image) {
    // What was read must still be the file: another writer's file is never overwritten with it.
    if (!theStream->IsFileAt(fileName_))
        Raise(": " + fileName_.filename().string() + " was replaced since it was opened");
    WriteImage(writer_, fileName_, image);
    // The stream still reads the replaced file: read the new one from now on.
    theStream = std::make_unique<TFileStream>(fileName_, TFileMode::OpenRead);
    // The new table is read from the image in memory, not from disk.
    table_ = ReadTable(image, static_cast<std::int64_t>(image.size()), fileName_, "");
    LastIndex = table_.last;
    CastPointer = table_.pointer;
}

bool TCruisefile::WriteCastNb() {
    return GuardOr({"Error in TCruiseFile.WriteCastNb"}, false, [&] {
        TFileLock lock;
        // The lock is taken before the file is read, so the read, splice and replace all happen
        // under it; without an open file ReadImage raises.
        if (IsOpen)
            LockForWrite(fileName_, lock);
        std::vector<std::uint8_t> image;
        ReadImage(image, "");
        const TCruiseTable t = CheckImage(image, fileName_, "");
        const int id = CastInfoc.Cast.ID;
        // Only a cast already in the file can be rewritten; a new cast goes through AppendCast.
        if (id < 0 || id > t.last) {
            Operator().Message("TCruiseFile.WriteCastNb: CastNb out of range", "",
                               TMessageKind::Information);
            return false;
        }
        const std::vector<std::uint8_t> block = CastBlock(id == 0);
        const std::int64_t start = t.pointer[id], end = t.End(id);
        // Only the last block could grow in place; here any block may change its size and the
        // blocks after it move.
        const std::int64_t delta = static_cast<std::int64_t>(block.size()) - (end - start);
        if (static_cast<std::int64_t>(image.size()) + delta > MaxFileSize)
            Raise(": the cruise file would exceed 2 GiB");
        std::vector<std::uint8_t> next;
        next.reserve(image.size() + static_cast<std::size_t>(std::max<std::int64_t>(delta, 0)));
        // The image is spliced as the bytes before the block, the new block, then the bytes after
        // the old block's end.
        next.insert(next.end(), image.begin(), image.begin() + start);
        next.insert(next.end(), block.begin(), block.end());
        next.insert(next.end(), image.begin() + end, image.end());
        // Offsets of the blocks before id stay; the last cast number does not change.
        for (int k = id + 1; k <= t.last; ++k)
            PutI32(next, 4 + 4 * k, static_cast<std::int32_t>(t.pointer[k] + delta));
        Replace(next);
        return true;
    });
}

bool TCruisefile::UpdateLast() {
    return GuardOr({"Error in TCruiseFile.UpdateLast", "Update Cast"}, false, [&] {
        TFileLock lock;
        // The current cruise is locked, opened and closed again around the rewrite of the current
        // cast.
        LockForWrite(CurrentCruisePath(), lock);
        Open(CurrentCruisePath(), "");
        TCloser closer{*this, true};
        return WriteCastNb();
    });
}

bool TCruisefile::ReadCast(const fs::path& path, int n) {
    // The file is closed after the read whether it succeeded or not.
    if (!OpenCruiseFile(path))
        return false;
    const bool ok = ReadCastNb1(n);
    CloseCruiseFile();
    return ok;
}

bool TCruisefile::AppendCast(bool OpenFile) {
    return Guard({"Error in TCruiseFile.AppendCast", "Append Cast"}, [&] {
        TFileLock lock;
        // The current cruise is locked when it is to be opened here or nothing is open; otherwise
        // the open file is.
        LockForWrite(OpenFile || !IsOpen ? CurrentCruisePath() : fileName_, lock);
        if (OpenFile)
            Open(CurrentCruisePath(), "");
        TCloser closer{*this, OpenFile};
        std::vector<std::uint8_t> image;
        ReadImage(image, "");
        const TCruiseTable t = CheckImage(image, fileName_, "");
        // Checked before anything is built or written: the file stays as it is.
        const int next = t.last + 1;
        if (next > MaxCastNumber)
            Raise(fmt::format(": cast {} is beyond the {} casts a cruise file holds", next,
                              MaxCastNumber));
        const std::vector<std::uint8_t> block = CastBlock(false);
        // The new block goes at the old end of the file, so no existing block moves.
        const std::int64_t offset = static_cast<std::int64_t>(image.size());
        if (offset + static_cast<std::int64_t>(block.size()) > MaxFileSize)
            Raise(": the cruise file would exceed 2 GiB");
        // The last cast number and the new cast's offset are set in the table inside the image
        // before the block is added.
        PutI32(image, 0, next);
        PutI32(image, 4 + 4 * next, static_cast<std::int32_t>(offset));
        image.insert(image.end(), block.begin(), block.end());
        Replace(image);
    });
}

bool TCruisefile::NewCastDefault() {
    return Guard({"Error in TCruiseFile.NewCastDefault", "New Cast"}, [&] {
        const TAcquiCfg& acqui = Config().AcquiCfg;
        TExtended step = acqui.VertStep;
        // Time mode multiplies TimeStep by SecondsPerDay: a TimeStep of 1/86400 gives a step of 1
        // second; the all mode uses AllStep and any other mode uses the vertical step.
        if (acqui.AcquiMode == AM_Time)
            step = TExtended::FromDouble(acqui.TimeStep * SecondsPerDay);
        else if (acqui.AcquiMode == AM_All)
            step = TExtended::FromDouble(acqui.AllStep);
        // After AddNextCast's increment LastIndex is the new cast's number.
        CastInfoc.Cast.SetDefCast(LastIndex, acqui.AcquiMode, step);
    });
}

bool TCruisefile::AddNextCast() {
    return Guard({"Error in TCruiseFile.AddNextCast", "Add Next cast"}, [&] {
        Open(CurrentCruisePath(), "");
        TCloser closer{*this, true};
        // The last cast is read first; the new cast is prepared over what it left in memory.
        if (!ReadCastNb(LastCastRequest))
            Raise(": the last cast cannot be read");
        // A cast that could not be appended must not be acquired: its data files would take the
        // names of cast 0's.
        if (LastIndex >= MaxCastNumber)
            Raise(fmt::format(": the cruise already holds {} casts, the most it can hold",
                              MaxCastNumber));
        // Only memory changes: nothing is written until AppendCast adds the cast.
        ++LastIndex;
        if (!NewCastDefault())
            Raise(": NewCastDefault failed");
        // The new cast starts with no parameters and no bottles.
        CastInfoc.Probe.Clear();
        CastInfoc.Bottles.Clear();
    });
}

bool TCruisefile::ReloadCurrentCast() {
    return Guard({"Error in TCruiseFile.ReloadCurrentCast"}, [&] {
        // The current cast goes through its own block encoding and back, so memory holds exactly
        // what the file would read back.
        TMemoryStream block(CastBlock(false));
        if (!CastInfoc.Cast.ReadCastInfo(block))
            Raise(": ReadCastInfo failed");
        if (!CastInfoc.Probe.CruiseFileToProbe(block))
            Raise(": CruiseFileToProbe failed");
        if (!CastInfoc.Bottles.CruiseFileToBottles(block))
            Raise(": CruiseFileToBottles failed");
    });
}

bool TCruisefile::NewCruise(const fs::path& dataRoot, const TNewCruiseDialog& dialog) {
    return GuardOr({"Error in TCruiseFile.NewCruise"}, false, [&] {
        // The file is closed and the header, cruise probe and bottles set to their defaults before
        // the dialog fills the header.
        CloseCruiseFile();
        TCastInfo& cast = CastInfoc.Cast;
        if (!cast.SetDefCruise("NewCruise"))
            return false;
        CastInfoc.Probe0.Clear();
        CastInfoc.Probe0.FrameInfo = TFrameInfo{};
        CastInfoc.Bottles.Clear();
        // A dialog that returns false cancels with nothing made.
        if (!dialog(cast))
            return false;
        const std::string name = cast.InfoStr[2].Get();
        std::string refused = NewCruiseNameError(name);
        if (!refused.empty()) {
            Operator().Message(refused, "Warning", TMessageKind::Warning);
            return false;
        }
        const fs::path folder = CruiseFolder(dataRoot, name);
        std::error_code ec;
        // Whether the folder existed decides whether a failure may remove it.
        const bool folderExisted = fs::exists(fs::symlink_status(folder, ec));
        // An override_ path, when set, is created instead of the default name.
        const fs::path target = override_.empty() ? DefaultCruiseName(dataRoot, name) : override_;
        TFileLock lock;
        try {
            for (const char* sub : {"bin", "raw", "txt"}) {
                // create_directories makes the cruise folder too; an error raises with its reason.
                fs::create_directories(folder / sub, ec);
                if (ec)
                    Raise(": cannot create " + (folder / sub).string() + ": " + ec.message());
            }
            // Checked once the folders exist, so a link among them refuses the cruise before
            // anything is written into it.
            CheckCruiseFolders(folder);
            // Whether the cruise exists is asked under its lock: two programs creating the
            // same cruise at once do not both write it.
            LockForWrite(target, lock);
            if (fs::exists(fs::symlink_status(target, ec))) {
                // An existing file, or a link in its place, is never overwritten; the folders made
                // here stay then.
                Operator().Message("New Cruise Error: this header name already exists",
                                   "Warning", TMessageKind::Warning);
                return false;
            }

            // The table starts all zero (last cast 0), with cast 0's offset set to the table size;
            // block 0 follows it.
            std::vector<std::uint8_t> image(CruiseTableSize, 0);
            PutI32(image, 4, static_cast<std::int32_t>(CruiseTableSize));
            const std::vector<std::uint8_t> block = CastBlock(true);
            image.insert(image.end(), block.begin(), block.end());
            WriteImage(writer_, target, image);
        } catch (...) {
            // A cruise that cannot be made (a full disk) leaves nothing of it behind.
            lock.Release();
            if (!folderExisted && !fs::exists(target, ec))
                fs::remove_all(folder, ec);
            throw;
        }
        // Memory is set to match the new file: one block, cast 0 at the table's end, and the
        // dialog's header as the cruise.
        CurrentIndex = 0;
        LastIndex = 0;
        CastPointer.fill(0);
        CastPointer[0] = static_cast<std::int32_t>(CruiseTableSize);
        CastInfoc.Cruise = cast;
        return true;
    });
}

std::int32_t TCruisefile::GetLastIndex() {
    fs::path path;
    // -1 is given when there is no current cruise or it cannot be opened.
    if (!Guard({"Error in TCruiseFile.GetLastIndex"}, [&] { path = CurrentCruisePath(); }))
        return -1;
    if (!OpenCruiseFile(path))
        return -1;
    // The last cast number is taken from the file's table at open.
    const std::int32_t last = LastIndex;
    CloseCruiseFile();
    return last;
}

fs::path TCruisefile::RawPath() const {
    return GuardOr({"Error in TCruiseFile.RawPath"}, fs::path(), [&] {
        const fs::path dir = Config().RawDir(Environ().DataRootPath());
        if (dir.empty())
            return fs::path();
        // The raw name is the cruise name, the cast number text and ".raw" in the raw folder; an
        // empty path means there is no raw folder.
        return dir /
               (Config().GenCfg.CruiseName.Get() + CastNumberText(CastInfoc.Cast.ID) + ".raw");
    });
}

fs::path TCruisefile::BinPath() const {
    return GuardOr({"Error in TCruiseFile.BinPath"}, fs::path(), [&] {
        const fs::path dir = Config().BinDir(Environ().DataRootPath());
        if (dir.empty())
            return fs::path();
        return BinFileName(dir, Config().GenCfg.CruiseName.Get(), CastInfoc.Cast.ID);
    });
}

// ---- Lists --------------------------------------------------------------------------------------

bool TCruisefile::BuildCruiseList(std::vector<std::string>& list) {
    return Guard({"Error in TCruisefile.BuildCruiseList", "Build Cruise List"}, [&] {
        list.clear();
        const fs::path root = Environ().DataRootPath();
        std::error_code ec;
        // A folder counts as a cruise when its name passes the settings-name check and it holds
        // its default cruise file.
        for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory(ec) && IsSafeSettingsName(name) &&
                fs::exists(DefaultCruiseName(root, name), ec))
                list.push_back(name);
        }
        // The list is sorted by name.
        std::sort(list.begin(), list.end());
    });
}

bool TCruisefile::BuildCastList(std::vector<TCastListItem>& list) {
    const bool ok = Guard({"Error in TCruisefile.BuildCastList", "Build Cast List"}, [&] {
        list.clear();
        // The entries are built from every cast including 0; each read replaces CastInfoc.Cast
        // with the cast read.
        const int last = LastIndex;
        for (int k = 0; k <= last; ++k) {
            if (!ReadCastNb1(k))
                Raise(fmt::format("TCruiseFile.BuildCastList: readCastNb1 failed: {}", k));
            const TCastInfo& cast = CastInfoc.Cast;
            const std::string name = cast.InfoStr[1].Get();
            list.push_back({k == 0 ? "Cruise : " + name : CastNumberText(k) + " : " + name,
                            cast.InvalidCast == 0, true});
        }
    });
    // A failed list closes the file; a full list leaves it open.
    if (!ok)
        CloseCruiseFile();
    return ok;
}

bool TCruisefile::BuildCastList1(std::vector<TCastListItem>& list, TCastListDialog dialog) {
    const bool ok = Guard({"Error in TCruisefile.BuildCastList1", "Build Cast List"}, [&] {
        const fs::path path = Config().CruisePathName(Environ().DataRootPath());
        std::error_code ec;
        // With no cruise path or file the list is left untouched and no error is raised.
        if (path.empty() || !fs::exists(path, ec))
            return;
        Open(path, "");
        TCloser closer{*this, true};
        list.clear();
        const int last = LastIndex;
        // The cruise header is left out; each text is cut to 20 characters by LeftChars.
        for (int k = 1; k <= last; ++k) {
            if (!ReadCastNb1(k))
                Raise("TCruiseFile.BuildCastList1: readCastNb1 failed");
            const TCastInfo& cast = CastInfoc.Cast;
            const bool valid = cast.InvalidCast == 0;
            // Every entry can be chosen except in the open-data dialog, where only valid casts
            // can.
            list.push_back({LeftChars(CastNumberText(k) + " : " + cast.InfoStr[1].Get(), 20), valid,
                            dialog != TCastListDialog::OpenData || valid});
        }
    });
    if (!ok)
        CloseCruiseFile();
    return ok;
}

// ---- Recovery copies
// ------------------------------------------------------------------------------

namespace {

// Puts the bytes of `from` in place of `to`, whole or not at all.
void CopyOver(const fs::path& from, const fs::path& to) {
    // The whole source is read before anything is written, so a failed read leaves the target as
    // it was.
    const std::vector<std::uint8_t> bytes = ReadWholeFile(from);
    WriteImage(WriteFileAtomically, to, bytes);
}

} // namespace

fs::path RecoveryCopyName(const fs::path& file) {
    // Only the extension changes: "C.cru" gives "C.bak".
    return fs::path(file).replace_extension(".bak");
}

std::string CruiseRecoveryQuestion(const fs::path& copy) {
    return "A saved copy of cruise file: " + copy.string() + " exists. Would you like to use it? ";
}

bool KeepRecoveryCopy(const fs::path& file, std::string_view question) {
    return Guard({"Error in RecoveryCopy.Keep"}, [&] {
        const fs::path copy = RecoveryCopyName(file);
        std::error_code ec;
        // With a copy, the operator may put it over the file, and the copy stays; without one, an
        // existing file is copied, so a later call finds a copy to offer.
        if (fs::exists(copy, ec)) {
            if (Operator().Confirm(question, "Warning"))
                CopyOver(copy, file);
        } else if (fs::exists(file, ec)) {
            CopyOver(file, copy);
        }
    });
}

bool DeleteRecoveryCopy(const fs::path& file) {
    return Guard({"Error in RecoveryCopy.Delete"}, [&] {
        std::error_code ec;
        // A missing copy is no error; only a failed removal raises.
        fs::remove(RecoveryCopyName(file), ec);
        if (ec)
            Raise(": " + ec.message());
    });
}

bool OfferCruiseRecoveryCopy(const fs::path& cruiseFile) {
    return Guard({"Error in RecoveryCopy.Offer"}, [&] {
        const fs::path copy = RecoveryCopyName(cruiseFile);
        std::error_code ec;
        // Nothing is asked when no copy exists.
        if (!fs::exists(copy, ec))
            return;
        if (Operator().Confirm(CruiseRecoveryQuestion(copy), "Warning")) {
            TFileLock lock;
            // The lock is held until the copy has replaced the file.
            LockForWrite(cruiseFile, lock);
            const std::vector<std::uint8_t> bytes = ReadWholeFile(copy);
            // A damaged copy must not replace the file; it stays for whoever can mend it.
            CheckImage(bytes, copy, "");
            WriteImage(WriteFileAtomically, cruiseFile, bytes);
        }
        // Also reached when the operator declines, so a declined copy is removed; a failed removal
        // is not reported.
        fs::remove(copy, ec);
    });
}

} // namespace marevo
