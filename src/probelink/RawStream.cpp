/*
 * Raw probe frames come into a cyclic buffer sized to the collection's frame, either from the live
 * probe port or from a recorded raw file. A second ring holds one auxiliary record per frame:
 * position, fix quality and external sensor values, kept in a ".ext" companion file. A stream is
 * built by Create, CreateEx or CreateOnPorts. Begin resets its state, then OpenLive,
 * PrepareExtOnly or OpenFile set up the ports and files. GetNewFrame is then called repeatedly:
 * EnoughByte waits for a whole frame, RefreshContext copies the collection's settings into the
 * ring context, and a frame is read before the auxiliary record is filled and stored.
 * SaveToRawFiles writes both rings out. The link timeouts run on the clock seam's millisecond
 * ticks.
 */
#include "probelink/RawStream.h"

#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "parameters/ParaNumbers.h"
#include "probelink/ByteSource.h"
#include "probelink/ParSensor.h"
#include "processing/Collections.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "records/Settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace marevo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NmeaTimeoutText =
    "TimeOut GPS Communication or no GGA/GLL position";
// Fix quality of an auxiliary record whose position is not a valid fix.
constexpr float NoFixQuality = -1.0f;
constexpr std::string_view ParTimeoutText = "TimeOut PAR Communication";
// Auxiliary slots above 20 are never written, whether for the PAR value or for file replay.
constexpr int MaxExtIndex = 20; // last float of an auxiliary record
// The PAR request cycle: "*2D!" once 0.2 s after "*Q0!", a new "*Q0!" once 0.4 s have passed.
constexpr std::uint64_t ParSecondCommandMs = 200;
constexpr std::uint64_t ParCycleMs = 400;

// The .ext companion: the last three characters of the name replaced by "ext".
fs::path ExtFileName(const fs::path& rawName) {
    // The whole path string is cut: "cast012.raw" becomes "cast012.ext", and a name shorter than
    // three characters becomes "ext".
    std::string name = rawName.string();
    name.resize(name.size() >= 3 ? name.size() - 3 : 0);
    return name + "ext";
}

bool Elapsed(std::uint64_t since, std::uint64_t ms) {
    // The subtraction is unsigned: the test is true once ms milliseconds have passed since the
    // given tick.
    return Clock().TickMs() - since >= ms;
}

void SendParCommand(TFileCOMM& port, std::string_view command) {
    std::string line(command);
    // Each PAR command ends with CRLF.
    line += "\r\n";
    port.Write(line.data(), line.size());
}

} // namespace

TRawStream::TRawStream(TParamCollection& frames) : frames_(frames) {
    // The protocol is copied before the ring is built. The ring uses the frame's RawSize and this
    // stream's context.
    context_.Protocol = frames_.ProbeInfo.Protocol;
    inputBuffer_ =
        std::make_unique<TCyclicInputBuffer>(rawBuffer_, frames_.FrameInfo.RawSize, context_);
    RestartTimers();
}

TRawStream::~TRawStream() {
    // Ports first, so that nothing is received into rings whose files are going away.
    probePort_.reset();
    extPort_.reset();
    nmeaPort_.reset();
    extFile_.reset();
    rawFile_.reset();
}

std::unique_ptr<TRawStream> TRawStream::Create(TParamCollection* frames) {
    // A null collection means ProbeParamCol. No port or file is opened here.
    std::unique_ptr<TRawStream> source(new TRawStream(frames ? *frames : ProbeParamCol()));
    return source;
}

std::unique_ptr<TRawStream> TRawStream::CreateEx(bool onLine, bool& isCommOpen,
                                                 const fs::path& fileName,
                                                 TParamCollection* frames) {
    // isCommOpen stays false unless OpenLive finds the probe port open.
    isCommOpen = false;
    std::unique_ptr<TRawStream> source(new TRawStream(frames ? *frames : ProbeParamCol()));
    source->Begin(onLine, fileName);
    const bool done = Guard({"Error in rawStream.OpenFile"}, [&] {
        if (!onLine) {
            // Off line, only the ".ext" companion is prepared, and only when the frame uses
            // external values.
            source->PrepareExtOnly();
            return;
        }
        TEnviron& env = source->frames_.Env();
        const TFrameInfo& info = source->frames_.FrameInfo;
        const auto open = [&env](const TCommPort& port, std::string_view label) {
            auto comm = std::make_unique<TFileCOMM>();
            const fs::path device = env.PortDeviceName(port);
            // The device callback returns the environment's device name for whatever number it is
            // given.
            comm->Open(label, port.CommCfgStr.Get(), [&device](int) { return device; });
            return comm;
        };
        TPorts ports;
        ports.probe = open(env.ProbeCommPort, "CTD");
        // The GPS and external ports are opened only when the probe port opened.
        if (ports.probe->IsOpen()) {
            if (info.UseNmea)
                ports.nmea = open(env.NMEACommPort, "GPS");
            if (info.UseExternal)
                ports.ext = open(env.ExtCommPort, "External sensor");
        }
        source->OpenLive(std::move(ports), isCommOpen);
    });
    // On failure, the files and the GPS port are released, but the stream is still returned; the
    // caller judges it by isCommOpen.
    if (!done)
        source->ReleaseAfterFailure();
    return source;
}

