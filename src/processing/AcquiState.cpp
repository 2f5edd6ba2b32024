// The cast state of the cast collection's pipeline: speed, scan rate, immersion, start and stop,
// direction, bottom and header times; bottles seen in replayed data; the alarms; the end of a
// cast with its offline filters.

#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "platform/Clock.h"
#include "processing/Collections.h"
#include "processing/OfflineFiltering.h"
#include "processing/ParamCollection.h"
#include "records/Bottles.h"
#include "records/CastInfo.h"
#include "records/Config.h"
#include "records/GenConfig.h"
#include "records/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marevo {

namespace {

// How long after its start a cast waits for the receiver's first fix as its start position:
// the GPS time-out, after which the receiver is taken as silent.
constexpr long double StartFixWaitSeconds = 5.0L;

constexpr const char* AlarmShortNames[AlarmCount] = {"ALTI", "DOWN", " UP ",
                                                     "TIME", "DATA", "BOAT"};

TFlaggedValue ElementAt(const TParameter* p, std::int32_t k) {
    if (!p || !p->PostLinBuf || k < 0 || k > p->PostLinBuf->LastIndice)
        return InvalidFV;
    return p->PostLinBuf->Data()[k];
}

void SetCurrent(TParameter* p, long double value) {
    if (p)
        p->Current = {static_cast<float>(value), 0};
}

} // namespace

