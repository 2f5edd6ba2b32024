/*
 * Lists the casts held in a probe's memory and uploads the selected ones, each as a cast of the
 * current cruise, on a worker thread. The main thread stages the list and station under listLock_,
 * then sets request flags (start, abort, skip, exit) and signals wake_. Execute repeats Pass,
 * which serves the requests and then lets ManageUpload advance the current item by one step. For
 * each selected item, GetCurrentMemoryCast identifies the cast through an embedded TRTCast, opens
 * the raw-file source and pulls data sets until frameIndex_ reaches castSize_; CompleteCast then
 * appends the cast and SaveBin writes its binary file. Every step on the host, the collection's
 * flags or the cast files is passed through Hand to the main thread.
 */
#include "acquisition/UploadMemory.h"

#include "acquisition/CastFilesAside.h"
#include "acquisition/RTCast.h"
#include "acquisition/AcquiView.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "foundation/Words.h"
#include "probelink/FileComm.h"
#include "probelink/RawStream.h"
#include "processing/ParamCollection.h"
#include "records/CastInfo.h"
#include "records/Environ.h"
#include "records/Settings.h"
#include "storage/CruiseFile.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// The worker's sleep while no upload runs; a request ends it at once [ms].
constexpr std::uint32_t IdleSleepMs = 1000;

// Blanks, tabs, CR and LF are removed from both ends: the end first, then the front in one erase.
void Trim(std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    s.erase(0, i);
}

// The cast host TRTCast asks for: the upload has no live windows to refresh.
class TNoCastWindows final : public ICastHost, public IAcquiView {
public:
    // The object serves as its own view; because it is instantiated with only View overridden,
    // every other call falls to the base classes' own bodies.
    IAcquiView& View() override { return *this; }
};

// A function-local static, built once on first use and shared by every upload worker's TRTCast.
TNoCastWindows& NoCastWindows() {
    static TNoCastWindows windows;
    return windows;
}

} // namespace

// ---- The cast list ----------------------------------------------------------------------------

TUploadList UpdateListBox(TQvlUtil& qvl, const TProbePortOpener& open) {
    // The port is opened through the given opener, the memory status is read, then headers 1..last
    // are fetched. An exception caught by Guard empties the list. A port or status failure returns
    // a list whose filled is false. CastNb is 1 when any header was read, otherwise 0.
    TUploadList list;
    std::unique_ptr<TFileCOMM> port;
    const bool guarded = Guard({"Error in TUploadDialog.UpdateListBox"}, [&] {
        port = open ? open() : nullptr;
        if (!port || !port->IsOpen()) {
            WriteLog("UdateListBox-Error openning COM port!");
            Operator().Message("Error openning COM port!", "Warning", TMessageKind::Warning);
            return;
        }
        if (!qvl.MemoryStatus(*port)) {
            StatusMessage("Get Memory status Failed");
            Operator().Beep();
            Operator().Message("Get Memory status Failed !", "Warning", TMessageKind::Warning);
            return;
        }
        const std::int32_t last = qvl.LastMemoryCast();
        if (last <= 0) {
            StatusMessage("No cast in memory");
            Operator().Beep();
            Operator().Message("No cast in memory !", "Warning", TMessageKind::Warning);
            return;
        }
        StatusMessage("Get Memory status OK");
        for (std::int32_t c = 1; c <= last; ++c) {
            // The operator's cancel keeps the casts listed so far.
            if (!Operator().Progress("Reading the probe's memory", c - 1, last))
                break;
            StatusMessage(fmt::format("Get Cast header No.: [{}/{}]", c, last));
            std::string text;
            if (qvl.GetCastInfo(*port, c, text))
                list.items.push_back(text);
            else
                StatusMessage(fmt::format("ERROR in Cast header No.: [{}]", c));
        }
        Operator().Progress("Reading the probe's memory", last, last);
        StatusMessage("Cast list loaded");
        list.CastNb = list.items.empty() ? 0 : 1;
        list.filled = true;
    });
    // This runs outside the guard so the port is freed even after a caught failure.
    if (port)
        port->free();
    if (!guarded)
        list = {};
    return list;
}

TUploadSelection CountSelection(const std::vector<bool>& selected) {
    TUploadSelection s;
    for (bool on : selected)
        s.CastCount += on ? 1 : 0;
    s.uploadEnabled = s.CastCount > 0;
    return s;
}