std::unique_ptr<TRawStream> TRawStream::CreateOnPorts(TPorts ports, bool& isCommOpen,
                                                      const fs::path& fileName,
                                                      TParamCollection* frames) {
    isCommOpen = false;
    std::unique_ptr<TRawStream> source(new TRawStream(frames ? *frames : ProbeParamCol()));
    // The steps match the online branch of CreateEx, with ports supplied by the caller.
    source->Begin(true, fileName);
    if (!Guard({"Error in rawStream.OpenFile"},
               [&] { source->OpenLive(std::move(ports), isCommOpen); }))
        source->ReleaseAfterFailure();
    return source;
}

void TRawStream::Begin(bool onLine, const fs::path& fileName) {
    startTimeout_ = Clock().Now();
    double savePeriod = 10.0; // [s], the environment's default raw-data save period
    try {
        savePeriod = frames_.Env().RefreshRate[2];
    } catch (const EMarevoError&) {
        // A bare tool without settings keeps the default period.
    }
    // The save period is converted to days because startTimeout_ holds a TDateTime from
    // Clock().Now(): 10 s becomes 10/SecondsPerDay.
    delayTimeOut_ = savePeriod / SecondsPerDay;
    noData_ = true;
    context_.NoStream = false;
    context_.RawIdxRestart = 0;
    extCommOk_ = nmeaCommOk_ = false;
    isOnLine_ = onLine;
    streamName_ = fileName;
    RestartTimers();
    endOfStream_ = false;
}

void TRawStream::OpenLive(TPorts ports, bool& isCommOpen) {
    probePort_ = std::move(ports.probe);
    isCommOpen = probePort_ && probePort_->IsOpen();
    // Without an open probe port, no recording file is created.
    if (!isCommOpen)
        return; // no port, no recording files
    rawFile_ = std::make_unique<TFileStream>(streamName_, TFileMode::Create);
    const TFrameInfo& info = frames_.FrameInfo;
    const TEnviron& env = frames_.Env();
    // The auxiliary ring gets one value per NMEA and external parameter in the environment's
    // lists.
    CreateExtRing(env.NMEAParaList.count + env.ExtParaList.count);
    if (info.UseNmea) {
        nmeaPort_ = std::move(ports.nmea);
        nmeaCommOk_ = nmeaPort_ && nmeaPort_->IsOpen();
        isCommOpen = nmeaCommOk_;
    }
    if (info.UseExternal) {
        extPort_ = std::move(ports.ext);
        extCommOk_ = extPort_ && extPort_->IsOpen();
        isCommOpen = extCommOk_;
    }
    // The companion file is created on every live open, whether or not any auxiliary input is
    // used.
    extFile_ = std::make_unique<TFileStream>(ExtFileName(streamName_), TFileMode::Create);
}

void TRawStream::PrepareExtOnly() {
    const TFrameInfo& info = frames_.FrameInfo;
    if (!info.UseExtPara)
        return;
    // Replay sizes the ring by the values appended to each frame, ExtCount − RawCount.
    CreateExtRing(info.ExtCount - info.RawCount);
    extFile_ = std::make_unique<TFileStream>(ExtFileName(streamName_), TFileMode::Create);
}

void TRawStream::CreateExtRing(int values) {
    // Each value takes four bytes, plus one extra slot: 5 values give 24 bytes.
    extInputBuffer_ =
        std::make_unique<TCyclicInputBuffer>(extRawBuffer_, 4 * (values + 1), extContext_);
    RestartTimers();
    // The new ring starts with fresh timers and a cleared NMEA parser, so input fed before the
    // ring existed is not taken into it.
    nmea_.Clear();
}

void TRawStream::ReleaseAfterFailure() {
    // The probe and external ports are kept; only the files and the GPS port go.
    extFile_.reset();
    rawFile_.reset();
    nmeaPort_.reset();
}

void TRawStream::RestartTimers() {
    const std::uint64_t now = Clock().TickMs();
    // All four timers start from the same tick.
    nmeaTimer_ = parTimer_ = ctdTimer_ = parCycleStart_ = now;
}