void TParamCollection::SetCurrentState() {
    Guard({"Error in TParamCollection.SetCurrentState", "Data frame control"}, [&] {
        // The previous time and pressure are replaced before the validity test, so one invalid
        // sample also stops the next one, whose previous pair is then invalid. For example, with
        // samples valid, invalid, valid, valid, only the fourth is processed.
        const std::int32_t k = Acqui.PostLBIndexO;
        const TFlaggedValue T = ElementAt(Acqui.ParaTims, k);
        const TFlaggedValue P = ElementAt(Acqui.ParaPres, k);
        const TFlaggedValue prevT = Acqui.PrevTims, prevP = Acqui.PrevPres;
        Acqui.PrevTims = T;
        Acqui.PrevPres = P;
        if (!T.Valid() || !P.Valid() || !prevT.Valid() || !prevP.Valid())
            return;

        const TGenConfig& gen = Gen();
        const TConfig& config = Cfg();
        const TDataValidation& dv = config.DataValidation;
        const TValueContext ctx = FrameValueContext();
        TCastInfo* header = Loaded.CastHeader;
        IFrameSource* source = frameSource_;

        Acqui.c_pres = Acqui.ParaPres->CurValue(ctx);
        Acqui.c_temp = Acqui.ParaTemp ? Acqui.ParaTemp->CurValue(ctx) : InvalidFV;
        Acqui.c_cond = Acqui.ParaCond ? Acqui.ParaCond->CurValue(ctx) : InvalidFV;
        // The time of sample k itself: the end-of-cast passes revisit old samples, whose time
        // is not the newest frame's.
        Acqui.c_time = Acqui.ParaTims->CurValue(ctx).Valid() ? T : InvalidFV;

        // Speed and scan rate.
        const long double dT = static_cast<long double>(T.value) - prevT.value;
        // Intervals no longer than minTimeInterval are skipped entirely, so C_LastDP and C_LastDT
        // always hold the last interval that was used.
        const long double dP = static_cast<long double>(P.value) - prevP.value;
        if (dT > dv.minTimeInterval) {
            // Speed is the mean of this interval's dP/dT and the previous used one. For example,
            // 0.5 dbar over 0.5 s now and 0.4 over 0.5 s before give (1.0 + 0.8) / 2 = 0.9.
            Acqui.C_Speed = (dP / dT + Acqui.C_LastDP / Acqui.C_LastDT) / 2;
            const long double w = gen.CurrentCTDSpeedWeight / 100.0L;
            // This is exponential smoothing. With CurrentCTDSpeedWeight 20, w is 0.2, so a
            // C_SpeedLow of 1.0 and a C_Speed of 2.0 give 0.2·2 + 0.8·1 = 1.2.
            Acqui.C_SpeedLow = w * Acqui.C_Speed + (1 - w) * Acqui.C_SpeedLow;
            Acqui.C_LastDP = dP;
            Acqui.C_LastDT = dT;
            SetCurrent(Acqui.ParaSpeed, Acqui.C_SpeedLow);
            // Only consecutive frame counters make dT the period of a single scan. After a gap, dT
            // would span several scans, so the rate is left as it was.
            if (Acqui.HeaderState.FrameCounter == Acqui.HeaderState.PrevFrameCounter + 1) {
                const long double v = gen.CurrentScanRateWeight / 100.0L;
                // The seconds per scan are smoothed rather than the rate. A non-positive result is
                // discarded, so the 1/inverse below never divides by zero or turns negative.
                const long double inverse = v * dT + (1 - v) * Acqui.C_InvScanRate;
                if (inverse > 0) {
                    Acqui.C_InvScanRate = inverse;
                    Acqui.C_Scanrate = 1 / Acqui.C_InvScanRate;
                }
            }
        }
        // The rate is written at every sample, even when the interval was skipped, so the
        // parameter and the header keep the last rate.
        SetCurrent(Acqui.ParaScRt, Acqui.C_Scanrate);
        if (header)
            header->ScanRate = TExtended::FromLongDouble(Acqui.C_Scanrate);

        // Immersion.
        const long double trigPres = Bin.SortInfo.STrigPres.ToLongDouble();
        const long double trigCond = Bin.SortInfo.STrigCond.ToLongDouble();
        // Immersion is judged only in immersion start mode, and only after the first datasetCount
        // raw frames.
        if (Acqui.RawIndex > dv.datasetCount && config.AcquiCfg.AutoStart == SM_Immersion) {
            // Each sample with pressure or conductivity at or above its trigger adds one to the
            // count, capped at 10. Starting from 0, the tenth such sample reaches 10, which is
            // above 9, and with a scan rate above 1 this sets S_InWater.
            if (trigPres <= Acqui.c_pres.value || trigCond <= Acqui.c_cond.value) {
                Acqui.S_TrigCount = std::min(Acqui.S_TrigCount + 1, 10);
                if (Acqui.S_TrigCount > 9 && Acqui.C_Scanrate > 1.0L)
                    Acqui.S_InWater = true;
            }
            // Counting down needs the cast to have gone down (S_MaxDownPres > 0) and S_InWater to
            // be set. S_InWater clears only when the count is back to 0. A sample that meets both
            // tests, one value at or above its trigger and another at or below, adds one and
            // removes one.
            if ((Acqui.c_pres.value <= trigPres || Acqui.c_cond.value <= trigCond) &&
                Acqui.S_MaxDownPres > 0 && Acqui.S_InWater) {
                Acqui.S_TrigCount = std::max(Acqui.S_TrigCount - 1, 0);
                if (Acqui.S_TrigCount < 1)
                    Acqui.S_InWater = false;
            }
        }

        // Cast state.
        // Only a live cast reads the clock (a replay takes its times from the frames).
        const TDateTime now = Acqui.ProbeOnLine ? Clock().Now() : 0;
        // Ending sets rt_ending and asks the frame source, if there is one, to stop. The immersion
        // and timed starts use it when their condition lapses during rt_run.
        const auto stop = [&] {
            Acqui.S_RTStatus = rt_ending;
            if (source)
                source->RequestStop();
        };
        // A replay or an end-of-cast pass moves one step per sample: any status before rt_starting
        // becomes rt_starting, and the next sample makes it rt_run. The live branch below never
        // sets rt_run itself.
        if (!Acqui.ProbeOnLine) {
            if (Acqui.S_RTStatus == rt_starting)
                Acqui.S_RTStatus = rt_run;
            else if (Acqui.S_RTStatus < rt_starting)
                Acqui.S_RTStatus = rt_starting;
        } else {
            switch (config.AcquiCfg.AutoStart) {
            case SM_Manual:
                if (Acqui.S_RTStatus < rt_starting)
                    Acqui.S_RTStatus = rt_starting;
                break;
            case SM_Immersion:
                if (Acqui.S_InWater && Acqui.S_RTStatus < rt_starting) {
                    Acqui.S_RTStatus = rt_starting;
                    if (header)
                        header->CastTime = {now, now, now};
                } else if (!Acqui.S_InWater && Acqui.S_RTStatus == rt_run) {
                    stop();
                }
                break;
            case SM_TimeStart:
                // The window is [STrigStart, STrigEnd). SetSortInfo moves STrigEnd a day later
                // when it falls before STrigStart, so a window can span midnight.
                if (now < Bin.SortInfo.STrigStart || now >= Bin.SortInfo.STrigEnd) {
                    if (Acqui.S_RTStatus == rt_run)
                        stop();
                } else if (Acqui.S_RTStatus < rt_starting) {
                    Acqui.S_RTStatus = rt_starting;
                }
                break;
            }
        }

        // Counters, start position, direction, bottom and times into the header.
        const bool recordingLive = Acqui.ProbeOnLine && Acqui.S_RTStatus > rt_wait;
        // recordingLive limits the clock-stamped header writes to a live cast past rt_wait.
        const bool gps = FrameInfo.UseNmea;
        // Only a valid fix is a position: a record the receiver left without one (quality
        // -1.0, or none yet) gives none.
        const auto validFix = [&] {
            // A fix needs the status, latitude and longitude parameters all present, and a valid
            // quality above zero.
            if (!Acqui.Parapstat || !Acqui.ParaLati || !Acqui.ParaLong)
                return false;
            const TFlaggedValue quality = Acqui.Parapstat->CurValue(ctx);
            return quality.Valid() && quality.value > 0;
        };
        // Position i is the fix current now. Without one, a position an earlier fix gave is no
        // longer this moment's and becomes unknown; one the operator typed stays.
        const auto position = [&](int i) {
            if (!header)
                return false;
            const TFlaggedValue lat = validFix() ? Acqui.ParaLati->CurValue(ctx) : InvalidFV;
            const TFlaggedValue lon = validFix() ? Acqui.ParaLong->CurValue(ctx) : InvalidFV;
            const bool fix =
                lat.Valid() && lon.Valid() && IsKnownPosition(lat.value, lon.value);
            // A slot is rewritten when there is a fix now or when its old value came from a fix.
            // An earlier fix becomes NaN when fixes stop, and a typed position is never touched.
            if (fix || Acqui.GpsPosition[i]) {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                header->latitude[i] = TExtended::FromDouble(fix ? lat.value : nan);
                header->longitude[i] = TExtended::FromDouble(fix ? lon.value : nan);
            }
            Acqui.GpsPosition[i] = fix;
            return fix;
        };
        if (header) {
            header->DataSetNb = Acqui.RawIndex;
            if (source)
                Acqui.FrameError = source->FrameError();
            header->FrameError = Acqui.FrameError;
            header->ValidateError = Acqui.ValidateError;
            header->SortingExtractionError = Bin.SortingExtractionError;
            header->OfflineFilteringError = Bin.OfflineFilteringError;
            header->PressureOffsetFilter = TExtended::FromLongDouble(Bin.PressureOffsetFilter);
        }
        // The start position is the fix current when the cast starts (the data flow, the
        // immersion or the start time): the first fix once it has started, unless the receiver
        // gives none within its time-out, which leaves the start unknown.
        if (gps && Acqui.StartPosUpdate && header && recordingLive && now >= header->CastTime[0]) {
            const bool late = now > header->CastTime[0] + StartFixWaitSeconds / SecondsPerDay;
            if (late || position(0))
                Acqui.StartPosUpdate = false;
        }

        const long double pres = Acqui.c_pres.value;
        // Direction uses a hysteresis band. Going down, DirUpper follows the deepest pressure and
        // DirLower sits one band below it. For example, with a band of 2, down to 100 makes
        // DirLower 98, so the cast counts as going up only below 98.
        const long double band = dv.minInterval2ValidateDirectionChange;
        if (Acqui.DirFirstSample) {
            Acqui.S_direction = DirectionDown;
            Acqui.DirUpper = dv.minPresBottomCheck;
            Acqui.DirLower = Acqui.DirUpper - band;
            Acqui.S_MaxDownPres = Acqui.S_MinUpPres = pres;
            const TAcquiMode mode = config.AcquiCfg.AcquiMode;
            // AM_Time and AM_All initialise once. Other modes repeat this until a sample passes
            // minPresBottomCheck, so the shallow samples keep resetting S_MaxDownPres and
            // S_MinUpPres.
            if (pres > Acqui.DirUpper || mode == AM_Time || mode == AM_All)
                Acqui.DirFirstSample = false;
        } else if (pres > Acqui.DirUpper) {
            Acqui.S_direction = DirectionDown;
            Acqui.DirUpper = pres;
            Acqui.DirLower = Acqui.DirUpper - band;
            Acqui.S_MaxDownPres = std::max(Acqui.S_MaxDownPres, pres);
            if (header) {
                if (recordingLive) {
                    header->CastTime[1] = header->CastTime[2] = now;
                    if (gps)
                        position(1);
                }
                header->BottomValue[0].value = static_cast<float>(Acqui.S_MaxDownPres);
            }
        } else if (pres < Acqui.DirLower) {
            // Going up mirrors going down: DirLower follows the shallowest pressure, and a new
            // descent needs pressure above it plus the band.
            Acqui.S_direction = DirectionUp;
            Acqui.DirLower = pres;
            Acqui.DirUpper = Acqui.DirLower + band;
            Acqui.S_MinUpPres = std::min(Acqui.S_MinUpPres, pres);
        }
        if (header && recordingLive) {
            header->CastTime[2] = now;
            if (gps)
                position(2);
        }

        if (gen.DupAltimNb < 2 && Acqui.ParaAlti) {
            Acqui.c_alti = Acqui.ParaAlti->CurValue(ctx);
            // BottomValue[2] keeps the smallest altimeter reading above 0.5 taken deeper than
            // AltimeterMinPressure, with 0 meaning none yet. BottomValue[1] becomes the deepest
            // pressure plus that reading: for example, 950 + 12.5 = 962.5.
            if (header && pres > dv.AltimeterMinPressure && Acqui.c_alti.Valid() &&
                Acqui.c_alti.value > 0.5f &&
                (Acqui.c_alti.value < header->BottomValue[2].value ||
                 header->BottomValue[2].value == 0)) {
                header->BottomValue[2] = Acqui.c_alti;
                header->BottomValue[1] = header->BottomValue[0];
                header->BottomValue[1].value = header->BottomValue[0].value + Acqui.c_alti.value;
            }
        }

        if (header) {
            // The time counter is treated as seconds from the cast start and converted to days.
            // For example, 3600 s is 1/24 day after CastTime[0]. This frame-based time is written
            // for replays and live casts alike.
            const TDateTime elapsed = Acqui.c_time.value / SecondsPerDay;
            // A sample equal to the deepest pressure so far also counts, so the bottom time moves
            // to the last sample at that depth.
            if (pres >= Acqui.S_MaxDownPres) {
                header->CastTime[1] = header->CastTime[0] + elapsed;
                header->BottomValue[0] = header->BottomValue[1] = Acqui.c_pres;
            }
            header->CastTime[2] = header->CastTime[0] + elapsed;
            header->MinPressure = TExtended::FromLongDouble(Acqui.S_MinUpPres);
        }
        Publish();
    });
}

