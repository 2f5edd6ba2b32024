/*
 * Drives one real-time cast on a worker thread. Execute calls Begin, then repeats Pass until the
 * stream ends, a stop is asked or the cast stops itself, then calls End. Each pass reads a frame,
 * rebuilds the alarm state and runs the firing hook. It then compares the millisecond tick with
 * per-task timestamps to decide which view updates and raw saves are due. Every window access goes
 * through Hand, which runs it on the main thread and is skipped after Terminate; the main thread
 * reaches the worker only through atomics and the locked switches posted by SetAlarms.
 */
#include "acquisition/AcquiThread.h"

#include "foundation/DateTime.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "probelink/InputBuffer.h"
#include "records/Environ.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace marevo {

namespace {

// Non-finite, zero or negative periods fall back, so a RefreshRate entry of 0 or NaN keeps the
// default instead of making a task run on every pass.
double PeriodOr(double seconds, double fallback) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : fallback;
}

// Rounds to the nearest millisecond: 0.1 s gives 100, and 0.0004 s gives 0.
std::uint64_t Ms(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
}

// The worker saves before the ring is half full, so a late save never loses received bytes.
constexpr std::int64_t RawSaveBacklog = RingSize / 2;

} // namespace

// Only elements 0 to 2 are read, and each one falls back to the default of a default-built
// TAcquiPeriods; for example, rate[1] = -1 leaves values at 0.1 s.
TAcquiPeriods TAcquiPeriods::FromRefreshRate(const double (&rate)[5]) {
    TAcquiPeriods p;
    p.plot = PeriodOr(rate[0], p.plot);
    p.values = PeriodOr(rate[1], p.values);
    p.save = PeriodOr(rate[2], p.save);
    return p;
}

TAcquiSetup TAcquiSetup::From(const TConfig& config, const TEnviron& environ,
                              const std::filesystem::path& fileName, std::int32_t firstBottle) {
    TAcquiSetup s;
    s.FileName = fileName;
    s.FirstBottle = firstBottle;
    s.periods = TAcquiPeriods::FromRefreshRate(environ.RefreshRate);
    s.alarms = TAlarmSwitches::Of(config.GenCfg);
    s.startMode = config.AcquiCfg.AutoStart;
    s.timeStart = config.AcquiCfg.TimeStart;
    s.timeEnd = config.AcquiCfg.TimeEnd;
    return s;
}

std::string AcquiStatusText(TRealTimeStatus status, TStartMode mode, TDateTime timeStart,
                            TDateTime timeEnd) {
    // Formatting runs under Guard, so if it throws, the time shows as question marks and the
    // status text is still returned.
    const auto clock = [](TDateTime t) {
        std::string text;
        if (!Guard({"Error in AcquiStatusStr"}, [&] { text = FormatDateTime("HH:mm:ss", t); }))
            text = "??:??:??";
        return text;
    };
    switch (status) {
    case rt_none: return "None";
    case rt_wait:
        if (mode == SM_TimeStart)
            return "Waiting " + clock(timeStart);
        return mode == SM_Immersion ? "Waiting immersion" : "Waiting ";
    case rt_starting: return "Run ";
    case rt_run:
        if (mode == SM_TimeStart)
            return "Run / Auto Stop at " + clock(timeEnd);
        return mode == SM_Immersion ? "Run /Auto Stop with immersion" : "Run";
    case rt_ending: return "Ending";
    case rt_end: return "END";
    // rt_nodata, and any value not listed here, fall through to the generic name from
    // RTStatusName.
    case rt_nodata: break;
    }
    return std::string(RTStatusName(status));
}

// Every alarm is scanned in index order and text is overwritten each time, so when several are
// both on and checked the text names the highest index: with alarms 1 and 3 firing, it is
// AlarmName(3).
TAlarmCheck CheckAlarms(const bool (&on)[AlarmCount], const bool (&checked)[AlarmCount]) {
    TAlarmCheck result;
    for (int i = 0; i < AlarmCount; ++i) {
        if (on[i] && checked[i]) {
            result.on = true;
            result.text = std::string(AlarmName(static_cast<TAlarmType>(i)));
        }
    }
    return result;
}

