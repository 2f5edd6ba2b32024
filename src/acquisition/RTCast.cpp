#include "acquisition/RTCast.h"

#include "acquisition/CastFilesAside.h"
#include "acquisition/FiringCast.h"
#include "acquisition/LockedView.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "processing/ParamCollection.h"
#include "records/ConfigCheck.h"
#include "records/Environ.h"
#include "records/Settings.h"
#include "storage/CastImport.h"
#include "storage/CruiseFile.h"

#include <fmt/core.h>

#include <limits>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace marevo {

namespace fs = std::filesystem;

TRTCast::TRTCast(TCruisefile& cruise, ICastHost& host)
    : cruise_(cruise), host_(host), cast_(cruise.CastInfoc.Probe),
      protocol_(std::make_unique<TQvlUtil>(&cruise.CastInfoc.Probe)) {
    protocol_->StopAsked = [this] { return cancel_.load(); };
    OpenSource = [](const fs::path& raw, TParamCollection& cast, bool& isCommOpen) {
        return TRawStream::CreateEx(true, isCommOpen, raw, &cast);
    };
}

TRTCast::~TRTCast() {
    // A cast still running is ended unstored; its bytes are on disk and its files stay.
    if (worker_)
        EndRTAcqui(false);
    StopExtraction();
}

bool TRTCast::InitRTMCA(std::int32_t castNumber) {
    bool result = false;
    const bool guarded = Guard({"Error in MainForm.InitRTMCA", "Start Acquisition"}, [&] {
        // A real-time cast and an uploaded memory cast (castNumber >= 0) alike become the next
        // cast of the cruise.
        bool ok = cruise_.AddNextCast();
        if (!ok)
            StatusMessage("Acquisition aborted - Problem to add a new CAST");
        else
            raw_ = cruise_.RawPath();
        if (ok && Station)
            Station->ApplyTo(cruise_.CastInfoc.Cast);
        if (ok) {
            // Files an interrupted cast of this number left are kept under other names; what
            // is found under them from now on is this start's own.
            MoveCastFilesAside(raw_);
            ownFiles_ = true;
        }
        if (ok) {
            cast_.Clear();
            cast_.DefaultProbeInfo();
            const fs::path raw = raw_;
            protocol_->CurrentCastRawPath = [raw] { return raw; };
            ok = protocol_->GetProbeInfoA(castNumber);
            if (!ok && !protocol_->Stopped)
                protocol_->ShowError();
        }
        // A receiver on the GPS port is recorded: the port alone says it is there.
        if (ok && castNumber == -1 && cast_.Env().IsNMEACommOk() && !cast_.Env().GpsItemsOn()) {
            cast_.Env().SetGpsItems(true);
            WriteLog("GPS port given: latitude, longitude and GPS quality recorded");
        }
        if (ok && !cast_.AddNMEAAndExternalParameter()) {
            StatusMessage("Acquisition aborted - Problem with NMEA parameters");
            return;
        }
        if (ok && !cast_.AddAcquiPara()) {
            StatusMessage("Acquisition aborted - Problem to add parameters");
            ok = false;
        }
        if (ok && !cast_.BuildProbeInfo()) {
            Operator().Beep();
            ok = false;
        }
        ok = ok && cast_.InitRoundBuffer() && cast_.InitLinearBuffer();
        if (ok) {
            TCastInfoC& holder = cruise_.CastInfoc;
            cast_.Loaded.CastHeader = &holder.Cast;
            cast_.Loaded.CruiseHeader = &holder.Cruise;
            cast_.Loaded.Bottles = &holder.Bottles;
            // The new cast's place is what its GPS gives or the operator types, never the
            // place of the cast before it.
            const TExtended unknown = TExtended::FromDouble(std::numeric_limits<double>::quiet_NaN());
            holder.Cast.latitude.fill(unknown);
            holder.Cast.longitude.fill(unknown);
            SetCastExtract(holder.Cast, cast_);
            cast_.SetSortInfo();
            result = true;
            return;
        }
        if (cancel_ || protocol_->Stopped)
            return; // the operator stopped it: nothing to warn of
        switch (protocol_->GetError()) {
        case cer_Proto:
            StatusMessage("No Probe detected");
            Operator().Message("No probe detected : probe initialisation was aborted\r\n"
                               "Check probe connections and com. port setup",
                               "Warning", TMessageKind::Warning);
            break;
        case cer_Open:
            StatusMessage("COM port open error");
            Operator().Message("COM Port open error: probe initialisation was aborted", "Warning",
                               TMessageKind::Warning);
            break;
        default:
            StatusMessage("Probe initialization failed");
            Operator().Message("Probe initialisation error", "Warning", TMessageKind::Warning);
        }
    });
    return guarded && result;
}