void TParamCollection::Publish() {
    // The brace initialiser zeroes LastAlarm, and copying at most its size minus one leaves the
    // final byte zero, so a long label is cut off but the buffer still ends in a terminator.
    TAcquiSnapshot s{Acqui.c_pres, Acqui.S_direction, Acqui.S_MaxDownPres, Acqui.C_SpeedLow, {}};
    BtlAlarm.ShortALarmStr.copy(s.LastAlarm, sizeof s.LastAlarm - 1);
    published_.Store(s);
}

bool TParamCollection::SetBottleState() {
    // Live, the first call adopts the current bottle number, so a closure already shown at start
    // is not taken as new.
    if (Acqui.ProbeOnLine && BtlAlarm.C_LastBtlNumber < 0)
        BtlAlarm.C_LastBtlNumber = BtlAlarm.C_BtlNumber;
    // The time counter is recorded once when a command is acknowledged. It is reset to 0 only
    // after a replayed closure.
    if (BtlAlarm.C_BtlStatus == btl_CmdOK && BtlAlarm.c_BottleTims == 0 && Acqui.ParaTims)
        BtlAlarm.c_BottleTims = Acqui.ParaTims->Current.value;
    const bool closure = BtlAlarm.C_BtlStatus == btl_Closed ||
                         BtlAlarm.C_BtlStatus == btl_RosError ||
                         BtlAlarm.C_BtlStatus == btl_cmdError;
    // Each bottle number is handled once per closure status (closed, rosette error or command
    // error). Repeated frames reporting the same bottle return here.
    if (!closure || BtlAlarm.C_BtlNumber == BtlAlarm.C_LastBtlNumber)
        return true;
    BtlAlarm.C_LastBtlNumber = BtlAlarm.C_BtlNumber;
    // Only a replay records the bottle here and resets its status to btl_Closed.
    if (!Acqui.ProbeOnLine) {
        SetBottleValue(BtlAlarm.C_BtlNumber);
        BtlAlarm.C_BtlStatus = btl_Closed;
        BtlAlarm.c_BottleTims = 0;
    }
    return true;
}

