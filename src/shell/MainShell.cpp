/*
 * Runs the main window's commands over one shared application object, reporting back through an
 * IShellView. These commands cover start and close, opening casts, exports, imports, configuration
 * files, the tool buttons, modes and the status panels. A cast is opened in steps: OpenDataFile
 * finds the file, takes the cruise from its name, reads the cast header through cruise_
 * (InitRTMC), prepares the cast's buffers and fills app_.cast. OpenAndDisplay then applies the
 * plot settings and asks the view to redraw. The state these steps share is app_.cast.Loaded,
 * tools_ and the configured cruise name. StartUp must succeed before Close or EnvironmentChanged
 * can use what it creates.
 */
#include "shell/MainShell.h"

#include "acquisition/RTCast.h"

#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "parameters/ParaNumbers.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "processing/Collections.h"
#include "processing/ConfigAuto.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "shell/CastNavigation.h"
#include "shell/DataFiles.h"
#include "storage/ProfileExport.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#ifndef MAREVO_VERSION_MAJOR
// Without a version from the build, Caption reads "MAREVO 0.0".
#define MAREVO_VERSION_MAJOR 0
#define MAREVO_VERSION_MINOR 0
#endif

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Shown by the commands that need a loaded cast.
constexpr std::string_view NoDataText = "No Data Loaded!";
// Shown when a mean filter would average more samples than the loaded cast has rows; see
// SmoothRefused.
constexpr std::string_view SmoothRefusedText =
    "Smoothing not applicable on some parameter, because samples to average are more than the "
    "extracted ones!\n\rChange the mean type filter \"samples to average\" number to a less value!";

// Only the file name is parsed, so the folder a file lies in never changes its cast number or
// cruise.
int CastNumberOfFile(const fs::path& file) { return ExtractCastNumber(file.filename().string()); }
std::string CruiseOfFile(const fs::path& file) { return ExtractCruise(file.filename().string()); }

// Each byte goes through unsigned char first, because std::tolower of a negative char is
// undefined; the case mapping is that of the current C locale.
std::string LowerCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Starts at 0, so this never throws; an n past the end returns the whole string.
std::string Left(const std::string& s, std::size_t n) { return s.substr(0, n); }

} // namespace

TMainShell::TMainShell(TApplication& app, IShellView& view)
    : app_(app), view_(view), cruise_(std::make_unique<TCruisefile>(app.cast)) {
    // states_ starts as the Normal mode's states, with no rosette.
    states_ = ModeStates(TShellMode::Normal, false, states_);
}

TMainShell::~TMainShell() = default;

// Points the cast's header, cruise header and bottle pointers at the holder inside cruise_. Any
// later read through cruise_ is then what the cast sees. The pointers stay valid as long as
// cruise_ keeps the same object, and this file never replaces it.
void TMainShell::AttachCast() {
    TCastInfoC& holder = cruise_->CastInfoc;
    app_.cast.Loaded.CastHeader = &holder.Cast;
    app_.cast.Loaded.CruiseHeader = &holder.Cruise;
    app_.cast.Loaded.Bottles = &holder.Bottles;
}

std::string TMainShell::Caption() {
    return "MAREVO " + std::to_string(MAREVO_VERSION_MAJOR) + "." +
           std::to_string(MAREVO_VERSION_MINOR);
}

// ---- Start and end -------------------------------------------------------------------------------

TStartUpResult TMainShell::StartUp() {
    // When app_.Start does not complete, nothing is created and result.completed is left as
    // constructed.
    TStartUpResult result;
    result.settings = app_.Start();
    if (!result.settings.completed)
        return result;
    // Guard returns false if the lambda failed. In that case qvl_ or filtering_ may be missing,
    // and started_ stays false.
    const bool ok = Guard({"Error in TMainForm.FormCreate ", "Creating the application window"}, [&] {
        AttachCast();
        SetToolBar();
        qvl_ = std::make_unique<TQvlUtil>(&app_.cast);
        qvl_->SetDelay(app_.environ.CommDelay);
        filtering_ = std::make_unique<TOfflineFiltering>(app_.cast);
    });
    // started_ is the gate Close checks, so a failed start saves no configuration or environment.
    started_ = result.completed = ok;
    // The Normal mode is applied whether or not the start succeeded.
    SetNormalEnv();
    view_.StatusChanged();
    return result;
}

void TMainShell::FirstShow() {
    ClearStatusMessage();
    TEnviron& env = app_.environ;
    const std::string last = env.LastFile.Get();
    // The stored last file is a file stem (see OpenDataFile). LastFileCast turns it into a cruise
    // and cast number, or gives nothing.
    const std::optional<TCastName> name = LastFileCast(last);
    if (env.LastType != FileTypeNone && name) {
        // The reopened file is always the cast's binary, rebuilt from cruise and number, whatever
        // LastType was saved.
        if (!OpenAndDisplay(CastBinFile(name->cruise, name->cast), FileTypeBinary)) {
            StatusMessage("Fail to open last data file");
            env.LastFile.Set("");
            env.LastType = FileTypeNone;
        }
    } else {
        // A stored name that gives no cast is logged before it is forgotten. An empty one is
        // cleared silently.
        if (!last.empty() && !name)
            WriteLog("the stored last file \"" + last + "\" names no cast; it is forgotten");
        env.LastFile.Set("");
        env.LastType = FileTypeNone;
    }
    view_.StatusChanged();
}