// Only the on phase sets the record picture, so the off phase leaves it None and the button
// blinks. With an alarm, its picture follows the phase and the panel text appears only in the on
// phase; without one, the picture keeps its default and the panel stays empty.
TBlinkState BlinkPhase(bool onPhase, bool recording, bool noData, const TAlarmCheck& alarm) {
    TBlinkState s;
    if (onPhase)
        s.record = (!recording || noData) ? TRecordPicture::Pause : TRecordPicture::Record;
    if (alarm.on) {
        s.alarmPicture = onPhase;
        if (onPhase)
            s.alarmPanel = alarm.text;
    }
    return s;
}

// ---- The worker -------------------------------------------------------------------------------

TAcquiThread::TAcquiThread(IAcquiCast& cast, IAcquiView& view, TAcquiSetup setup,
                           IAlarmSound* sound)
    : cast_(cast), view_(view), setup_(std::move(setup)), sound_(sound), alarms_(setup_.alarms),
      currentBottleNumber_(setup_.FirstBottle - 1), plotMs_(Ms(setup_.periods.plot)),
      valuesMs_(Ms(setup_.periods.values)), statusMs_(Ms(setup_.periods.save)),
      rawSaveMs_(std::min(Ms(setup_.periods.save), RawSaveMaxGapMs)) {}

// Terminate comes first so that Hand drops further steps and the idle wait wakes at once.
TAcquiThread::~TAcquiThread() {
    Terminate();
    if (thread_.joinable())
        WaitFor(MainThread());
}

void TAcquiThread::Hand(const std::function<void()>& step) {
    if (!terminated_)
        MainThread().Run(step);
}

// Returns true when the task has never run or more than periodMs has passed, and restamps last.
// With periodMs 500 and last 1000, a now of 1500 is not due but 1501 is.
bool TAcquiThread::Due(std::optional<std::uint64_t>& last, std::uint64_t now,
                       std::uint64_t periodMs) {
    if (last && now - *last <= periodMs)
        return false;
    last = now;
    return true;
}

void TAcquiThread::Begin() {
    cast_.SendStartData();
    cast_.MarkStart(Clock().Now());
    StatusMessage("Probe start send data");
    const std::uint64_t now = Clock().TickMs();
    // The plot is drawn in the first pass; the other periods count from now.
    tUpdatePlot_.reset();
    // Stamping these with now means the first pass runs none of them; only the plot, left unset,
    // is drawn at once.
    tUpdateValues_ = tStatus_ = tSaveRaw_ = tBlink_ = tSound_ = now;
    blinkToggle_ = false;
    alarm_ = {};
    alarmOn_ = false;
    frameSeen_ = false;
    const std::string status =
        AcquiStatusText(cast_.RTStatus(), setup_.startMode, setup_.timeStart, setup_.timeEnd);
    // CTD starts offline. GPS and EXT start offline only when the cast uses them and are
    // unconfigured otherwise; UpdateLinks never changes an unused link afterwards.
    shown_ = {ls_offline, cast_.UsesNmea() ? ls_offline : ls_unconfigured,
              cast_.UsesExternal() ? ls_offline : ls_unconfigured};
    for (int i = 0; i < LinkCount; ++i)
        links_[i] = shown_[i];
    const TLinkStates links = shown_;
    // status and links are captured by reference, which holds because Hand's step runs and is
    // waited for before Begin returns.
    Hand([&] {
        view_.AcquiStatusStr(status);
        view_.ShowLinks(links);
    });
}

bool TAcquiThread::Continues() const {
    return !terminated_ && !cast_.EndOfStream() && !autoStopped_;
}