void TParamCollection::SetBottleValue(std::int32_t BottleID) {
    Guard({"Error in TParamCollection.SetBottleValue"}, [&] {
        if (!Loaded.Bottles)
            return;
        TBottleInfo* bottle = nullptr;
        // An unknown bottle number gets a new record, which also becomes LastBottle. A known one
        // is overwritten in place.
        if (!Loaded.Bottles->GetBottleValue(BottleID, bottle)) {
            bottle = &Loaded.Bottles->Add();
            bottle->BottleNb = BottleID;
            Loaded.Bottles->LastBottle = BottleID;
        }
        bottle->BtlStatus = BtlAlarm.C_BtlStatus;
        const TValueContext ctx = FrameValueContext();
        // RawValue index i matches parameter index i, limited to RawFVCount entries. Computed
        // parameter types leave their slots as they were.
        for (int i = 0; i < Count() && i < RawFVCount; ++i) {
            TParameter* p = Items(i);
            switch (p->ParaType()) {
            case Pt_Raw:
            case Pt_Nmea:
            case Pt_Tims:
            case Pt_Ext:
            case pt_Speed:
            case pt_WinchSpeed: bottle->RawValue[i] = p->CurValue(ctx); break;
            default: break;
            }
        }
    });
}

void TParamCollection::SetAlarm(const TAlarmSwitches& alarms) {
    const TGenConfig& gen = Gen();
    const TDataValidation& dv = Cfg().DataValidation;
    // No alarm is evaluated during the first datasetCount frames, which matches the immersion
    // gate.
    if (Acqui.RawIndex < dv.datasetCount)
        return;
    const IFrameSource* source = frameSource_;
    const bool noData = source && source->NoData();
    for (int i = 0; i < AlarmCount; ++i) {
        // An unchecked alarm keeps its previous AlarmOn value.
        if (alarms.checked[i]) {
            const long double limit = alarms.limit[i];
            bool& on = BtlAlarm.AlarmOn[i];
            switch (static_cast<TAlarmType>(i)) {
            case al_alti:
                on = Acqui.S_MaxDownPres > dv.AltimeterMinPressure && Acqui.c_alti.Valid() &&
                     Acqui.c_alti.value < limit && gen.DupAltimNb < 2 && Acqui.ParaAlti;
                break;
            case al_down:
                on = Acqui.S_direction == DirectionDown && Acqui.c_pres.value > limit;
                break;
            case al_up: on = Acqui.S_direction == DirectionUp && Acqui.c_pres.value < limit; break;
            case al_time: on = Acqui.c_time.value > limit; break;
            case al_comm: on = noData; break;
            case al_vessel:
                // Only a vessel depth the operator entered (above 19) can be checked.
                if (Loaded.CastHeader && Loaded.CastHeader->BottomValue[3].value > 19) {
                    // For example, a vessel depth of 500 with pressure 480 gives a clearance of
                    // 20, which sets the alarm going down with a limit of 25.
                    const long double clearance =
                        Loaded.CastHeader->BottomValue[3].value - Acqui.c_pres.value;
                    on = Acqui.S_direction == DirectionDown && clearance < limit;
                }
                break;
            }
            // Only a change of label republishes. An alarm turning off does not clear
            // ShortALarmStr, so the snapshot shows the last alarm that fired.
            if (on && BtlAlarm.ShortALarmStr != AlarmShortNames[i]) {
                BtlAlarm.ShortALarmStr = AlarmShortNames[i];
                Publish();
            }
        }
    }
}