bool TRawStream::OpenFile(const fs::path& fileName) {
    // The result tells whether the ".ext" companion opened, not the raw file. A failure releases
    // both files and marks the end of the stream.
    bool extOpened = false;
    const bool done = Guard({"Error in rawStream.OpenFile"}, [&] {
        streamName_ = fileName;
        rawFile_ = std::make_unique<TFileStream>(fileName, TFileMode::OpenRead);
        endOfStream_ = false;
        const TFrameInfo& info = frames_.FrameInfo;
        if (!info.UseExtPara)
            return;
        CreateExtRing(info.ExtCount - info.RawCount);
        extFile_ = std::make_unique<TFileStream>(ExtFileName(fileName), TFileMode::OpenRead);
        extOpened = true;
    });
    if (!done) {
        extFile_.reset();
        rawFile_.reset();
        endOfStream_ = true;
    }
    return extOpened;
}

void TRawStream::RefreshContext() {
    // This runs before every frame read, so changes to the collection's real-time flag, raw index
    // or validation limits apply from the next frame. External values count only when a ring
    // exists.
    context_.Protocol = frames_.ProbeInfo.Protocol;
    context_.RealTimeOn = frames_.Acqui.RealTimeOn;
    context_.SaveBytes = isOnLine_;
    context_.RawIndex = frames_.Acqui.RawIndex;
    try {
        const TDataValidation& validation = frames_.Cfg().DataValidation;
        context_.minTimeInterval = validation.minTimeInterval;
        context_.maxTimeInterval = validation.maxTimeInterval;
        context_.datasetCount = validation.datasetCount;
    } catch (const EMarevoError&) {
        // A bare tool without a configuration checks with the ring's defaults.
    }
    context_.UseExtPara = frames_.FrameInfo.UseExtPara && extInputBuffer_ != nullptr;
    context_.AppendedValues = frames_.FrameInfo.ExtCount - frames_.FrameInfo.RawCount;
    context_.ExtRing = extInputBuffer_.get();
}

bool TRawStream::EnoughByte() {
    return GuardOr({"Error in TRawStream.EnoughByte"}, false, [&] {
        const int frameSize = inputBuffer_->FrameSize();
        if (!isOnLine_) {
            // Off line, a frame needs at least a whole frame of unread bytes. With 30 bytes left
            // and a 32-byte frame, the stream ends.
            const bool enough =
                rawFile_ && rawFile_->Size() - rawFile_->Position() >= std::int64_t(frameSize);
            if (!enough)
                endOfStream_ = true;
            return enough;
        }
        // A lost probe device is handled before the byte count is checked.
        KeepProbeDevice();
        const bool enough = probePort_ && probePort_->IsOpen() && probePort_->size() >= frameSize;
        if (enough) {
            // A frame's worth of bytes resets the no-data time, the link timer and both flags.
            startTimeout_ = Clock().Now();
            noData_ = false;
            ctdTimer_ = Clock().TickMs();
            ctdLinkOff_ = false;
            return true;
        }
        // noData_ is set after a save period without a whole frame. ctdLinkOff_ is set again each
        // time LinkTimeoutMs passes.
        if (Clock().Now() - startTimeout_ > delayTimeOut_)
            noData_ = true;
        if (Elapsed(ctdTimer_, LinkTimeoutMs)) {
            ctdTimer_ = Clock().TickMs();
            ctdLinkOff_ = true;
        }
        return false;
    });
}

void TRawStream::KeepProbeDevice() {
    // Only a port with a known device path that has hung up is handled.
    if (!probePort_ || probePort_->DevicePath().empty() || !probePort_->HungUp())
        return;
    const std::string device = probePort_->DevicePath().string();
    // The first detection only logs and starts the timer. A reopen is tried every ProbeReopenMs
    // after that.
    if (!probeLost_) {
        probeLost_ = true;
        probeReopenTimer_ = Clock().TickMs();
        WriteLog("Probe link lost: " + device + " is gone, opening it again every " +
                 std::to_string(ProbeReopenMs / 1000) + " s");
        return;
    }
    if (!Elapsed(probeReopenTimer_, ProbeReopenMs))
        return;
    probeReopenTimer_ = Clock().TickMs();
    if (probePort_->Reopen()) {
        probeLost_ = false;
        WriteLog("Probe link back: " + device + " opened again, the cast goes on");
    }
}

