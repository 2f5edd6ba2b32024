#pragma once
// TRTCast: the start and the end of a real-time cast, without windows. Starting identifies the
// probe into the cast collection as the next cast of the current cruise, opens the live data
// source on the cast's .raw file, takes the safety copies of the settings and cruise files and
// starts the acquisition worker. Stopping answers the close question (continue, save and exit,
// abort), ends the worker first, saves the last bytes, stops the probe, writes the cast's binary
// file and appends the cast to the cruise file.
//
// The main window's modes and windows are the host's (ICastHost); questions and messages go
// through the operator seam. The start and the stop may run on a worker (the probe's
// identification takes seconds, its stop up to one): their steps on the host's modes, dialogs
// and windows go through the main-thread seam.

#include "acquisition/AcquiThread.h"
#include "acquisition/BottleFiring.h"
#include "acquisition/CastSpace.h"
#include "acquisition/DataExtraction.h"
#include "foundation/SafeFiles.h"
#include "records/Station.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace marevo {

class TCruisefile;
class TFileCOMM;
class TParamCollection;
class TQvlUtil;
class TRawStream;

class ICastHost {
public:
    virtual ~ICastHost() = default;
    // The main window's acquisition and normal environments.
    virtual void SetAcquiEnv() {}
    virtual void SetNormalEnv() {}
    // The windows the worker refreshes (the object only: any thread may ask for it; its calls
    // come through the main-thread seam).
    virtual IAcquiView& View() = 0;
    // The first-bottle dialog, shown when a rosette type is configured: the first bottle, or
    // nothing for "No Rosette connected" (the cast then runs without rosette).
    virtual std::optional<std::int32_t> FirstBottleDialog(const TRosetteInfo& /*rosette*/) {
        return std::nullopt;
    }
};

// The cast lock of a data root: held by the program whose cast runs there, from its start to its
// end; while it is held nobody else starts a cast there or touches the recovery copies.
std::filesystem::path CastLockFile(const std::filesystem::path& dataRoot);
// Whether a cast of dataRoot runs now, in another program or in another cast object of this one.
bool CastRunsIn(const std::filesystem::path& dataRoot);

// The close dialog's buttons.
enum class TCloseAnswer { Continue, SaveAndExit, AbortCast };

// The settings files that get safety copies while a cast runs.
struct TSafetyFiles {
    std::filesystem::path environ;
    std::filesystem::path config;
    std::filesystem::path cruise;
};

class TRTCast {
public:
    // cruise: the current cruise, whose cast collection (CastInfoc.Probe) takes the cast.
    TRTCast(TCruisefile& cruise, ICastHost& host);
    ~TRTCast();
    TRTCast(const TRTCast&) = delete;
    TRTCast& operator=(const TRTCast&) = delete;

    // ---- Seams (defaults: the environment's ports) ----------------------------------------------
    // The probe port for identification and the probe commands (null: not openable).
    std::function<std::unique_ptr<TFileCOMM>()> OpenProbePort;
    // The live data source on the cast's raw file, following the cast collection.
    std::function<std::unique_ptr<TRawStream>(const std::filesystem::path& raw,
                                              TParamCollection& cast, bool& isCommOpen)>
        OpenSource;
    // The alarm tone (null: none).
    IAlarmSound* Sound = nullptr;
    // The time the cast is planned to run [s]; 0: DefaultCastSeconds. The start refuses a disk
    // with less free space than the cast's raw bytes need for it (CastSpaceFloor).
    double PlannedSeconds = 0;
    // What the operator entered for the station, put into the header the cruise file prepares
    // for the next cast (each one, for an upload of several).
    std::optional<TStationFields> Station;

