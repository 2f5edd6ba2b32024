// The probe command protocol (QvlUtil.h): the operations built on its exchanges: wake-up,
// identification with its transcript, the rosette, the probe memory and the error report.

#include "parameters/ParaNumbers.h"
#include "probelink/QvlUtil.h"

#include "foundation/DateTime.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "parameters/ParaCatalogue.h"
#include "processing/Collections.h"
#include "processing/ParamCollection.h"
#include "records/CastInfo.h"
#include "records/Environ.h"
#include "records/Settings.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace marevo {

namespace fs = std::filesystem;

// ---- Identification ----------------------------------------------------------------------------

bool TQvlUtil::WakeUp() {
    // Any exception is caught, logged and turned into false, so WakeUp never raises. The port
    // always comes from OpenPort, and it is freed only after the fixed byte sequence and a
    // six-second wait on the clock seam.
    try {
        StatusMessage("Wake up probe communication");
        auto port = OpenPort();
        if (!port || !port->IsOpen()) {
            StatusMessage("Error wake up COM port");
            return false;
        }
        WriteBytes(*port, {0x2A, 0x00, 0x2A, 0x00});
        Clock().SleepMs(6000);
        port->free();
        return true;
    } catch (...) {
        WriteLog("WakeUp exception: " + CurrentFailureMessage());
        return false;
    }
}

int TQvlUtil::GetDFProtocol(TFileCOMM& port) {
    // format stays 0 unless a DF command is accepted. It then takes DFnb, the value the accepted
    // exchange leaves there, not the loop's candidate.
    int format = 0;
    Protected("Exc: Check Data Format cmd Error ", [&] {
        if (!GetAttention(port))
            return false;
        bool df7 = false;
        try {
            // A tool without an environment raises EMarevoError here, and DF7 then stays disabled.
            df7 = Environ().DF7Enabling != 0;
        } catch (const EMarevoError&) {
        }
        // The candidates are tried newest first, and the first one accepted wins. With DF7
        // disabled the probe is asked for 6 and then 5; a probe that refuses 6 but accepts 5
        // yields 5.
        for (int candidate : {7, 6, 5}) {
            if (candidate == 7 && !df7)
                continue;
            if (SendProbeCommand(cm_DF, port, std::to_string(candidate))) {
                format = DFnb;
                return true;
            }
        }
        return false;
    });
    // This covers a failed get-attention, no accepted candidate and an exception in Protected
    // alike. In each case the result is 0 and cmd_error ends as cer_Proto, replacing the cer_other
    // that Protected may have set.
    if (format == 0)
        cmd_error = cer_Proto;
    return format;
}

bool TQvlUtil::CreateXfrFile() {
    // Any earlier transcript is closed first, so at most one stream is open. A missing or empty
    // raw path leaves none open.
    CloseXfrFile();
    const fs::path raw = CurrentCastRawPath ? CurrentCastRawPath() : fs::path();
    if (raw.empty())
        return false;
    std::string name = raw.string();
    // The last three characters of the whole path are replaced: "cast012.raw" becomes
    // "cast012.xfr". A name shorter than three characters becomes just "xfr".
    name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "xfr";
    theXfrRawStream = std::make_unique<TFileStream>(name, TFileMode::Create);
    return true;
}

void TQvlUtil::WriteXfrLine(std::string_view line) {
    // With no transcript open this does nothing, so the identification steps can call it without
    // checking.
    if (!theXfrRawStream)
        return;
    // A single-byte text: the answers are ASCII, and a damaged byte stays one byte.
    const std::string text = std::string(line) + "\r\n";
    theXfrRawStream->Write(text.data(), text.size());
}

void TQvlUtil::CloseXfrFile() {
    theXfrRawStream.reset();
}

void TQvlUtil::WriteXfrStart(TDateTime at) {
    WriteXfrLine(XfrStartLine(at));
}