void TParamCollection::DoAcquiEnd() {
    // At the end of a cast, each enabled filter gets its own pass over the stored samples 0..last.
    // A final pass then re-bins through ManageSortingData, SortEnd closes the last bin, and the
    // header takes the final counters. With no filter enabled, only SortEnd and the header update
    // run.
    Guard({"Error in TParamCollection.DoAcquiEnd", "Ending Data acquisition"}, [&] {
        const std::int32_t last = Acqui.PostLBIndexO;
        Bin.OfflineFilteringError = 0;
        Bin.PressureOffsetFilter = 0;
        const TGenConfig& gen = Gen();
        const TDataValidation& dv = Cfg().DataValidation;
        const bool offset = gen.PressureOffsetFilterType == POF_Auto;
        const bool warmup = dv.WarmupFilterEnable != 0;
        const bool wave = dv.WaveFilterEnable != 0;
        if (offset || warmup || wave) {
            // The passes revisit stored samples: the state detection runs as for a replay, so
            // that no pass dates the cast by the clock or asks the probe to stop.
            const bool onLine = Acqui.ProbeOnLine;
            Acqui.ProbeOnLine = false;
            // The destructor also restores ProbeOnLine when a pass throws, because unwinding runs
            // it before Guard handles the error.
            struct TRestore {
                TParamCollection& col;
                bool onLine;
                ~TRestore() { col.Acqui.ProbeOnLine = onLine; }
            } restore{*this, onLine};
            // A pass restarts the counters, but the frames rejected while the cast was taken in
            // stay rejected: the header keeps counting them.
            const std::int32_t rejectedByReader = Acqui.FrameError,
                               rejectedByValidation = Acqui.ValidateError;
            // The scan rate was measured from the frame counters while the cast was taken in;
            // the passes have no frames to measure it from, so each restart keeps it (the
            // header's ScanRate is written from it at every sample).
            const long double scanRate = Acqui.C_Scanrate, invScanRate = Acqui.C_InvScanRate;
            const auto keepScanRate = [&] {
                Acqui.C_Scanrate = scanRate;
                Acqui.C_InvScanRate = invScanRate;
            };
            const auto restart = [&] {
                Reset();
                keepScanRate();
            };
            TOfflineFiltering filter(*this);
            // Every sample again through the state detection, then through perSample.
            const auto pass = [&](auto&& perSample) {
                // RawIndex counts again from 1, so the datasetCount gates act as they did during
                // acquisition.
                Acqui.RawIndex = 0;
                for (std::int32_t k = 0; k <= last; ++k) {
                    Acqui.PostLBIndexO = k;
                    ++Acqui.RawIndex;
                    SetCurrentState();
                    perSample();
                }
            };
            if (offset) {
                restart();
                // The offset is computed once over all samples and then applied sample by sample,
                // with no state pass. An offset of 0 leaves the data and PressureOffsetFilter at
                // 0.
                const float o = static_cast<float>(filter.InitPressureOffsetFilter(last));
                if (o != 0) {
                    Bin.PressureOffsetFilter = o;
                    for (std::int32_t k = 0; k <= last; ++k) {
                        Acqui.PostLBIndexO = k;
                        filter.PressureOffsetFilter(o);
                    }
                }
            }
            if (warmup) {
                restart();
                filter.InitWarmupFilter();
                bool found = false;
                // Once WarmupFilter reports true, the remaining samples skip it.
                pass([&] {
                    if (!found)
                        found = filter.WarmupFilter();
                });
            }
            if (wave) {
                restart();
                filter.InitWaveFilter();
                pass([&] { filter.WaveFilter(); });
                filter.EndWaveFilter();
            }
            // SetSortInfo calls Reset, so the scan rate is put back after it, before the final
            // binning pass.
            SetSortInfo();
            keepScanRate();
            pass([&] { ManageSortingData(); });
            // The frame error is the larger of the pass count and the acquisition count. The
            // validation count is restored as it was.
            Acqui.FrameError = std::max(Acqui.FrameError, rejectedByReader);
            Acqui.ValidateError = rejectedByValidation;
        }
        SortEnd();
        if (Loaded.CastHeader) {
            Loaded.CastHeader->DataSetNb = Acqui.RawIndex;
            Loaded.CastHeader->FrameError = Acqui.FrameError;
            Loaded.CastHeader->ValidateError = Acqui.ValidateError;
            Loaded.CastHeader->SortingExtractionError = Bin.SortingExtractionError;
            Loaded.CastHeader->OfflineFilteringError = Bin.OfflineFilteringError;
            Loaded.CastHeader->PressureOffsetFilter =
                TExtended::FromLongDouble(Bin.PressureOffsetFilter);
        }
    });
}

} // namespace marevo
