/*
 * TLiveCast adapts a parameter collection and its raw stream to the acquisition worker's
 * IAcquiCast interface, passing nearly every call straight to one or the other. The three calls
 * that change the collection's cast data, MarkStart, DoAcqui and DoAcquiEnd, each hold the
 * optional row lock for their whole run through TRowGuard, while the readers take no lock. The
 * protocol may be null and is only used to send the start command and write the transfer start.
 */
#include "acquisition/AcquiCast.h"

#include "foundation/BottleStatus.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "processing/ParamCollection.h"
#include "records/CastInfo.h"

namespace marevo {

namespace {

// Holds the row lock, when there is one, for its lifetime.
class TRowGuard {
public:
    // With a null lock the guard does nothing, so a cast without an export lock runs unguarded;
    // copying is deleted so the lock is released exactly once.
    explicit TRowGuard(TCastRowLock* lock) : lock_(lock) {
        if (lock_)
            lock_->lock();
    }
    ~TRowGuard() {
        if (lock_)
            lock_->unlock();
    }
    TRowGuard(const TRowGuard&) = delete;
    TRowGuard& operator=(const TRowGuard&) = delete;

private:
    TCastRowLock* lock_;
};

} // namespace

// A ready status shows "Ready" whatever the bottle; any other gives bottle, colon and status name,
// so bottle 3 gives "3:" followed by that name.
std::string BottlePanelText(int bottle, int status) {
    if (status == btl_Ready)
        return "Ready";
    return std::to_string(bottle) + ":" + std::string(BottleStatusName(status));
}

TLiveCast::TLiveCast(TParamCollection& col, TRawStream& source, TQvlUtil* protocol)
    : col_(col), source_(source), protocol_(protocol) {}

void TLiveCast::SendStartData() {
    // Without a protocol or a comm stream the start command is skipped without notice.
    if (protocol_ && source_.CommStream())
        protocol_->SendProbeCommand(cm_OL, *source_.CommStream());
}

void TLiveCast::MarkStart(TDateTime at) {
    TRowGuard guard(rowLock_);
    // The start time goes into the cast header only when one is loaded.
    if (col_.Loaded.CastHeader)
        col_.Loaded.CastHeader->CastTime[0] = at;
    if (protocol_)
        protocol_->WriteXfrStart(at);
}

bool TLiveCast::DoAcqui() {
    TRowGuard guard(rowLock_);
    return col_.DoAcqui(source_);
}

void TLiveCast::EvaluateAlarms(const TAlarmSwitches& alarms, bool (&on)[AlarmCount]) {
    col_.SetAlarm(alarms);
    for (int i = 0; i < AlarmCount; ++i)
        on[i] = col_.BtlAlarm.AlarmOn[i];
}

TRealTimeStatus TLiveCast::RTStatus() const {
    return col_.Acqui.S_RTStatus;
}
TFlaggedValue TLiveCast::Pressure() const {
    return col_.Acqui.c_pres;
}
std::int32_t TLiveCast::Frames() const {
    return col_.Acqui.RawIndex;
}
std::int64_t TLiveCast::UnsavedBytes() const {
    return source_.UnsavedBytes();
}
std::int64_t TLiveCast::SavableBytes() const {
    return source_.SavableBytes();
}
void TLiveCast::SaveToRaw() {
    source_.SaveToRawFiles();
}
bool TLiveCast::WriteFailing() const {
    return source_.WriteFailing();
}

TSourceLinks TLiveCast::Links() const {
    return {source_.CTDLinkOff(), source_.NMEALinkOff(), source_.PARLinkOff(), source_.NoData()};
}

bool TLiveCast::UsesNmea() const {
    return col_.FrameInfo.UseNmea;
}
bool TLiveCast::UsesExternal() const {
    return col_.FrameInfo.UseExternal;
}
bool TLiveCast::EndOfStream() const {
    return source_.EndOfStream();
}
bool TLiveCast::StopRequested() const {
    return source_.StopRequested();
}

std::string TLiveCast::BottlePanel() const {
    return BottlePanelText(col_.BtlAlarm.C_BtlNumber, col_.BtlAlarm.C_BtlStatus);
}

void TLiveCast::DoAcquiEnd() {
    TRowGuard guard(rowLock_);
    col_.DoAcquiEnd();
    // RealTimeOn is cleared after the end-of-cast passes, still under the lock.
    col_.Acqui.RealTimeOn = false;
}

TLivePosition TLiveCast::Position() const {
    const auto& a = col_.Acqui;
    TLivePosition p;
    // GPS counts only when the frame carries NMEA and all three parameters exist; otherwise the
    // default position is returned.
    p.gps = col_.FrameInfo.UseNmea && a.ParaLati && a.ParaLong && a.Parapstat;
    if (!p.gps)
        return p;
    // The frame's values as received: the quality is 1 only while the receiver has a fix.
    const TFlaggedValue lat = a.ParaLati->Calibrated, lon = a.ParaLong->Calibrated;
    const TFlaggedValue quality = a.Parapstat->Calibrated;
    // A fix needs a valid, positive quality and valid latitude and longitude; without one the
    // coordinates keep their defaults.
    p.fix = quality.Valid() && quality.value > 0 && lat.Valid() && lon.Valid();
    if (p.fix) {
        p.latitude = lat.value;
        p.longitude = lon.value;
    }
    return p;
}

TAcquiCounts TLiveCast::Counts() const {
    TAcquiCounts c;
    c.frames = col_.Acqui.RawIndex;
    // A loaded cast header's frame error count is preferred over the acquisition's own.
    c.invalid = col_.Loaded.CastHeader ? col_.Loaded.CastHeader->FrameError : col_.Acqui.FrameError;
    c.validation = col_.Acqui.ValidateError;
    c.crc = source_.CRCError();
    c.time = source_.TIMEError();
    return c;
}

} // namespace marevo