bool TRawStream::GetNewFrame() {
    return GuardOr({"Error in TRawStream.GetNewFrame"}, false, [&] {
        bool ok = false;
        if (EnoughByte()) {
            RefreshContext();
            if (isOnLine_) {
                TPortByteSource probe(*probePort_);
                ok = inputBuffer_->ReadNewRawSet(probe);
                if (ok) {
                    // The auxiliary inputs are read only after a probe frame was read, so each
                    // record pairs with a frame. NMEA comes last because ReadCommNMEA stores the
                    // record that the external and winch values went into.
                    ReadCommExt();
                    ReadCommWinch();
                    ReadCommNMEA();
                }
            } else {
                TStreamByteSource file(*rawFile_);
                ok = inputBuffer_->ReadNewRawSet(file);
                if (ok)
                    ReadExternalFile();
            }
        } else if (noData_) {
            // Whatever waits on the auxiliary ports is stale by the time the probe resumes.
            const TFrameInfo& info = frames_.FrameInfo;
            // The external and GPS ports are flushed only while noData_ is set.
            if (info.UseExternal && extPort_ && extPort_->IsOpen())
                extPort_->flush();
            if (info.UseNmea && nmeaPort_ && nmeaPort_->IsOpen()) {
                nmeaPort_->flush();
                nmea_.Clear();
            }
        }
        return ok;
    });
}

bool TRawStream::SaveToRawFiles(bool lastSave) {
    bool saved = false;
    std::int64_t written = 0;
    if (rawFile_) {
        // The bytes written are the ring's counter after the save minus before. A file is synced
        // only when this save wrote to it.
        written = inputBuffer_->WrittenNb();
        saved = inputBuffer_->SaveToRawFile(*rawFile_, lastSave);
        written = inputBuffer_->WrittenNb() - written;
    }
    const TFrameInfo& info = frames_.FrameInfo;
    std::int64_t extWritten = 0;
    bool extFailing = false;
    // The auxiliary ring is saved only on line.
    if ((info.UseNmea || info.UseExtPara) && extInputBuffer_ && extFile_ && isOnLine_) {
        extWritten = extInputBuffer_->WrittenNb();
        extInputBuffer_->SaveToRawFile(*extFile_);
        extWritten = extInputBuffer_->WrittenNb() - extWritten;
        extFailing = extInputBuffer_->WriteFailing();
    }
    const bool synced = Guard({"Error in rawStream.SaveToRawFiles"}, [&] {
        if (written > 0)
            rawFile_->DataSync();
        if (extWritten > 0)
            extFile_->DataSync();
    });
    // writeFailing_ reports a failed sync or a ring that reports write failures. The result is
    // only the raw save's.
    writeFailing_ = !synced || extFailing || (rawFile_ && inputBuffer_->WriteFailing());
    return saved;
}

// ---- Auxiliary inputs ---------------------------------------------------------------------------

bool TRawStream::ReadCommNMEA() {
    const TFrameInfo& info = frames_.FrameInfo;
    // The function always returns true. Without a ring, or with neither external values nor an
    // open GPS port, it stores nothing.
    if (!extInputBuffer_ || (!info.UseExtPara && !nmeaCommOk_))
        return true;
    if (info.UseNmea) {
        if (ReadNmeaSentence()) {
            nmeaTimer_ = Clock().TickMs();
            nmeaLinkOff_ = false;
        } else if (Elapsed(nmeaTimer_, LinkTimeoutMs)) {
            // The position recorded last is no longer the ship's.
            extInputBuffer_->SetExtValue(3, NoFixQuality);
            StatusMessage(NmeaTimeoutText);
            nmeaTimer_ = Clock().TickMs();
            nmeaLinkOff_ = true;
        }
    }
    // A record is stored for every frame, even without a new fix, so earlier values carry over.
    extInputBuffer_->StoreRecord();
    return true;
}

bool TRawStream::ReadNmeaSentence() {
    if (!nmeaCommOk_)
        return false;
    try {
        std::array<std::uint8_t, 256> chunk;
        // Only the bytes waiting at the start are read, in chunks of at most 256: 600 bytes are
        // read as 256, 256 and 88.
        for (int waiting = nmeaPort_->size(); waiting > 0;) {
            const std::size_t n =
                nmeaPort_->Read(chunk.data(), std::min<std::size_t>(chunk.size(), waiting));
            if (n == 0)
                break;
            nmea_.Feed(std::span(chunk.data(), n));
            waiting -= static_cast<int>(n);
        }
    } catch (...) {
        StatusMessage("GetNMEA: Exception!" + CurrentFailureMessage());
    }
    // The preferred sentence prefix is taken from the environment on each call.
    nmea_.SetPreferred(frames_.Env().NMEAPrefix.Get());
    const TNmeaFix fix = nmea_.Take(Clock().TickMs());
    if (fix.result == TNmeaResult::Fix) {
        // The record's slots 0 to 3 hold 0, the latitude, the longitude and quality 1.
        extInputBuffer_->SetExtValue(0, 0.0f);
        extInputBuffer_->SetExtValue(1, static_cast<float>(fix.latitude));
        extInputBuffer_->SetExtValue(2, static_cast<float>(fix.longitude));
        extInputBuffer_->SetExtValue(3, 1.0f);
        return true;
    }
    if (fix.result == TNmeaResult::NoFix)
        return false;
    // The receiver says it has no fix: the last position stays, marked as not valid.
    extInputBuffer_->SetExtValue(3, NoFixQuality);
    StatusMessage(NmeaResultMessage(fix.result));
    return false;
}