// Takes the text before the first space, trimmed; with no space, find gives npos and the whole
// item is kept. For example, "12 Station A" gives "12".
std::string ItemCastText(const std::string& item) {
    std::string text = item.substr(0, item.find(' '));
    Trim(text);
    return text;
}

// The whole trimmed text must be an integer, so "12" gives 12, while "" or "12a" give nullopt.
std::optional<std::int32_t> ItemCastNumber(const std::string& item) {
    const std::string text = ItemCastText(item);
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

void KeepUploadedScanRate(TCastInfo& cast, const TMemoryCast& memory) {
    long double rate = memory.MemInterval;
    if (memory.MemAcquiMode == rm_timed && memory.MemInterval > 0.01L)
        rate = 1.0L / memory.MemInterval;
    cast.ScanRate = TExtended::FromLongDouble(rate);
    cast.RawMode = static_cast<TRawMode>(memory.MemAcquiMode);
}

void FillUploadedCastHeader(TCastInfo& cast, const TMemoryCast& memory) {
    KeepUploadedScanRate(cast, memory);
    // Every cast time takes the memory date, and the name is cut to its first 40 characters.
    for (TDateTime& t : cast.CastTime)
        t = memory.MemDateTime;
    cast.InfoStr[1].Set(memory.MemCastName.substr(0, 40));
    cast.DataSetNb = memory.MemSetNb;
    cast.FrameError = 0;
}

std::string UploadProgressText(std::int32_t castsBegun, std::int32_t castCount,
                               std::int32_t castNumber, std::int32_t frameIndex,
                               std::int32_t castSize) {
    // For example: "Upload cast: 2 of 3\r\nCast #7, Dataset #40 of #120".
    return fmt::format("Upload cast: {} of {}\r\nCast #{}, Dataset #{} of #{}", castsBegun,
                       castCount, castNumber, frameIndex, castSize);
}

// ---- The worker -------------------------------------------------------------------------------

TUploadMemoryThread::TUploadMemoryThread(TCruisefile& cruise, IUploadHost& host)
    : cruise_(cruise), host_(host), cast_(cruise.CastInfoc.Probe),
      rt_(std::make_unique<TRTCast>(cruise, NoCastWindows())),
      linkCol_(std::make_unique<TParamCollection>()),
      link_(std::make_unique<TQvlUtil>(linkCol_.get())) {
    // The default source is TRawStream::CreateEx on the cast's raw file, following the collection;
    // a caller may replace OpenSource before an upload.
    OpenSource = [](const fs::path& raw, TParamCollection& cast, bool& isCommOpen) {
        return TRawStream::CreateEx(true, isCommOpen, raw, &cast);
    };
}

TUploadMemoryThread::~TUploadMemoryThread() {
    // WaitFor keeps serving the main thread while it waits, so steps the worker hands there can
    // still run before the join.
    ExitThread();
    if (thread_.joinable())
        WaitFor(MainThread());
}

void TUploadMemoryThread::SetList(std::vector<std::string> items, std::vector<bool> selected) {
    // selected is padded with false to the items' length, so indexing it by item index stays in
    // range. BeginUpload copies the staged lists, so a running upload keeps its own copy.
    selected.resize(items.size(), false);
    std::lock_guard guard(listLock_);
    nextItems_ = std::move(items);
    nextSelected_ = std::move(selected);
}

void TUploadMemoryThread::SetStation(std::optional<TStationFields> station) {
    std::lock_guard guard(listLock_);
    nextStation_ = std::move(station);
}

void TUploadMemoryThread::Start() {
    // Each request sets its flag and then signals wake_, which ends an idle wait or a TransferWait
    // at once.
    start_ = true;
    wake_.Signal();
}

void TUploadMemoryThread::Abort() {
    abort_ = true;
    wake_.Signal();
}

void TUploadMemoryThread::Skip() {
    skip_ = true;
    wake_.Signal();
}

void TUploadMemoryThread::ExitThread() {
    exit_ = true;
    wake_.Signal();
}

void TUploadMemoryThread::Hand(const std::function<void()>& step) {
    MainThread().Run(step);
}

// This is the source's wait between transfers. It returns false at once, or right after the wait,
// when AnyRequest holds, so an operator request interrupts the transfer.
bool TUploadMemoryThread::TransferWait(std::uint32_t ms) {
    if (AnyRequest())
        return false;
    wake_.Wait(Clock(), ms);
    return !AnyRequest();
}

void TUploadMemoryThread::Pass() {
    const bool done = Guard({"Error in UploadMemoryThread.Execute"}, [&] {
        // The requests are served in a fixed order: start, abort, skip, then one upload step. A
        // start is ignored while an upload runs. start_ is checked again before the step because a
        // Start may arrive during the pass.
        if (start_.exchange(false) && !doUploadFlag_)
            BeginUpload();
        if (abort_.exchange(false) && doUploadFlag_) {
            doUploadFlag_ = false;
            EndUpload();
        }
        if (skip_.exchange(false) && doUploadFlag_ &&
            castIndex_ < static_cast<std::int32_t>(items_.size())) {
            // A skipped item keeps its received sets as partial files. Skipped is reported only
            // for a selected item, and firstTime_ makes the next item begin with identification.
            StopAndFree(true);
            const int index = castIndex_;
            const bool chosen = selected_[static_cast<std::size_t>(index)];
            Hand([&] {
                host_.UnselectItem(index);
                if (chosen)
                    host_.CastResult(index, TUploadResult::Skipped, raw_);
            });
            selected_[static_cast<std::size_t>(index)] = false;
            firstTime_ = true;
            ++castIndex_;
        }
        if (doUploadFlag_ && !AnyRequest() && !start_) {
            doUploadFlag_ = ManageUpload();
            if (!doUploadFlag_)
                EndUpload();
        }
    });
    if (!done && doUploadFlag_) {
        // Whatever broke, the upload ends as every upload does.
        doUploadFlag_ = false;
        EndUpload();
    }
}

void TUploadMemoryThread::Execute() {
    while (!exit_) {
        Pass();
        // The loop sleeps only when nothing runs and no flag is pending.
        if (!doUploadFlag_ && !exit_ && !start_ && !abort_ && !skip_)
            wake_.Wait(Clock(), IdleSleepMs);
    }
    // exit_ is cleared so a later Run can start again. An upload still running, or a source still
    // open, is ended as every upload is.
    exit_ = false;
    if (doUploadFlag_ || source_) {
        doUploadFlag_ = false;
        EndUpload();
    }
}

void TUploadMemoryThread::Run() {
    // Run does nothing while the thread object is joinable, even when it has finished but was not
    // joined.
    if (thread_.joinable())
        return;
    finished_ = false;
    thread_ = std::thread([this] {
        Execute();
        finished_ = true;
    });
}

// finished_ ends the serving loop once Execute has returned.
void TUploadMemoryThread::WaitFor(IMainThread& mainThread) {
    while (thread_.joinable() && !finished_)
        mainThread.Serve(5);
    if (thread_.joinable())
        thread_.join();
}

void TUploadMemoryThread::BeginUpload() {
    {
        std::lock_guard guard(listLock_);
        // The staged list and station are copied under the lock, so SetList calls made during the
        // upload do not touch it.
        items_ = nextItems_;
        selected_ = nextSelected_;
        rt_->Station = nextStation_;
    }
    castIndex_ = castsBegun_ = frameIndex_ = castSize_ = 0;
    castCount_ = CountSelection(selected_).CastCount;
    firstTime_ = true;
    Hand([&] {
        // The configuration's AcquiCfg is saved before BeginCast forces every data set; EndUpload
        // and SaveBin put it back.
        savedAcquiCfg_ = cast_.Cfg().AcquiCfg;
        host_.SetUploadEnv();
    });
    doUploadFlag_ = true;
}

void TUploadMemoryThread::EndUpload() {
    StopAndFree(true);
    Hand([&] {
        host_.SetNormalEnv();
        // The saved AcquiCfg is restored once and dropped, so a second EndUpload leaves the
        // configuration as it is.
        if (savedAcquiCfg_)
            cast_.Cfg().AcquiCfg = *savedAcquiCfg_;
        savedAcquiCfg_.reset();
        cast_.Acqui.ProbeOnLine = false;
        cast_.Acqui.RealTimeOn = false;
        host_.ResetDialog();
    });
    firstTime_ = true;
}

void TUploadMemoryThread::StopAndFree(bool partial) {
    // Without a source there is nothing to stop. The probe is stopped on the worker through the
    // source's port. Freeing the source, closing the transfer file and, with partial, keeping
    // raw_'s files run on the main thread. Keeping the files has its own guard.
    if (!source_)
        return;
    if (TFileCOMM* port = source_->CommStream())
        link_->Stop(*port);
    Hand([&] {
        source_.reset();
        rt_->Protocol().CloseXfrFile();
        if (partial)
            Guard({"Error in UploadMemoryThread.KeepPartialFiles"},
                  [&] { KeepPartialCastFiles(raw_); });
    });
}

// The return value says whether the upload goes on. An unselected item is passed over one per
// pass. r is 0 when the cast was stored, 1 when more sets are due, and 2 on failure. A failure
// ends the whole upload, and the later items are not uploaded.
bool TUploadMemoryThread::ManageUpload() {
    const auto count = static_cast<std::int32_t>(items_.size());
    if (castIndex_ >= count)
        return false;
    const auto index = static_cast<std::size_t>(castIndex_);
    if (!selected_[index]) {
        ++castIndex_;
        return castIndex_ < count;
    }
    const std::string text = ItemCastText(items_[index]);
    const std::optional<std::int32_t> number = ItemCastNumber(items_[index]);
    int r = 2;
    failure_.clear();
    if (!number)
        Hand([&] {
            Operator().Message("Uploading cast #" + text + " from memory probe. Cast number error!",
                               "Error", TMessageKind::Warning);
        });
    else
        r = GetCurrentMemoryCast(*number);
    switch (r) {
    case 0: {
        // The stored cast's source is freed without keeping partial files, its binary is saved,
        // and Completed is reported.
        const int done = castIndex_;
        selected_[index] = false;
        StopAndFree(false);
        Hand([&] {
            host_.UnselectItem(done);
            SaveBin();
            host_.CastResult(done, TUploadResult::Completed, raw_);
        });
        firstTime_ = true;
        ++castIndex_;
        return castIndex_ < count;
    }
    case 1: return true;
    default: {
        const int failed = castIndex_;
        // With no number no cast was begun, so there is nothing to stop or keep.
        if (number)
            StopAndFree(true);
        Hand([&] {
            host_.CastResult(failed, TUploadResult::Failed, raw_);
            if (!number)
                return;
            std::string message = "Error uploading cast #" + text + " from memory probe!";
            if (!failure_.empty()) {
                message += " The " + failure_ + "; the cast is not stored (the sets received " +
                           "are kept as " + raw_.filename().string() +
                           ".partial) and the probe's memory still holds it.";
                WriteLog("Cast Upload failed cast #" + text + ": " + failure_);
            }
            Operator().Message(message, "Error", TMessageKind::Error);
        });
        return false;
    }
    }
}

int TUploadMemoryThread::GetCurrentMemoryCast(std::int32_t castNumber) {
    // result stays 1, meaning the same cast continues on the next pass, unless this step completes
    // or fails it.
    int result = 1;
    const bool guarded = Guard({"Cast Upload failed "}, [&] {
        castNumber_ = castNumber;
        bool ok = true;
        const bool first = firstTime_;
        if (first) {
            ++castsBegun_;
            // The probe's identification talks to it for seconds: here on the worker, between
            // the two steps that change the collection's flags and open the cast's files.
            bool begun = false;
            // PrepareCast and BeginCast change the collection and open files on the main thread.
            // InitRTMCA runs between them on the worker.
            Hand([&] {
                host_.ReleaseCast();
                PrepareCast();
            });
            const bool identified = rt_->InitRTMCA(castNumber);
            Hand([&] { begun = BeginCast(identified); });
            if (!begun) {
                result = 2;
                return;
            }
        }
        if (source_)
            source_->UploadWait = [this](std::uint32_t ms) { return TransferWait(ms); };
        ok = source_ &&
             source_->UploadProbeMemory(*link_, castNumber, first, frameIndex_, castSize_);
        // An interruption leaves result at 1 and does not fail the cast.
        if (!ok && source_ && source_->UploadInterrupted())
            return; // a request of the operator: the next pass handles it
        if (!ok) {
            // The set asked for is the one that never came whole: the cast is not stored, and
            // the operator must know its memory copy is the only complete one.
            if (castSize_ > 0 && frameIndex_ < castSize_)
                failure_ = fmt::format("data set {} of {} not received", frameIndex_, castSize_);
            Hand([&] { FailCast(); });
            result = 2;
            return;
        }
        if (first) {
            firstTime_ = false;
            Hand([&] { host_.EnableSkipAbort(); });
        }
        // The first set shows the bar at once; then every 10 sets and the last.
        if (first || frameIndex_ % 10 == 0 || frameIndex_ == castSize_)
            UpdateDialog();
        // The cast is completed only after its last set.
        if (frameIndex_ == castSize_) {
            bool completed = false;
            Hand([&] { completed = CompleteCast(); });
            result = completed ? 0 : 2;
        }
    });
    // After a caught exception the partial files are kept and the cast is marked failed.
    if (!guarded) {
        StopAndFree(true);
        Hand([&] { FailCast(); });
        result = 2;
    }
    return result;
}

void TUploadMemoryThread::PrepareCast() {
    cast_.Acqui.ProbeOnLine = cast_.Acqui.RealTimeOn = false;
    // The probe port seam is passed to the protocol only when one is set, and both links get the
    // environment's CommDelay.
    if (OpenProbePort)
        rt_->Protocol().OpenProbePort = OpenProbePort;
    rt_->Protocol().SetDelay(cast_.Env().CommDelay);
    link_->SetDelay(cast_.Env().CommDelay);
}

bool TUploadMemoryThread::BeginCast(bool identified) {
    // A failed identification closes the transfer file and marks nothing as loaded.
    if (!identified) {
        rt_->Protocol().CloseXfrFile();
        cast_.Loaded.TypeLoaded = FileTypeNone;
        StatusMessage("Probe initialization failed");
        return false;
    }
    raw_ = rt_->RawFile();
    cast_.SetSortInfo();
    cast_.Loaded.TypeLoaded = FileTypeRaw;
    cast_.Loaded.FileLoaded = raw_;
    bool isOpen = false;
    source_ = OpenSource ? OpenSource(raw_, cast_, isOpen) : nullptr;
    // The source must exist, report itself open and have a port; otherwise the cast fails.
    if (!source_ || !isOpen || !source_->CommStream()) {
        WriteLog("Cast Upload failed the probe port of " + raw_.filename().string() +
                 " cannot be opened");
        source_.reset();
        rt_->Protocol().CloseXfrFile();
        FailCast();
        return false;
    }
    StatusMessage("CTD initialization");
    TAcquiCfg& acqui = cast_.Cfg().AcquiCfg;
    // The transfer takes every data set from the first: mode AM_All, step 1, start 1.
    acqui.AcquiMode = AM_All;
    acqui.AllStep = 1;
    acqui.AllStart = 1;
    // The data format of the transfer, and the memory status the cast's description needs.
    if (!link_->MemoryStatus(*source_->CommStream())) {
        FailCast();
        return false;
    }
    cast_.Acqui.ProbeOnLine = true;
    cast_.Acqui.RealTimeOn = false;
    frameIndex_ = castSize_ = 0;
    return true;
}

// The header is filled from the memory description and appended to the cruise. The online flags
// are cleared whether or not the append succeeded, and appended_ counts only the stored casts.
bool TUploadMemoryThread::CompleteCast() {
    TCastInfo& header = cruise_.CastInfoc.Cast;
    FillUploadedCastHeader(header, link_->MemCast);
    const bool appended = cruise_.AppendCast(true);
    cast_.Acqui.ProbeOnLine = cast_.Acqui.RealTimeOn = false;
    if (!appended) {
        WriteLog("Cast Upload failed the cast " + raw_.filename().string() +
                 " cannot be appended to the cruise file");
        FailCast();
        return false;
    }
    ++appended_;
    StatusMessage("Cast Upload completed");
    return true;
}

// Only the loaded type and the flags change; the source and the files stay for StopAndFree.
void TUploadMemoryThread::FailCast() {
    cast_.Loaded.TypeLoaded = FileTypeNone;
    StatusMessage("CTD data uploading failed");
    cast_.Acqui.ProbeOnLine = cast_.Acqui.RealTimeOn = false;
}

void TUploadMemoryThread::UpdateDialog() {
    // For example, 37 of 120 sets gives 30.83, rounded to 31. With castSize_ 0 the bar shows 0.
    const int percent =
        castSize_ > 0 ? static_cast<int>(std::lround(100.0 * frameIndex_ / castSize_)) : 0;
    const std::string text =
        UploadProgressText(castsBegun_, castCount_, castNumber_, frameIndex_, castSize_);
    Hand([&] {
        host_.ShowProgress(percent);
        host_.ShowResult(text);
    });
}

void TUploadMemoryThread::SaveBin() {
    Guard({"Error in UploadMemoryThread.SaveBin"}, [&] {
        // The transfer takes every data set; the stored cast is binned as any other, with the
        // configuration's own acquisition settings.
        if (savedAcquiCfg_)
            cast_.Cfg().AcquiCfg = *savedAcquiCfg_;
        // A false result is raised inside the guard, so it is logged there and the upload goes on.
        if (!host_.SaveBin(raw_, link_->MemCast))
            Raise("the binary file of " + raw_.filename().string() + " was not written");
    });
}

} // namespace marevo