void TQvlUtil::CompleteXfrFile() {
    Guard({"Error in TQvlUtil.CompleteXfrFile"}, [&] {
        if (!theXfrRawStream)
            return;
        // With no cast header, both coordinates read as 0 and go through the same known-value
        // test.
        const TCastInfo* header = Target().Loaded.CastHeader;
        // An unknown position has no line: a transcript without it keeps it unknown, where a
        // line of its own would be refused by the rebuild or read as a place.
        for (std::size_t k : {0u, 2u}) {
            const long double lat = header ? header->latitude[k].ToLongDouble() : 0;
            const long double lon = header ? header->longitude[k].ToLongDouble() : 0;
            if (IsKnownValue(lat) && IsKnownValue(lon))
                WriteXfrLine(XfrPositionLine(k == 0 ? "SGP" : "EGP", lat, lon));
        }
    });
}

bool TQvlUtil::GetProbeInfoA(std::int32_t castNumber, TFileCOMM* port) {
    // The error and the last answer are reset, so the result reflects only this identification.
    cmd_error = cer_OK;
    ResStr.clear();
    StatusMessage("Opening probe communication");
    // Only a port opened here is freed at the end; a port passed in by the caller stays open.
    std::unique_ptr<TFileCOMM> opened;
    const bool ok = Protected("Exc: Probe comm. init error", [&] {
        if (!port) {
            opened = OpenPort();
            if (!opened || !opened->IsOpen()) {
                cmd_error = cer_Open;
                StatusMessage("Error opening COM port");
                return false;
            }
            port = opened.get();
        }
        // The result is ignored: without a raw path the identification goes on without a
        // transcript.
        CreateXfrFile();
        SetOnLine();
        const int format = GetDFProtocol(*port);
        // The protocol is stored even when it is 0. In that case GetProbeInfoDF is skipped, and
        // the cer_Proto left by GetDFProtocol makes the check below fail.
        Target().ProbeInfo.Protocol = format;
        if (format >= 5 && format <= 7)
            GetProbeInfoDF(castNumber, *port);
        if (cmd_error != cer_OK) {
            StatusMessage("Probe initialization error" + std::string(CmdErrorText(cmd_error)));
            return false;
        }
        // The caption is cut to its first 30 characters.
        Target().ProbeInfo.MarevoVersion.Set(ProgramCaption.substr(0, 30));
        return true;
    });
    if (opened)
        opened->free();
    // Both must hold: the body must return true and no step may have left an error.
    return ok && cmd_error == cer_OK;
}

bool TQvlUtil::AddCatalogueCopy(std::int32_t number) {
    // The workstation's own parameter is preferred, copied with its display settings. Otherwise a
    // default is built from the catalogue entry. False means the copy failed or the number is in
    // neither place. On success the new parameter is always the collection's last item.
    if (const TParameter* known = ProbeParamCol().FindPara(number)) {
        auto copy = known->MakeCopy();
        if (!copy)
            return false;
        Target().Add(std::move(copy));
        return true;
    }
    if (!FindCatalogueEntry(number))
        return false;
    auto fresh = std::make_unique<TParameter>();
    fresh->SetDefPara(number);
    Target().Add(std::move(fresh));
    return true;
}

// The probe names its channels by its own codes. The workstation's parameter of that code is
// copied, with its display settings; a code it does not hold comes from the catalogue. The frame
// head (310) is the DF5 or DF6 head by the format in use.
bool TQvlUtil::AddProbeChannel(std::int32_t probeCode) {
    // -1 marks "not found". The frame head 310 maps to 5 under DF5 and to 6 otherwise, so DF6 and
    // DF7 both use 6.
    std::int32_t number = -1;
    if (probeCode == 310)
        number = DFnb == 5 ? 5 : 6;
    else if (probeCode == 311)
        number = 7;
    else if (const TParameter* known = ProbeParamCol().FindQvlPara(probeCode))
        number = known->GetParaNb();
    else
        for (const TCatalogueEntry& e : CatalogueEntries())
            if (e.ProbeCode == probeCode) {
                number = e.Number;
                break;
            }
    if (number < 0 || !AddCatalogueCopy(number))
        return false;
    // This relies on AddCatalogueCopy appending at the end. The position in the probe is the
    // collection's count after the append.
    TParameter* added = Target().Items(Target().Count() - 1);
    added->paraRaw.PrbCross[0] = probeCode;
    added->SetPosInProbe(Target().Count());
    return true;
}