bool TRTCast::TakeSafetyCopies() {
    return Guard({"Error in MainForm.SafetyCopies"}, [&] {
        for (const fs::path& file : {files_.environ, files_.config, files_.cruise}) {
            if (file.empty() || !fs::exists(file))
                continue;
            // A copy left by an earlier run was offered when its file was read (start-up for the
            // settings, before the cruise file was read for this cast); what is in use now is
            // what a failure must bring back. A settings copy nobody could be asked about is
            // still there: it goes aside, never overwritten.
            const fs::path copy = RecoveryCopyName(file);
            if (file != files_.cruise)
                RenameAside(copy);
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        }
    });
}

void TRTCast::DeleteSafetyCopies() {
    for (const fs::path& file : {files_.environ, files_.config, files_.cruise})
        if (!file.empty())
            DeleteRecoveryCopy(file);
}

void TRTCast::OfferInterruptedCast() {
    Guard({"Error in MainForm.OfferInterruptedCast"}, [&] {
        if (!cruise_.AddNextCast())
            return;
        const std::optional<TTripletNames> files = TripletOfRaw(cruise_.RawPath());
        if (!files)
            return;
        for (const fs::path& f : {files->raw, files->ext, files->xfr})
            if (!fs::is_regular_file(f))
                return;
        const std::string name = files->raw.stem().string();
        WriteLog("The files of the interrupted cast " + name + " were found");
        if (!Operator().Confirm("The cast " + name +
                                    " was interrupted before it was stored. Would you like to "
                                    "recover it as a cast of the cruise?",
                                "Interrupted cast"))
            return;
        TCastImport import(cruise_);
        if (import.RecoverInterruptedCast(*files)) {
            WriteLog("The interrupted cast " + name + " was recovered as cast " +
                     std::to_string(import.Appended().front()));
            StatusMessage("Interrupted cast recovered");
        } else {
            WriteLog("The interrupted cast " + name + " was not recovered; its files go aside");
        }
    });
}

void TRTCast::StartExtraction() {
    const fs::path name = AutomaticExportFileName(Config(), Environ().DataRootPath(), raw_);
    if (name.empty())
        return;
    if (!extraction_)
        extraction_ = std::make_unique<TDataExtractionThread>(cast_, rowLock_);
    extraction_->Initialize(TExtractionSetup::From(Config().ExtractionFoldersCfg));
    extraction_->Start(name);
}

void TRTCast::StopExtraction() {
    if (extraction_)
        extraction_->ExitThread();
}

fs::path CastLockFile(const fs::path& dataRoot) { return dataRoot / "Cast.lock"; }

namespace {
fs::path ReserveFile(const fs::path& dataRoot) { return dataRoot / "Cast.reserve"; }
double MiB(std::int64_t bytes) { return double(bytes) / double(1 << 20); }
} // namespace

bool TRTCast::DiskRoom(const fs::path& root, bool takeReserve) {
    const double rate = LineBytesPerSecond(Environ().ProbeCommPort.CommCfgStr.Get());
    const double seconds = PlannedSeconds > 0 ? PlannedSeconds : DefaultCastSeconds;
    const std::int64_t reserve = CastEndReserve(files_.cruise);
    const std::int64_t floor = CastSpaceFloor(rate, seconds, reserve);
    std::int64_t free = FreeSpace(root);
    // A reserve a cast that did not end left behind is taken over.
    std::error_code ec;
    if (const auto stale = fs::file_size(ReserveFile(root), ec); !ec && free >= 0)
        free += static_cast<std::int64_t>(stale);
    std::string why;
    if (free >= 0 && free < floor)
        why = fmt::format("{:.1f} MiB free, {:.1f} MiB needed ({:.1f} h at {:.0f} bytes/s, and "
                          "{:.1f} MiB for the end of the cast)",
                          MiB(free), MiB(floor), seconds / 3600, rate, MiB(reserve));
    else if (takeReserve && !Guard({"Error in MainForm.DiskRoom"}, [&] {
                 reserve_.Take(ReserveFile(root), reserve);
             }))
        why = EventLog().LastMessage();
    if (why.empty())
        return true;
    const std::string text = "Not enough disk space for the cast in " + root.string() + ": " + why;
    StatusMessage("Acquisition aborted - not enough disk space");
    Operator().Message(text + "\nFree some space, then start the cast again.", "Warning",
                       TMessageKind::Warning);
    WriteLog(text);
    return false;
}