bool TMainShell::CanClose() {
    // The window may not close while a probe is on line; the operator hears a beep instead.
    if (app_.cast.Acqui.ProbeOnLine) {
        Operator().Beep();
        return false;
    }
    return true;
}

void TMainShell::Close() {
    // Also makes a second Close a no-op, because started_ is cleared at the end.
    if (!started_)
        return;
    Guard({"Error in TMainForm.FormClose ", "Closing the application"}, [&] {
        TConfig& config = app_.config;
        // The configuration is always saved with the binary file type, even after a raw or text
        // cast was open.
        config.GenCfg.FileType = FileTypeBinary;
        // The configuration is written back only when automatic saving is on (value 1) and a
        // configuration file name exists.
        if (app_.environ.Preferences.AutoCfgCheck == 1) {
            const fs::path file = app_.environ.ConfigFileName();
            if (!file.empty())
                config.SaveToFile(file, app_.Collections());
        }
        app_.environ.EnvToFile(app_.cast.Loaded.FileLoaded);
    });
    started_ = false;
}

// ---- Opening a cast ------------------------------------------------------------------------------

fs::path TMainShell::DataRoot() const { return app_.environ.DataRootPath(); }

fs::path TMainShell::CastBinFile(const std::string& cruise, int castNb) const {
    // For cruise "C1" this gives DataRoot()/C1/bin/C1 followed by CastNumberText(castNb) and
    // ".bin".
    return DataRoot() / cruise / "bin" / (cruise + CastNumberText(castNb) + ".bin");
}

bool TMainShell::InitRTMC(const fs::path& file) {
    // The steps run in order, and each Raise stops the rest, so Guard returns false. The cast
    // number must come from the file name and be positive. The header is read from the configured
    // cruise's file into cruise_, which the cast's Loaded pointers see. Only then are the buffers
    // prepared and the configuration lists re-pointed.
    return Guard({"Error in MainForm.InitRTMC ", "Start Acquisition"}, [&] {
        const int castNb = CastNumberOfFile(file);
        if (castNb <= 0)
            Raise("no cast number in " + file.filename().string());
        const fs::path cruiseFile = app_.config.CruisePathName(DataRoot());
        if (!cruise_->ReadCast(cruiseFile, castNb))
            Raise("cannot read cast " + std::to_string(castNb) + " of " + cruiseFile.string());
        TParamCollection& cast = app_.cast;
        if (!cast.BuildProbeInfo() || !cast.InitRoundBuffer() || !cast.InitLinearBuffer())
            Raise("the cast's buffers cannot be prepared");
        ResolveLists();
    });
}

void TMainShell::ResolveLists() {
    // The configuration's lists point at the parameters of the cast in hand, which reading a
    // cast replaces.
    app_.config.UpdateAllParaPtr(app_.Collections());
}

void TMainShell::SetCastExtract() { marevo::SetCastExtract(cruise_->CastInfoc.Cast, app_.cast); }

bool TMainShell::OpenDataFile(const fs::path& given, TFileType type) {
    TConfig& config = app_.config;
    // FindIgnoringCase lets a name typed in another case match the file on disk.
    const fs::path file = FindIgnoringCase(given);
    const std::string cruise = CruiseOfFile(file);
    // The cruise taken from the file name becomes the configured cruise, so it must pass
    // IsSafeSettingsName first.
    if (!IsSafeSettingsName(cruise)) {
        WriteLog("OpenDataFile: no cruise in the file name " + file.string());
        return false;
    }
    // Set before anything else, because CruisePathName and InitRTMC read the configured cruise.
    config.GenCfg.CruiseName.Set(cruise);
    // The copy of a cruise whose cast runs now is that cast's, not an interrupted one's.
    if (!CastRunsIn(DataRoot()))
        OfferCruiseRecoveryCopy(config.CruisePathName(DataRoot()));
    // Windows and the loaded state are cleared before reading, so a failed read leaves no stale
    // cast on screen.
    view_.ClearDataWindows();
    TParamCollection& cast = app_.cast;
    ClearLoaded();
    // Errors from fs::exists go into ec and count as a missing file; InitRTMC is not called then.
    std::error_code ec;
    bool ok = false;
    switch (type) {
    case FileTypeRaw:
        // The raw file is replayed with the layout of its own cast, never the previous one's.
        if (fs::exists(file, ec) && InitRTMC(file)) {
            view_.RefreshHeader();
            view_.SetBusy(true);
            ok = ReplayRawFile(cast, file);
            view_.SetBusy(false);
            if (ok) {
                // Only a replayed raw file offers Save, since its data exist in no binary file
                // yet.
                SetCastExtract();
                tools_.saveVisible = true;
                view_.ToolsChanged();
            }
        }
        break;
    case FileTypeBinary:
        ok = fs::exists(file, ec) && InitRTMC(file) && cast.BinRead(file);
        break;
    case FileTypeText:
        ok = fs::exists(file, ec) && InitRTMC(file) && cast.TxtRead(file);
        break;
    // An unknown type records the file name but leaves TypeLoaded at FileTypeNone, so CastLoaded
    // stays false.
    default:
        cast.Loaded.FileLoaded = file;
        return false;
    }
    // A read may have replaced some parameters before failing, so the configuration lists are
    // re-pointed even here.
    if (!ok) {
        ClearLoaded();
        ResolveLists();
        return false;
    }
    cast.Loaded.TypeLoaded = type;
    cast.Loaded.FileLoaded = file;
    // Only the stem is kept, cut to 80 characters; FirstShow rebuilds the path from it. For
    // example, ".../bin/C1x.bin" is stored as "C1x".
    app_.environ.LastFile.Set(Left(file.stem().string(), 80));
    app_.environ.LastType = type;
    return true;
}