    // ---- Start and stop ---------------------------------------------------------------------
    // The whole start; true when the worker runs. Any failure leaves the collection off line,
    // no source, the normal environment.
    bool Start(const TSafetyFiles& files);
    // Identification of the next cast (castNumber -1) or of an uploaded one.
    bool InitRTMCA(std::int32_t castNumber);
    bool Running() const { return worker_ != nullptr; }
    // Stops a start in progress (from any thread) at its next step: the identification and the
    // homing end, the port closes, and the files this start made for the cast are removed.
    void CancelStart() { cancel_ = true; }
    bool StartCancelled() const { return cancel_; }
    // The close question answered: Continue keeps the cast; Save and Exit stores it (true when
    // stored); Abort Cast asks once more and ends it unstored when confirmed.
    bool Stop(TCloseAnswer answer);
    // Ends the worker, saves the last bytes, stops the probe, closes the source; with store, the
    // cast's binary file is written. True when all went well.
    bool EndRTAcqui(bool store);

    TAcquiThread* Worker() { return worker_.get(); }
    // The bottle firing of the running cast; null without rosette.
    TBottleFiring* Firing() { return firing_.get(); }
    // The first bottle chosen at the start (0 without rosette).
    std::int32_t FirstBottle() const { return firstBottle_; }
    TRawStream* Source() { return source_.get(); }
    TCruisefile& Cruise() { return cruise_; }
    TQvlUtil& Protocol() { return *protocol_; }
    const std::filesystem::path& RawFile() const { return raw_; }
    // The automatic text export runs (from the start until the cast has ended).
    bool Exporting() const { return extraction_ && extraction_->Running(); }
    TDataExtractionThread* Extraction() { return extraction_.get(); }
    // Received bytes that did not reach the raw file (overwritten before they were saved, or
    // refused by a full disk), at the end of the cast.
    std::int64_t LostByteNb() const { return lostBytes_; }
    // Why the cast stored by Stop holds no row; empty when it holds one (or was not stored).
    const std::string& EmptyReason() const { return emptyReason_; }

private:
    // A step on the host's modes and windows, on the main thread whichever thread starts.
    static void OnMainThread(const std::function<void()>& step);
    void ResetAfterFailure();
    // The data root's disk has room for the cast (and, with takeReserve, its end reserve is
    // taken); otherwise the start is refused with a message.
    bool DiskRoom(const std::filesystem::path& root, bool takeReserve);
    // ResetAfterFailure; after the operator's cancel also without the cast's files.
    void EndCancelledStart();
    bool TakeSafetyCopies();
    void DeleteSafetyCopies();
    // Files a cast interrupted before it was stored left under the next cast's name (raw, ext
    // and transcript) are offered to the operator as that cast of the cruise; declined or not
    // recoverable, the identification renames them aside.
    void OfferInterruptedCast();
    // The automatic text export of the cast, when the configuration asks for one.
    void StartExtraction();
    // Its final export, and its end.
    void StopExtraction();
    // The rosette at the start: the first bottle asked, the rosette homed to it. False when it
    // did not reach home.
    bool SetRosetteHome();
    void StartFiring();

    TCruisefile& cruise_;
    ICastHost& host_;
    TParamCollection& cast_;
    std::unique_ptr<TQvlUtil> protocol_;
    std::unique_ptr<TRawStream> source_;
    std::unique_ptr<IAcquiCast> live_;
    // Taken by the worker per frame and by the text export per export.
    TCastRowLock rowLock_;
    std::unique_ptr<IAcquiView> lockedView_;
    std::unique_ptr<TDataExtractionThread> extraction_;
    std::unique_ptr<TAcquiThread> worker_;
    std::unique_ptr<IFiringCast> firingCast_;
    std::unique_ptr<TBottleFiring> firing_;
    std::int32_t firstBottle_ = 0;
    TSafetyFiles files_;
    TFileLock castLock_;
    TSpaceReserve reserve_;
    std::filesystem::path raw_;
    bool ownFiles_ = false; // the files under raw_'s names are this start's
    std::int64_t lostBytes_ = 0;
    std::atomic<bool> cancel_{false};
    std::string emptyReason_;
};

} // namespace marevo