bool TQvlUtil::GetProbeInfoDF(std::int32_t castNumber, TFileCOMM& port) {
    const std::string format = "[DF5/6/7]"; // one identification for the three formats
    try {
        StatusMessage("Creating Probe file");
        SetOnLine();
        cmd_error = cer_OK;
        // The steps so far against the commands of an identification (four fixed, the channel
        // list, a calibration per channel, the rosette's two), for the operator's progress.
        int done = 0;
        // Once cmd_error is set, every later step returns false without sending, so the chained
        // steps and the loops below stop after the first failure. The progress total is 7 + ParaNb
        // (11 for four channels), and done counts each step attempted. A cancel sets cer_other and
        // Stopped.
        const auto step = [&](TCmdId cmd, std::string_view param = {}) {
            if (cmd_error != cer_OK)
                return false;
            if (!Operator().Progress("Probe identification", done++, 7 + ParaNb) ||
                (StopAsked && StopAsked())) {
                cmd_error = cer_other;
                Stopped = true;
                StatusMessage("Probe identification cancelled");
                return false;
            }
            return SendProbeCommand(cmd, port, param);
        };
        // The steps short-circuit in the order SN, VN, RB, TS. TS carries the clock seam's current
        // time, formatted for the probe.
        step(cm_SN) && step(cm_VN) && step(cm_RB) && step(cm_TS, ProbeDateTimeStr(Clock().Now()));
        // CS is sent only for a memory cast; -1 means real time.
        if (cmd_error == cer_OK && castNumber != -1)
            step(cm_CS, std::to_string(castNumber));
        step(cm_SS);
        // ParaListSS is 1-based and is filled by the SS answer. An unknown channel stops the list
        // with cer_ParaNb.
        for (int i = 1; i <= ParaNb && cmd_error == cer_OK; ++i) {
            const std::int32_t p = ParaListSS[static_cast<std::size_t>(i)];
            if (!AddProbeChannel(p)) {
                cmd_error = cer_ParaNb;
                WriteLog(fmt::format("{}Get Probe Info unknown channel {}", format, p));
                break;
            }
            // The frame heads 310 and 311 get no CA exchange; a "[CA], CA p" line goes to the
            // transcript in its place.
            if (p == 310 || p == 311)
                WriteXfrLine(fmt::format("[CA], CA {}", p));
            else
                step(cm_CA, std::to_string(p));
        }
        // The time counter, probe speed and winch speed parameters follow the channels. A failure
        // to add any of them is ignored.
        if (cmd_error == cer_OK)
            for (int number : {TimeCounterPara, ProbeSpeedPara, WinchSpeedPara})
                AddCatalogueCopy(number);
        if (step(cm_RT)) {
            // RQ is sent outside step, so it is neither counted nor cancellable. A failed RQ is
            // only logged, and cmd_error is reset so it does not fail the identification.
            if (!SendProbeCommand(cm_RQ, port)) {
                WriteLog("RQ command failed!");
                cmd_error = cer_OK;
            }
        }
        if (cmd_error != cer_OK) {
            StatusMessage(format + "Get Probe Info error " + std::string(CmdErrorText(cmd_error)));
            return false;
        }
        return true;
    } catch (...) {
        // An error already recorded is kept, as it is more specific than cer_other.
        if (cmd_error == cer_OK)
            cmd_error = cer_other;
        WriteLog(format + "Get Probe Info " + CurrentFailureMessage() + "error " +
                 std::string(CmdErrorText(cmd_error)));
        Operator().Message(format + "Get Probe Info", "Error", TMessageKind::Error);
        return false;
    }
}

// ---- Rosette -----------------------------------------------------------------------------------

static std::string TwoDigits(int bottle) {
    // Bottle 3 becomes "03"; bottle 12 stays "12".
    return fmt::format("{:02d}", bottle);
}