bool TMainShell::OpenAndDisplay(const fs::path& file, TFileType type) {
    TParamCollection& cast = app_.cast;
    bool result = false;
    // The busy state is set inside Guard. If the lambda fails part-way, the call after Guard
    // clears it.
    const bool ok = Guard({"Error in MainForm.OpenAndDisplay ", "Opening and displaying data"}, [&] {
        view_.SetBusy(true);
        view_.HidePlotCursor();
        tools_.cursor = false;
        if (!OpenDataFile(file, type)) {
            view_.SetBusy(false);
            StatusMessage("Unable to open Data File: " + file.string());
            view_.SetPlotCaption("Plot");
            view_.StatusChanged();
            return;
        }
        TConfig& config = app_.config;
        // The configuration takes the auto-scale buttons' state before ScanForAuto uses it.
        config.GenCfg.DrawAutoX = tools_.autoX;
        config.GenCfg.DrawAutoY = tools_.autoY;
        if (tools_.autoX || tools_.autoY)
            ScanForAuto(config, cast, tools_.autoY, tools_.autoX);
        view_.SetPlotCaption("Cast: " + cast.Loaded.FileLoaded.filename().string());
        view_.RebuildPlot();
        // A cast with fewer rows than the mean filter length turns smoothing off in both the
        // buttons and the configuration.
        if (tools_.smooth && SmoothRefused()) {
            tools_.smooth = false;
            config.GenCfg.DrawSmooth = 0;
        }
        // Whatever the arrows said of the cast shown before, this one may have casts either
        // side (an import, an upload, a cast just stored): a walk that finds none turns its
        // arrow off again.
        tools_.precEnabled = tools_.nextEnabled = true;
        view_.ToolsChanged();
        view_.RefreshHeader();
        view_.StatusChanged();
        view_.RefreshValues(true);
        view_.RefreshBottles();
        view_.RefreshParameters();
        view_.SetBusy(false);
        // The result holds only while the cast is still marked as loaded after the refreshes.
        result = cast.Loaded.TypeLoaded != FileTypeNone;
    });
    if (!ok)
        view_.SetBusy(false);
    return ok && result;
}

void TMainShell::ClearLoaded() {
    // Only the type, the file name and the Save button are reset; the header pointers keep
    // pointing into cruise_.
    app_.cast.Loaded.TypeLoaded = FileTypeNone;
    app_.cast.Loaded.FileLoaded.clear();
    tools_.saveVisible = false;
}

bool TMainShell::CastLoaded() const { return app_.cast.Loaded.TypeLoaded != FileTypeNone; }

int TMainShell::LoadedCastNumber() const {
    // Gives 0 when no cast is loaded.
    return CastLoaded() ? CastNumberOfFile(app_.cast.Loaded.FileLoaded) : 0;
}

// ---- File commands -------------------------------------------------------------------------------

bool TMainShell::NewCruise(const TNewCruiseDialog& dialog) {
    // NewCruise's result counts only if Guard let it finish. If it fails, the configured cruise
    // and the shown cast are left as they were.
    bool created = false;
    Guard({"Error in MainForm.FileNew1Execute", "Create new cruise"},
          [&] { created = cruise_->NewCruise(DataRoot(), dialog); });
    if (created) {
        // The new cruise is the one the next commands work on (imports, casts, navigation). The
        // cast shown was another cruise's, and its header and bottles gave way to the new
        // cruise's: it is shown no longer.
        app_.config.GenCfg.CruiseName.Set(cruise_->CastInfoc.Cruise.InfoStr[2].Get());
        view_.ClearDataWindows();
        ClearLoaded();
        view_.ToolsChanged();
    }
    view_.StatusChanged();
    return created;
}