bool TRawStream::ReadCommExt() {
    const TFrameInfo& info = frames_.FrameInfo;
    if (!info.UseExternal || !extInputBuffer_)
        return true;
    const std::uint64_t now = Clock().TickMs();
    const bool canSend = extCommOk_ && extPort_;
    // Example with a cycle start of 1000 ms: at 1150 a reply is read; at 1250 the second command
    // is sent once and a reply is read; later ticks up to 1400 return before reading. At 1401 a
    // new query starts the next cycle, and that tick reads nothing.
    if (now > parCycleStart_ + ParCycleMs) {
        if (canSend)
            SendParCommand(*extPort_, ParQueryCommand);
        parCycleStart_ = now;
        par2dSent_ = false;
        return true;
    }
    if (now > parCycleStart_ + ParSecondCommandMs) {
        if (par2dSent_)
            return true;
        if (canSend)
            SendParCommand(*extPort_, ParSecondCommand);
        par2dSent_ = true;
    }
    // Without external values or a usable port, the commands are still timed, but nothing is read.
    if (!info.UseExtPara || !canSend)
        return true;
    const TEnviron& env = frames_.Env();
    int index = -1;
    for (int i = 0; i < env.ExtParaList.count && i < MaxParaListCount; ++i) {
        if (env.ExtParaList.List[i] == ParReferencePara) {
            // The slot is the PAR parameter's place in ExtParaList, shifted past the four NMEA
            // slots or past slot 0. List place 2 with NMEA gives slot 6.
            index = i + (info.UseNmea ? 4 : 1);
            break;
        }
    }
    std::optional<double> volts;
    if (index >= 0 && index <= MaxExtIndex) {
        TPortByteSource port(*extPort_);
        volts = ReadParReply(port);
    }
    if (volts) {
        const double value = ParValue(*volts, env.ExtParOffsetV.ToDouble(),
                                      env.ExtParScale.ToDouble(), env.ExtParMultiplier.ToDouble());
        extInputBuffer_->SetExtValue(index, static_cast<float>(value));
        // A reply at once starts a new cycle with a new query and restarts the PAR link timer.
        SendParCommand(*extPort_, ParQueryCommand);
        par2dSent_ = false;
        parCycleStart_ = Clock().TickMs();
        parTimer_ = parCycleStart_;
        parLinkOff_ = false;
    } else if (Elapsed(parTimer_, LinkTimeoutMs)) {
        StatusMessage(ParTimeoutText);
        parTimer_ = Clock().TickMs();
        parLinkOff_ = true;
    }
    return true;
}

// The winch counter (809) shares the external port, but the bytes it sends are not defined for
// this system yet: its record value stays as it is until the counter's line format is known.
bool TRawStream::ReadCommWinch() {
    return true;
}

bool TRawStream::ReadExternalFile() {
    if (!frames_.FrameInfo.UseExtPara || !extInputBuffer_ || !extFile_)
        return true;
    // One record is the ring's frame size in bytes, read as four-byte floats into slots 0 to 20 in
    // order.
    const int size = extInputBuffer_->FrameSize();
    std::array<std::uint8_t, RawBufferSize> record{};
    // A truncated .ext file keeps the last whole record rather than a half-read one.
    if (extFile_->Read(record.data(), static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size))
        return false;
    for (int i = 0; i < size / 4 && i <= MaxExtIndex; ++i) {
        float v;
        std::memcpy(&v, record.data() + 4 * i, sizeof v);
        extInputBuffer_->SetExtValue(i, v);
    }
    return true;
}

bool ReplayRawFile(TParamCollection& cast, const std::filesystem::path& fileName) {
    // The collection reads the file through a new stream built over itself.
    const std::unique_ptr<TRawStream> source = TRawStream::Create(&cast);
    return cast.ReadRawFile(fileName, *source);
}

} // namespace marevo