bool TQvlUtil::SendFBCommand(int bottle, TFileCOMM& port) {
    return Protected("Exc: Send Fire Bottle cmd Error ", [&] {
        WriteLog(fmt::format("Fire Bottle Cmd = {}Cmd_Error ={}", bottle, CmdErrorText(cmd_error)));
        // The probe's attention (^T) comes first. cmd_error is reset only after it, so an error
        // left by an earlier operation cannot fail the FB check.
        if (!SendCtrlT(port)) {
            WriteLog("Fire Bottle cmd error" + std::string(CmdErrorText(cmd_error)));
            return false;
        }
        cmd_error = cer_OK;
        WriteLog(fmt::format("Send FB cmd Bottle No={}", bottle));
        // Success needs both an accepted exchange and no error left by it.
        if (SendCmdprim(cm_FB, port, TwoDigits(bottle)) && cmd_error == cer_OK) {
            StatusMessage("Fire OK");
            return true;
        }
        WriteLog("Fire Bottle Cmd Error =" + std::string(CmdErrorText(cmd_error)));
        return false;
    });
}

bool TQvlUtil::BottleHome(int bottle, TFileCOMM* port) {
    StatusMessage("Rosette Home positioning");
    std::unique_ptr<TFileCOMM> opened;
    const bool ok = Protected("Exc: Rosette to Home Error ", [&] {
        if (!port) {
            opened = OpenPort();
            if (!opened || !opened->IsOpen()) {
                Operator().Message("Problem openning COM port", "Warning", TMessageKind::Warning);
                return false;
            }
            port = opened.get();
        }
        if (!GetAttention(*port)) {
            StatusMessage("GetAttention failed!");
            return false;
        }
        StatusMessage("GO Command");
        // The GO answer is not checked. Homing is judged by the ^T polling and the second RS
        // below.
        SendProbeCommand(cm_GO, *port, TwoDigits(bottle));
        const TDateTime start = Clock().Now();
        bool answered = false;
        for (;;) {
            const double elapsed = Elapsed(start);
            // The percentage is the share of RosHomeTimeOut already spent, capped at 100: 15 s of
            // a 60 s timeout shows 25. A timeout of 0 shows 100.
            const auto percent =
                RosHomeTimeOut > 0
                    ? static_cast<std::int64_t>(std::min(100.0, 100.0 * elapsed / RosHomeTimeOut))
                    : 100;
            if (!Operator().Progress("Rosette positioning to home", percent, 100) ||
                (StopAsked && StopAsked())) {
                Stopped = true;
                StatusMessage("GetAttention failed!");
                return false;
            }
            // ^T is retried until the probe answers or more than RosHomeTimeOut seconds have
            // passed.
            if (SendCtrlT(*port)) {
                answered = true;
                break;
            }
            if (elapsed > RosHomeTimeOut)
                break;
        }
        // After a four-second wait, a first RS is sent and whatever the port still holds is read
        // away. The second RS is the one whose answer counts.
        Clock().SleepMs(4000);
        SendProbeCommand(cm_RS, *port);
        char scratch[256];
        while (port->Read(scratch, sizeof scratch) > 0) {
        }
        bool homed = false;
        if (answered && SendProbeCommand(cm_RS, *port)) {
            homed = true;
            // Positions are kept zero-based: bottle 1 is stored as 0.
            RosCurPos = bottle - 1;
            Target().BtlAlarm.C_LastBtlNumber = bottle - 1;
        }
        StatusMessage("Home position found");
        // Success needs an answer to ^T within the window, an accepted second RS and no error
        // left.
        return homed && cmd_error == cer_OK;
    });
    if (opened)
        opened->free();
    return ok;
}

// ---- Memory ------------------------------------------------------------------------------------