std::vector<std::string> TMainShell::Cruises() {
    std::vector<std::string> list;
    cruise_->BuildCruiseList(list);
    return list;
}

std::vector<TCastListItem> TMainShell::Casts(const std::string& cruise) {
    std::vector<TCastListItem> list;
    // An unsafe name gives an empty list, without touching the configuration.
    if (!IsSafeSettingsName(cruise))
        return list;
    // The configured cruise is switched to the asked one only while the list is built, and then
    // restored.
    const std::string current = app_.config.GenCfg.CruiseName.Get();
    app_.config.GenCfg.CruiseName.Set(cruise);
    cruise_->BuildCastList1(list, TCastListDialog::OpenData);
    app_.config.GenCfg.CruiseName.Set(current);
    return list;
}

std::optional<TCastInfo> TMainShell::LastCastHeader(const std::string& cruise) {
    if (!IsSafeSettingsName(cruise))
        return std::nullopt;
    // A file object of its own: the cast in hand keeps its header.
    TCruisefile file;
    // A separate TCruisefile is used, so cruise_ and the cast's header pointers are left
    // untouched.
    if (!file.OpenCruiseFile(DefaultCruiseName(app_.environ.DataRootPath(), cruise)))
        return std::nullopt;
    const bool read = file.ReadCastNb1(LastCastRequest);
    file.CloseCruiseFile();
    // The header is returned by value, because reader goes away when this function returns.
    return read ? std::optional<TCastInfo>(file.CastInfoc.Cast) : std::nullopt;
}

bool TMainShell::OpenCast(const std::string& cruise, int castNb) {
    bool opened = false;
    Guard({"Error in MainForm.FileOpenExecute", "Opening file"}, [&] {
        // Both arrows are enabled before opening, as OpenAndDisplay does; navigation turns them
        // off when it finds no cast.
        tools_.precEnabled = tools_.nextEnabled = true;
        opened = OpenAndDisplay(CastBinFile(cruise, castNb), FileTypeBinary);
        if (opened) {
            app_.config.GenCfg.FileType = FileTypeBinary;
        } else {
            StatusMessage("Fail to open last data file");
            ClearLoaded();
        }
        view_.ToolsChanged();
        view_.StatusChanged();
    });
    return opened;
}

bool TMainShell::OpenRawCast(const std::string& cruise, int castNb) {
    if (!IsSafeSettingsName(cruise))
        return false;
    // The configured file type becomes raw before the open, and stays raw even if the open fails.
    app_.config.GenCfg.FileType = FileTypeRaw;
    // The raw file of a cast lies in the cruise's "raw" folder, named like its binary but with
    // ".raw".
    const fs::path raw = DataRoot() / cruise / "raw" / (cruise + CastNumberText(castNb) + ".raw");
    const bool opened = OpenAndDisplay(raw, FileTypeRaw);
    view_.ToolsChanged();
    return opened;
}

bool TMainShell::Save() {
    TParamCollection& cast = app_.cast;
    if (!CastLoaded()) {
        Operator().Message(NoDataText, "", TMessageKind::Information);
        return false;
    }
    bool saved = false;
    Guard({"Error in MainForm.FileSave1Execute", "Saving binary file"}, [&] {
        // The confirmation shows the loaded file's name with ".BIN". The file written is the
        // cast's binary under the configured cruise and the loaded cast number.
        fs::path shown = cast.Loaded.FileLoaded.filename();
        shown.replace_extension(".BIN");
        if (!Operator().Confirm("Save Current Data as: " + shown.string(), "Save As Binary File"))
            return;
        // The cast entry is rewritten only over a binary file that was written.
        const fs::path bin = CastBinFile(app_.config.GenCfg.CruiseName.Get(), LoadedCastNumber());
        // The cruise entry is updated only after BinSave reports ParaOk. The Save button hides
        // only when both steps succeed.
        if (cast.BinSave(bin) != ParaOk)
            return;
        if (!cruise_->UpdateLast())
            return;
        tools_.saveVisible = false;
        saved = true;
    });
    view_.ToolsChanged();
    return saved;
}

fs::path TMainShell::CruiseTextFolder() {
    return app_.config.TxtDir(DataRoot());
}

fs::path TMainShell::CastTextFolder() {
    const TExtractionTextFoldersCfg& folders = app_.config.ExtractionFoldersCfg;
    const std::string manual = folders.ManualExtractionFolderName.Get();
    // A manual folder counts only when it is enabled and not empty; otherwise the cruise's text
    // folder is used.
    if (folders.ManualExtractionFolderEnabled && !manual.empty())
        return manual;
    return CruiseTextFolder();
}

fs::path TMainShell::ProposedCastText() {
    // For a loaded "x.bin" this proposes CastTextFolder()/"x.txt".
    fs::path name = app_.cast.Loaded.FileLoaded.filename();
    name.replace_extension(".txt");
    return CastTextFolder() / name;
}