bool CastRunsIn(const fs::path& dataRoot) {
    // A lock of its own open: held by anyone else, this process's other casts included (the
    // file locks of one process are shared, their opens are not).
    const int fd = ::open(CastLockFile(dataRoot).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void TRTCast::ResetAfterFailure() {
    // Once the worker ran, the probe's bytes may be in the raw file: they stay.
    const bool ran = worker_ != nullptr;
    worker_.reset();
    firing_.reset();
    firingCast_.reset();
    StopExtraction();
    live_.reset();
    cast_.DetachFrameSource();
    source_.reset();
    protocol_->CloseXfrFile();
    // A start that failed leaves no empty or half-made files of a cast that never ran.
    if (ownFiles_ && !ran)
        for (const fs::path& file : CastDataFiles(raw_)) {
            std::error_code ec;
            fs::remove(file, ec);
        }
    ownFiles_ = false;
    cast_.Acqui.RealTimeOn = false;
    cast_.Acqui.ProbeOnLine = false;
    cast_.Loaded.TypeLoaded = FileTypeNone;
    cast_.Loaded.FileLoaded.clear();
    OnMainThread([&] { host_.SetNormalEnv(); });
    reserve_.Release();
    castLock_.Release();
}

void TRTCast::EndCancelledStart() {
    cancel_ = cancel_ || protocol_->Stopped;
    // The files the start made (the identification's transcript) go with it.
    ResetAfterFailure();
    if (!cancel_)
        return;
    StatusMessage("Cast start cancelled");
    WriteLog("The operator cancelled the cast start");
}

void TRTCast::OnMainThread(const std::function<void()>& step) { MainThread().Run(step); }

bool TRTCast::Start(const TSafetyFiles& files) {
    if (worker_)
        return false;
    // A cast that could not get a single row is refused before the probe is woken.
    if (const std::string problem = ConfigProblem(Config()); !problem.empty()) {
        WriteLog("The cast is not started: " + problem);
        Operator().Message("The cast cannot start under the current configuration: " + problem +
                               ".\nChange the configuration first.",
                           "Warning", TMessageKind::Warning);
        return false;
    }
    // Another program's cast of this data root relies on the recovery copies this start would
    // take over and on the cast number it would take too.
    const fs::path root = Environ().DataRootPath();
    files_ = files;
    ownFiles_ = false;
    const bool running = CastRunsIn(root);
    // Refused before anything is written (the lock included): a cast the disk cannot take
    // leaves nothing behind.
    if (!running && !DiskRoom(root, false))
        return false;
    std::string why;
    if (running || !castLock_.Acquire(CastLockFile(root), 0, why)) {
        WriteLog("A cast of " + root.string() + " runs in another program (" +
                 (why.empty() ? "held by another cast" : why) + "): no second cast starts there");
        Operator().Message("A cast of this data folder runs in another program.\n"
                           "Another cast cannot start until it ends.",
                           "Warning", TMessageKind::Warning);
        return false;
    }
    if (!DiskRoom(root, true)) {
        castLock_.Release();
        return false;
    }
    cancel_ = false;
    protocol_->Stopped = false;
    OnMainThread([&] { host_.SetAcquiEnv(); });
    // The copy of the cruise file is offered before the file is read for the cast.
    if (!files_.cruise.empty())
        OfferCruiseRecoveryCopy(files_.cruise);
    OfferInterruptedCast();
    if (OpenProbePort)
        protocol_->OpenProbePort = OpenProbePort;
    protocol_->SetDelay(Environ().CommDelay);
    // The operator's cancel between the steps, or within the identification and the homing.
    const auto stopped = [&](int step) {
        if (!cancel_ && !protocol_->Stopped && Operator().Progress("Starting the cast", step, 4))
            return false;
        cancel_ = true;
        return true;
    };
    if (stopped(0) || !protocol_->WakeUp() || stopped(1) || !InitRTMCA(-1) || stopped(2)) {
        EndCancelledStart();
        return false;
    }
    if (!SetRosetteHome() || stopped(3)) {
        EndCancelledStart();
        if (!cancel_)
            StatusMessage("Probe initialization failed");
        return false;
    }
    const bool started =
        Guard({"Error in MainForm.SpeedButtonRecordClick", "Starting or ending acquisition"}, [&] {
            cast_.Acqui.ProbeOnLine = cast_.Acqui.RealTimeOn = true;
            cast_.Loaded.TypeLoaded = FileTypeRaw;
            cast_.Loaded.FileLoaded = raw_;
            StatusMessage("Probe initialization completed");
            bool isOpen = false;
            source_ = OpenSource(raw_, cast_, isOpen);
            if (!source_ || !isOpen || !source_->CommStream())
                Raise("the probe port of " + raw_.filename().string() + " cannot be opened");
            StatusMessage("Raw stream initialized");
            if (!TakeSafetyCopies())
                Raise("the safety copies cannot be taken");
            StatusMessage("Probe On Line start acquisition thread");
            auto live = std::make_unique<TLiveCast>(cast_, *source_, protocol_.get());
            live->SetRowLock(&rowLock_);
            live_ = std::move(live);
            lockedView_ = std::make_unique<TLockedView>(host_.View(), rowLock_);
            worker_ = std::make_unique<TAcquiThread>(
                *live_, *lockedView_, TAcquiSetup::From(Config(), Environ(), raw_, firstBottle_),
                Sound);
            StartFiring();
            worker_->Start();
            Operator().Progress("Starting the cast", 4, 4);
            StatusMessage("Probe On Line");
            OnMainThread([&] { host_.SetAcquiEnv(); });
            StatusMessage("Setup of acquisition environment completed");
            StartExtraction();
        });
    if (!started) {
        ResetAfterFailure();
        DeleteSafetyCopies();
    }
    return started;
}

bool TRTCast::Stop(TCloseAnswer answer) {
    if (!worker_)
        return false;
    switch (answer) {
    case TCloseAnswer::Continue: return false;
    case TCloseAnswer::SaveAndExit: {
        bool stored = EndRTAcqui(true);
        stored = stored && cruise_.AppendCast(true);
        // The final export comes with the cast's end, stored or not.
        StopExtraction();
        if (stored) {
            StatusMessage("Append cast done");
            DeleteSafetyCopies();
            // Stored all the same: its raw file replays under settings that bin it.
            emptyReason_ = cast_.EmptyTableReason();
            if (!emptyReason_.empty()) {
                WriteLog("The cast " + raw_.filename().string() +
                         " was stored without any row: " + emptyReason_);
                Operator().Message("The cast " + raw_.filename().string() +
                                       " was stored without any row: " + emptyReason_ +
                                       ".\nIts raw file can be reprocessed.",
                                   "Warning", TMessageKind::Warning);
            }
        } else {
            WriteLog("The cast " + raw_.filename().string() +
                     " was not stored; its files and the safety copies stay");
        }
        castLock_.Release();
        return stored;
    }
    case TCloseAnswer::AbortCast:
        if (!Operator().Confirm("Do you really want to stop current cast",
                                "and delete acquired data"))
            return false;
        EndRTAcqui(false);
        StopExtraction();
        // The operator gave the cast up: its files go aside now, so the next start does not
        // offer them as an interrupted cast.
        Guard({"Error in MainForm.AbortCast"}, [&] { MoveCastFilesAside(raw_); });
        DeleteSafetyCopies();
        castLock_.Release();
        return false;
    }
    return false;
}

bool TRTCast::EndRTAcqui(bool store) {
    if (!worker_)
        return false;
    // The worker ends first: the source, the rings and the port are its until it has.
    worker_->Terminate();
    worker_->WaitFor(MainThread());
    worker_.reset();
    firing_.reset();
    firingCast_.reset();
    // The text export may still read the series until it has ended.
    std::optional<TServingGuard> rows(std::in_place, rowLock_);
    cast_.Acqui.RealTimeOn = false;
    bool ok = Guard({"Error in MainForm.EndRTAcqui", "End Acquisition"}, [&] {
        // The cast header window's edits go into the header before the cast is written.
        OnMainThread([&] { host_.View().UpdateCastInfo(); });
        source_->SaveToRawFiles(true);
        lostBytes_ = source_->NotWrittenNb();
        if (lostBytes_ > 0)
            WriteLog("The raw file " + raw_.filename().string() + " lacks " +
                     std::to_string(lostBytes_) + " of the bytes received");
        // The room held back since the start takes the end of the cast, whatever filled the disk.
        reserve_.Release();
        if (store)
            protocol_->CompleteXfrFile();
        // A probe whose device is gone cannot hear the stop: no round of time-outs for it.
        if (TFileCOMM* port = source_->CommStream(); port && port->IsOpen() && !port->HungUp())
            protocol_->Stop(*port);
        else if (port)
            WriteLog("The probe was not told to stop: " + port->DevicePath().string() +
                     " is gone");
        StatusMessage("Cast End");
        cast_.Acqui.ProbeOnLine = false;
        cast_.Loaded.TypeLoaded = FileTypeRaw;
        if (store && cast_.BinSave(cruise_.BinPath()) != ParaOk)
            Raise("the binary file of " + raw_.filename().string() + " cannot be written");
    });
    rows.reset();
    reserve_.Release();
    live_.reset();
    cast_.DetachFrameSource();
    source_.reset();
    protocol_->CloseXfrFile();
    OnMainThread([&] { host_.SetNormalEnv(); });
    return ok;
}

} // namespace marevo