bool TQvlUtil::DeleteMemory(TFileCOMM& port) {
    bool ok = false;
    try {
        SetOnLine();
        // DM is sent only after get-attention succeeds.
        if (GetAttention(port)) {
            const TDateTime start = Clock().Now();
            // DM is retried every 0.1 s until it is accepted or DeleteMemoryWindow (60 s) has
            // passed. The progress shows the seconds spent out of 60, capped at 60; its cancel
            // result is not used.
            for (;;) {
                const double elapsed = Elapsed(start);
                Operator().Progress("Deleting memory...",
                                    static_cast<std::int64_t>(std::min(elapsed, 60.0)), 60);
                if (SendProbeCommand(cm_DM, port)) {
                    ok = true;
                    break;
                }
                if (Elapsed(start) > DeleteMemoryWindow)
                    break;
                WaitSeconds(0.1);
            }
        }
    } catch (...) {
        // An exception sets cer_other, is logged and is shown to the operator. The status line
        // below reports every failure, whatever its cause.
        cmd_error = cer_other;
        const std::string why = CurrentFailureMessage();
        WriteLog("Exc: Delete Probe Memory error " + why + " " +
                 std::string(CmdErrorText(cmd_error)));
        Operator().Message(why, "Delete probe memory Error", TMessageKind::Error);
    }
    if (!ok)
        StatusMessage("Delete probe Memory error " + std::string(CmdErrorText(cmd_error)));
    return ok;
}

bool TQvlUtil::MemoryStatus(TFileCOMM& port) {
    const bool ok = Protected("Exc: Probe Memory Status error ", [&] {
        SetOnLine();
        // GetDFProtocol gets the probe's attention and settles the format first. A format of 0
        // stops before MS is sent.
        return GetDFProtocol(port) != 0 && SendProbeCommand(cm_MS, port);
    });
    if (!ok)
        StatusMessage("Memory Status error " + std::string(CmdErrorText(cmd_error)));
    return ok;
}

bool TQvlUtil::GetCastInfo(TFileCOMM& port, std::int32_t castNumber, std::string& castText) {
    castText.clear();
    const bool ok = Protected("Exc: Probe Cast info error ", [&] {
        SetOnLine();
        if (!GetAttention(port) || !SendProbeCommand(cm_CS, port, std::to_string(castNumber)))
            return false;
        // The text is the answer as received (answer_, not ResStr) without its first three
        // characters. An answer of three characters or fewer gives an empty text.
        castText = answer_.size() > 3 ? answer_.substr(3) : std::string();
        return true;
    });
    if (!ok)
        StatusMessage("Probe Cast info error " + std::string(CmdErrorText(cmd_error)));
    return ok;
}

bool TQvlUtil::SendCD(TFileCOMM& port, std::int32_t castNumber, std::int32_t setNumber) {
    // FuncStr names this step in a later ErrorReport.
    FuncStr = "SendCD";
    return Protected("Exc: Upload Cast data error ", [&] {
        if (!GetAttention(port))
            return false;
        // The port is flushed between get-attention and CD.
        port.flush();
        return SendCmdprim(cm_CD, port, fmt::format("{} {}", castNumber, setNumber));
    });
}

// ---- Reports -----------------------------------------------------------------------------------

std::string TQvlUtil::ErrorReport() const {
    // Each part is framed by CRLF on both sides. The command is cut to 10 characters and the
    // answer to 30.
    const auto line = [](std::string_view text) { return "\r\n" + std::string(text) + "\r\n"; };
    std::string error(CmdErrorText(cmd_error));
    // A probe error code is appended to the text: Qvl_Error 12 gives "(12)".
    if (cmd_error == cer_ErCode)
        error += fmt::format("({})", Qvl_Error);
    return line("MAREVO5 Function: " + FuncStr) + line("Sent Command   : " + CmdStr.substr(0, 10)) +
           line("Probe Answer   : " + ResStr.substr(0, 30)) + line("Protocol error : " + error);
}

void TQvlUtil::ShowError() {
    constexpr std::string_view caption = "KELPRA 7xx PROBE Communication Error";
    const std::string text = ErrorReport();
    // The log line puts the caption before the report, and the operator sees the same report under
    // that caption.
    WriteLog(std::string(caption) + text);
    Operator().Message(text, caption, TMessageKind::Error);
}

} // namespace marevo