fs::path TMainShell::ProposedHeaderText() {
    return CruiseTextFolder() / (app_.config.GenCfg.CruiseName.Get() + ".txt");
}

fs::path TMainShell::ProposedBottleText() {
    // For a loaded "x.bin" this proposes "x_btl.txt" in the cruise's text folder.
    return CruiseTextFolder() / (app_.cast.Loaded.FileLoaded.stem().string() + "_btl.txt");
}

bool TMainShell::WriteExport(const char* prefix, bool needsCast, const fs::path& file,
                             const std::function<bool()>& write) {
    // The loaded-cast check comes before Guard, so a refusal shows NoDataText and logs no error.
    if (needsCast && !CastLoaded()) {
        Operator().Message(NoDataText, "", TMessageKind::Information);
        return false;
    }
    bool written = false;
    Guard({prefix, "Exporting data as text"}, [&] {
        // An export may not replace the cruise's own data or settings.
        if (const std::string refused = ProtectedOutputError(file); !refused.empty()) {
            Operator().Message(refused, "Exporting data as text", TMessageKind::Warning);
            return;
        }
        // Missing folders of the target are made first. Any exception, here or in write, ends in
        // Guard and leaves written false.
        fs::create_directories(file.parent_path());
        written = write();
    });
    return written;
}

bool TMainShell::ExportCastText(const fs::path& file) {
    return WriteExport("Error in MainForm.SaveAsTextClick", true, file, [&] {
        // TxtSave is given a named start value of 0.
        std::int32_t start = 0;
        return app_.cast.TxtSave(file, false, false, start);
    });
}

bool TMainShell::ExportCast(const fs::path& file, TExportFormat format) {
    if (format == TExportFormat::Text)
        return ExportCastText(file);
    return WriteExport("Error in MainForm.SaveAsTextClick", true, file, [&] {
        TParamCollection& cast = app_.cast;
        if (!cast.Loaded.CastHeader)
            Raise("the cast has no header");
        std::string problem;
        // Non-text formats export the loaded cast as a single profile built from its header and
        // cruise header.
        std::vector<TProfile> profiles{
            CollectProfile(cast, *cast.Loaded.CastHeader, cast.Loaded.CruiseHeader, problem)};
        // A problem reported while collecting is shown to the operator. Nothing is written, and
        // the export returns false.
        if (!problem.empty()) {
            Operator().Message("Cannot export parameters!\r\n" + problem, "Warning",
                               TMessageKind::Warning);
            return false;
        }
        WriteProfiles(file, profiles, format, ExportHistory("Marevo: File, Save As Text"));
        return true;
    });
}

bool TMainShell::ExportHeaderText(const fs::path& file) {
    // No cast needs to be loaded: the headers come from the configured cruise's file, through a
    // reader of its own.
    return WriteExport("Error in MainForm.HeaderTextClick", false, file, [&] {
        TCruisefile reader;
        return reader.TxtCICSave(app_.config.CruisePathName(DataRoot()), file);
    });
}

bool TMainShell::ExportBottleText(const fs::path& file) {
    return WriteExport("Error in MainForm.BottleTextClick", true, file, [&] {
        TCruisefile reader;
        // The bottles of the loaded cast number are read from the cruise file. With no cast
        // loaded, WriteExport refuses before this runs.
        return reader.TxtBottleSave(app_.config.CruisePathName(DataRoot()), LoadedCastNumber(),
                                    file);
    });
}

bool TMainShell::ImportCurrentRaw() {
    TCastImport import(*cruise_);
    view_.ClearDataWindows();
    // The import works on cruise_, so the header the cast points at may change.
    const bool ok = import.ReprocessLoadedCast();
    // Re-pointed whether or not the reprocessing succeeded, since the cast's parameters may have
    // been replaced either way.
    ResolveLists();
    if (ok) {
        SetCastExtract();
        tools_.saveVisible = true;
    }
    view_.SetPlotCaption(ok ? "Cast: " + app_.cast.Loaded.FileLoaded.filename().string() : "Plot");
    view_.RebuildPlot();
    view_.ToolsChanged();
    view_.RefreshHeader();
    view_.RefreshValues(ok);
    view_.RefreshBottles();
    view_.StatusChanged();
    return ok;
}

bool TMainShell::ImportLoggerFiles(const std::vector<fs::path>& rawFiles) {
    view_.ClearDataWindows();
    ClearLoaded();
    TCastImport import(*cruise_);
    const bool ok = import.ImportMicroMarevoFiles(rawFiles);
    ResolveLists();
    // A single summary message covers all files: all imported, or not all.
    Operator().Message(ok ? ImportAllText : ImportSomeText, ok ? "Success" : "Error",
                       ok ? TMessageKind::Information : TMessageKind::Warning);
    // The last cast imported is shown.
    if (!import.Appended().empty())
        OpenAndDisplay(CastBinFile(app_.config.GenCfg.CruiseName.Get(), import.Appended().back()),
                       FileTypeBinary);
    view_.StatusChanged();
    return ok;
}