bool TAcquiThread::Pass() {
    if (terminated_)
        return false;
    // 1. The next frame.
    const bool newFrame = cast_.DoAcqui();
    frameSeen_ = frameSeen_ || newFrame;
    // 2. Alarms, then the bottles.
    CheckAlarm();
    if (FiringHook)
        FiringHook();
    const std::uint64_t t = Clock().TickMs();
    // 3. The alarm tone, when the operator leaves the alarm button down.
    if (alarm_.on && t - *tSound_ > AlarmSoundPeriodMs && alarmButtonDown_) {
        if (sound_)
            Hand([&] { sound_->Play(); });
        tSound_ = t;
    }
    // 4. The plot.
    if (Due(tUpdatePlot_, t, plotMs_))
        Hand([&] { view_.UpdatePlot(); });
    // 5. The values, only after a new frame.
    if (newFrame && t - *tUpdateValues_ > valuesMs_) {
        tUpdateValues_ = t;
        TAcquiLive live;
        live.status = cast_.RTStatus();
        live.pres = cast_.Pressure();
        live.frames = cast_.Frames();
        live.links = shown_;
        live.alarmOn = alarm_.on;
        live.alarmText = alarm_.text;
        live.position = cast_.Position();
        // The live values and the panel text are gathered on the worker before the hand-off, so
        // the main-thread step only draws copies.
        const std::string bottles = cast_.BottlePanel();
        Hand([&] {
            view_.UpdateCurValue(live);
            view_.SetCastInfoFields();
            view_.ShowBottlePanel(bottles);
        });
    }
    // 6. The status message and the cast header, at the save period; the raw bytes in every
    // state, at least once a second and before the ring is half full.
    if (Due(tStatus_, t, statusMs_)) {
        const std::string status =
            AcquiStatusText(cast_.RTStatus(), setup_.startMode, setup_.timeStart, setup_.timeEnd);
        Hand([&] {
            view_.AcquiStatusStr(status);
            if (view_.CastInfoModified())
                view_.UpdateCastInfo();
        });
    }
    SaveToRaw(t);
    // 7. The blinking buttons.
    if (Due(tBlink_, t, BlinkPeriodMs)) {
        blinkToggle_ = !blinkToggle_;
        const TBlinkState blink =
            BlinkPhase(blinkToggle_, cast_.RTStatus() == rt_run, cast_.Links().noData, alarm_);
        Hand([&] { view_.BlinkButton(blink); });
    }
    // 8. The link indicators.
    UpdateLinks();
    // The flag latches: Continues ends the loop after this pass, and the main thread reads the
    // flag through AutoStopped.
    if (cast_.StopRequested())
        autoStopped_ = true;
    return newFrame;
}

void TAcquiThread::SetAlarms(const TAlarmSwitches& alarms) {
    std::lock_guard guard(alarmsLock_);
    nextAlarms_ = alarms;
    alarmsPosted_ = true;
}

void TAcquiThread::CheckAlarm() {
    // The flag is cleared before the lock is taken, so switches posted while this block runs set
    // it again and are taken on the next pass.
    if (alarmsPosted_.exchange(false)) {
        std::lock_guard guard(alarmsLock_);
        if (nextAlarms_)
            alarms_ = *nextAlarms_;
        nextAlarms_.reset();
    }
    bool on[AlarmCount]{};
    cast_.EvaluateAlarms(alarms_, on);
    // alarm_ is rebuilt from scratch on each pass, which is why the raw write alarm has to be
    // raised again right after this.
    alarm_ = CheckAlarms(on, alarms_.checked);
    RaiseWriteAlarm();
    alarmOn_ = alarm_.on;
}

// A failing raw file outranks the configured alarms: the operator must free space now, while the
// bytes still wait in memory.
void TAcquiThread::RaiseWriteAlarm() {
    if (!writeFailing_)
        return;
    alarm_.on = true;
    alarm_.text = std::string(RawWriteAlarmText);
}