TRebuildResult TMainShell::RebuildCruise(const fs::path& cruiseFile) {
    TRebuildResult result;
    // Only a cruise of the data root: N/N.cru.
    const std::string cruise = cruiseFile.stem().string();
    std::error_code ec;
    if (!IsSafeSettingsName(cruise) ||
        fs::weakly_canonical(cruiseFile, ec) !=
            fs::weakly_canonical(DefaultCruiseName(DataRoot(), cruise), ec)) {
        Operator().Message("Only the cruise file of a cruise folder of " + DataRoot().string() +
                               " can be rebuilt: " + cruiseFile.string(),
                           "Rebuild cruise file", TMessageKind::Warning);
        return result;
    }
    view_.ClearDataWindows();
    ClearLoaded();
    // The cruise becomes the configured one before rebuilding, because CruisePathName reads it.
    app_.config.GenCfg.CruiseName.Set(cruise);
    TCastImport import(*cruise_);
    result = import.RebuildCruiseFile(app_.config.CruisePathName(DataRoot()));
    ResolveLists();
    view_.StatusChanged();
    return result;
}

int TMainShell::ClearLogFiles() {
    // Returns -1 when the operator declines; otherwise returns marevo::ClearLogFiles' result for
    // the text folder, which also receives the event log's own file name.
    if (!Operator().Confirm("Ready to delete all log files, are you sure?", "Warning"))
        return -1;
    return marevo::ClearLogFiles(app_.environ.TextFolder(), EventLog().FileName());
}

// ---- Configuration commands ----------------------------------------------------------------------

namespace {

// Only a .cfg of the configuration folder can be the current configuration: the environment
// keeps its base name, and the next start looks for it there.
bool InConfigFolder(const fs::path& file, const fs::path& folder, std::string_view caption) {
    // Both paths are compared in weakly canonical form, so "cfg/../cfg/a.cfg" counts as lying in
    // "cfg". The extension check ignores case: "Deep.CFG" passes.
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(file.parent_path(), ec);
    const fs::path own = fs::weakly_canonical(folder, ec);
    if (dir == own && IsSafeSettingsName(file.stem().string()) &&
        LowerCase(file.extension().string()) == ".cfg")
        return true;
    Operator().Message("A configuration must be a .cfg file of the folder " + folder.string() +
                           ": " + file.string() + " is refused.",
                       caption, TMessageKind::Warning);
    return false;
}

} // namespace

bool TMainShell::OpenConfig(const fs::path& file, std::string_view invalidText) {
    // Order matters: check the folder, save the current configuration if automatic saving is on,
    // then keep a copy before reading the new file.
    TEnviron& env = app_.environ;
    TConfig& config = app_.config;
    if (!InConfigFolder(file, env.ConfigFolder(), "Open Configuration File"))
        return false;
    if (env.Preferences.AutoCfgCheck == 1 && !env.ConfigFileName().empty())
        config.SaveToFile(env.ConfigFileName(), app_.Collections());
    const TConfig kept = config;
    if (!config.ReadFromFile(file, app_.Collections())) {
        Operator().Message(!invalidText.empty() ? invalidText
                                                : "Invalid configuration file!\n\rThe current "
                                                  "configuration will be reloaded",
                           "Error", TMessageKind::Error);
        const fs::path current = env.ConfigFileName();
        // If the new file cannot be read, the current file is read again. When there is none, or
        // that read fails too, the kept copy is restored and its lists re-pointed at the cast in
        // hand.
        if (current.empty() || !config.ReadFromFile(current, app_.Collections())) {
            config.Assign(kept);
            config.UpdateAllParaPtr(app_.Collections());
        }
        return false;
    }
    SetToolBar();
    // The environment keeps the stem, cut to 80 characters. The next start looks for it in the
    // configuration folder.
    env.ConfigName.Set(Left(file.stem().string(), 80));
    env.EnvToFile(app_.cast.Loaded.FileLoaded);
    ConfigurationChanged();
    return true;
}

bool TMainShell::SaveConfigAs(const fs::path& file) {
    // InConfigFolder already requires ".cfg" in any case, so replace_extension only fixes the
    // case: "A.CFG" is written as "A.cfg".
    TEnviron& env = app_.environ;
    if (!InConfigFolder(file, env.ConfigFolder(), "Save Configuration"))
        return false;
    fs::path name = file;
    name.replace_extension(".cfg");
    if (!app_.config.SaveToFile(name, app_.Collections()))
        return false;
    env.ConfigName.Set(Left(file.stem().string(), 80));
    env.EnvToFile(app_.cast.Loaded.FileLoaded);
    view_.StatusChanged();
    return true;
}

bool TMainShell::SaveConfiguration() {
    const fs::path file = app_.environ.ConfigFileName();
    // Returns false when no configuration file is named, without trying to write.
    return !file.empty() && app_.config.SaveToFile(file, app_.Collections());
}

void TMainShell::ConfigurationChanged() {
    // The probe's time unit and duplicate settings are refreshed first, so the views redraw with
    // them.
    app_.probe.UpdateTimeUnit();
    app_.probe.UpdateDup();
    view_.StatusChanged();
    view_.RefreshValues(CastLoaded());
    view_.RebuildPlot();
}

bool TMainShell::EnvironmentChanged() {
    // qvl_ is created by StartUp, so this needs a completed start.
    qvl_->SetDelay(app_.environ.CommDelay);
    return app_.environ.EnvToFile(app_.cast.Loaded.FileLoaded);
}

void TMainShell::ResetWindowPlaces() { app_.environ.SetDefaultWindowPlaces(); }

// ---- Tool buttons --------------------------------------------------------------------------------

void TMainShell::SetToolBar() {
    const TGenConfig& g = app_.config.GenCfg;
    // A configuration with no direction shows the Down button.
    tools_.direction = g.Direction == Direction_None ? Direction_Down : g.Direction;
    tools_.autoX = g.DrawAutoX != 0;
    tools_.autoY = g.DrawAutoY != 0;
    tools_.smooth = g.DrawSmooth != 0;
    tools_.bottles = g.DrawBottles != 0;
    view_.ToolsChanged();
}

void TMainShell::Previous() { Navigate(false); }

void TMainShell::Next() { Navigate(true); }

void TMainShell::Navigate(bool forward) {
    const int n = LoadedCastNumber();
    const std::string cruise = app_.config.GenCfg.CruiseName.Get();
    const fs::path cruiseFile = app_.config.CruisePathName(DataRoot());
    // Each candidate cast is checked with its own reader. Unreadable gives no answer; otherwise
    // the result says whether InvalidCast is 0.
    const TCastValidity valid = [&](int k) -> std::optional<bool> {
        TCruisefile reader;
        if (!reader.ReadCast(cruiseFile, k))
            return std::nullopt;
        return reader.CastInfoc.Cast.InvalidCast == 0;
    };
    // A cast that fails to open is unloaded, so the shell does not keep a half-opened one.
    const TCastOpener open = [&](int k) {
        if (OpenAndDisplay(CastBinFile(cruise, k), FileTypeBinary))
            return true;
        ClearLoaded();
        return false;
    };
    TNavigationResult r;
    if (forward) {
        TCruisefile counter;
        // Forward navigation needs the cruise file's LastIndex. If the file cannot be opened, last
        // stays 0.
        int last = 0;
        if (counter.OpenCruiseFile(cruiseFile)) {
            last = counter.LastIndex;
            counter.CloseCruiseFile();
        }
        r = NavigateNext(n, last, valid, open);
    } else {
        r = NavigatePrevious(n, valid, open);
    }
    if (r.beep)
        Operator().Beep();
    // An arrow changes only when the navigation result gives a value for it.
    if (r.precEnabled)
        tools_.precEnabled = *r.precEnabled;
    if (r.nextEnabled)
        tools_.nextEnabled = *r.nextEnabled;
    view_.ToolsChanged();
    view_.StatusChanged();
}

void TMainShell::SetDirection(TDisplayDirection direction) {
    // The direction is stored even with no cast loaded; only the redraw is skipped, with a beep.
    tools_.direction = direction;
    app_.config.GenCfg.Direction = direction;
    if (!CastLoaded()) {
        Operator().Beep();
    } else {
        view_.RedrawPlot();
        // Values are refreshed only while no probe is on line.
        if (!app_.cast.Acqui.ProbeOnLine)
            view_.RefreshValues(true);
        if (tools_.cursor)
            view_.ShowPlotCursor(0);
    }
    view_.ToolsChanged();
}

void TMainShell::SetAutoScale(bool horizontal, bool on) {
    // With no cast loaded, the button is forced off and the configuration is left as it was.
    bool& flag = horizontal ? tools_.autoX : tools_.autoY;
    if (!CastLoaded()) {
        flag = false;
        Operator().Beep();
        view_.ToolsChanged();
        return;
    }
    flag = on;
    TConfig& config = app_.config;
    (horizontal ? config.GenCfg.DrawAutoX : config.GenCfg.DrawAutoY) = on;
    // The scan runs after every vertical change, but for a horizontal change only when it is
    // turned on.
    if (!horizontal || on)
        ScanForAuto(config, app_.cast, tools_.autoY, tools_.autoX);
    view_.RebuildPlot();
    if (tools_.cursor)
        view_.ShowPlotCursor(0);
    view_.ToolsChanged();
}