void TAcquiThread::SaveToRaw(std::uint64_t now) {
    if (terminated_ || !frameSeen_)
        return;
    // A backlog above half the ring skips the time gap. Otherwise saves happen at most every
    // rawSaveMs_, which is the save period capped at RawSaveMaxGapMs, so a 10 s period still saves
    // every 1000 ms.
    const bool backlog = cast_.UnsavedBytes() > RawSaveBacklog;
    if (!backlog && now - *tSaveRaw_ <= rawSaveMs_)
        return;
    tSaveRaw_ = now;
    if (cast_.SavableBytes() > 0)
        cast_.SaveToRaw();
    const bool failing = cast_.WriteFailing();
    // Only a change in the failing state is logged and acted on, so a full disk produces one log
    // line rather than one per save.
    if (failing == writeFailing_)
        return;
    writeFailing_ = failing;
    if (failing) {
        WriteLog("Alarm " + std::string(RawWriteAlarmText) +
                 ": the raw file does not take the received bytes (disk full?); they are kept in "
                 "memory and written when it takes them again");
        RaiseWriteAlarm();
        // This is set at once so that the main thread sees the alarm before the next CheckAlarm
        // runs.
        alarmOn_ = true;
    } else {
        WriteLog("The raw file takes the received bytes again: those kept in memory are written");
    }
}

void TAcquiThread::UpdateLinks() {
    const TSourceLinks src = cast_.Links();
    TLinkStates next = shown_;
    next[0] = src.ctdOff ? ls_linkoff : ls_linkon;
    if (cast_.UsesNmea())
        next[1] = src.nmeaOff ? ls_linkoff : ls_linkon;
    if (cast_.UsesExternal())
        next[2] = src.parOff ? ls_linkoff : ls_linkon;
    // The view is touched only when an indicator changes.
    if (next == shown_)
        return;
    shown_ = next;
    for (int i = 0; i < LinkCount; ++i)
        links_[i] = next[i];
    Hand([&] { view_.ShowLinks(next); });
}

void TAcquiThread::End() {
    cast_.DoAcquiEnd();
    StatusMessage("End of Data Acquisition");
    const TAcquiCounts c = cast_.Counts();
    WriteLog("End Acq: Frame[" + std::to_string(c.frames) + "] Invalid[" +
             std::to_string(c.invalid) + "]" + "Validate errors[" + std::to_string(c.validation) +
             "]");
    WriteLog("CRC[" + std::to_string(c.crc) + "] TIME[" + std::to_string(c.time) + "]");
}

void TAcquiThread::Execute() {
    Guard({"Error in AcquiThread.Execute"}, [&] {
        Begin();
        while (Continues()) {
            // The worker waits only after a pass that found no frame, and only if the loop still
            // goes on; Terminate signals wake_ to cut the wait short.
            if (!Pass() && Continues())
                wake_.Wait(Clock(), IdleWaitMs);
        }
    });
    // End runs under its own Guard, so the end report is still attempted when the loop threw.
    Guard({"Error in AcquiThread.End"}, [&] { End(); });
}

void TAcquiThread::Start() {
    if (thread_.joinable())
        return;
    finished_ = false;
    thread_ = std::thread([this] {
        const auto started = std::chrono::steady_clock::now();
        Execute();
        timespec cpu{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
            cpuSeconds_ = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
        runSeconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // This is set last, so once Finished reads true both timings are already stored.
        finished_ = true;
    });
}

void TAcquiThread::Terminate() {
    terminated_ = true;
    wake_.Signal();
}

void TAcquiThread::WaitFor(IMainThread& mainThread) {
    // Joining straight away could block while the worker waits in Hand for the main thread;
    // serving first lets those steps finish.
    while (thread_.joinable() && !finished_)
        mainThread.Serve(5);
    if (thread_.joinable())
        thread_.join();
}

} // namespace marevo