bool TMainShell::SmoothRefused() {
    const TParamCollection& cast = app_.cast;
    // The row count is MaxIndex plus 1. For example, MaxIndex 9 gives 10 rows, so a mean filter of
    // length 11 is refused.
    const int rows = cast.Bin.SortInfo.MaxIndex + 1;
    for (TParameter* p : app_.config.CurParaPtr) {
        // Empty slots in the current parameter list are skipped.
        if (!p)
            continue;
        TParaSmooth& s = p->ParaSmooth;
        if (s.SmoothType == Smo_Mean && s.FilterLength(Smo_Mean) > rows)
            return true;
    }
    return false;
}

void TMainShell::SetSmooth(bool on) {
    if (!CastLoaded()) {
        tools_.smooth = false;
        Operator().Beep();
        view_.ToolsChanged();
        return;
    }
    // Only switching smoothing on can be refused. Switching it off always goes through when a cast
    // is loaded.
    if (on && SmoothRefused()) {
        tools_.smooth = false;
        Operator().Message(SmoothRefusedText, "Warning", TMessageKind::Warning);
        view_.ToolsChanged();
        return;
    }
    tools_.smooth = on;
    app_.config.GenCfg.DrawSmooth = on;
    view_.RedrawPlot();
    if (!app_.cast.Acqui.ProbeOnLine)
        view_.RefreshValues(true);
    view_.ToolsChanged();
}

void TMainShell::SetShowBottles(bool on) {
    tools_.bottles = on;
    app_.config.GenCfg.DrawBottles = on;
    if (CastLoaded())
        view_.RedrawPlot();
    view_.ToolsChanged();
}

bool TMainShell::CursorAllowed() {
    const TParamCollection& cast = app_.cast;
    // The cursor needs at least two rows (MaxIndex of 1 or more), a loaded cast and no probe on
    // line.
    if (!CastLoaded() || cast.Bin.SortInfo.MaxIndex < 1 || cast.Acqui.ProbeOnLine)
        return false;
    const TConfig& config = app_.config;
    if (cast.Acqui.RealTimeOn && config.AcquiCfg.AcquiMode == AM_All)
        return false;
    // The first plotted parameter decides; with no plot, 0 is tested.
    const int y = config.PlotCount() > 0 ? config.GenCfg.ParaPlotList.List[0] : 0;
    return y == PressurePara || y == TimePara || y == DepthPara;
}

void TMainShell::SetShowCursor(bool on) {
    if (on && !CursorAllowed()) {
        tools_.cursor = false;
        Operator().Beep();
    } else {
        tools_.cursor = on;
        if (on)
            view_.ShowPlotCursor(view_.ValuesSelectedRow());
        else
            view_.HidePlotCursor();
    }
    view_.ToolsChanged();
}

void TMainShell::SetFlaggedFilter(bool down) {
    tools_.flaggedFilter = down;
    // Values are refreshed only while no probe is on line. With no cast loaded they are refreshed
    // as empty.
    if (!app_.cast.Acqui.ProbeOnLine)
        view_.RefreshValues(CastLoaded());
    view_.ToolsChanged();
}

// ---- Modes and status ----------------------------------------------------------------------------

void TMainShell::ApplyMode(TShellMode mode) {
    mode_ = mode;
    // The rosette flag is true for any rosette type but ro_none. The previous states_ are passed
    // in with it.
    states_ = ModeStates(mode, app_.config.Rosette.RosetteType != ro_none, states_);
    // The Save button shows only in Normal mode, and only when the loaded cast has unsaved data
    // (saveVisible).
    At(states_, TModeElement::SaveButton).visible =
        mode != TShellMode::Batch && tools_.saveVisible && mode == TShellMode::Normal;
    view_.ModeChanged();
}

void TMainShell::SetNormalEnv() {
    // The probe and rosette settings are reset before ApplyMode, so ModeStates sees the reset
    // rosette type.
    ResetProbeRosette(app_.config);
    ApplyMode(TShellMode::Normal);
}

void TMainShell::SetAcquiEnv() { ApplyMode(TShellMode::Acquisition); }

void TMainShell::SetBatchEnv() { ApplyMode(TShellMode::Batch); }

std::array<std::string, StatusPanelCount> TMainShell::Panels(std::string_view status) const {
    TStatusInputs in;
    const TConfig& config = app_.config;
    in.cruiseName = config.GenCfg.CruiseName.Get();
    // The cast number is 0 when no cast is loaded.
    in.castNumber = CastLoaded() ? CastNumberOfFile(app_.cast.Loaded.FileLoaded) : 0;
    in.configName = app_.environ.ConfigName.Get();
    in.acquiring = mode_ == TShellMode::Acquisition;
    in.dupTempNb = config.GenCfg.DupTempNb;
    in.dupCondNb = config.GenCfg.DupCondNb;
    const auto& checked = config.GenCfg.AlarmChecked;
    // The alarm panel counts as enabled when any AlarmChecked entry is non-zero.
    in.alarmEnabled = std::any_of(std::begin(checked), std::end(checked), [](auto c) { return c != 0; });
    in.statusMessage = std::string(status);
    return StatusPanels(in);
}


} // namespace marevo
