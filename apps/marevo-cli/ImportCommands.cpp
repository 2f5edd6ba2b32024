/*
 * Implements the import, rebuild and simulate verbs and the import demo. RunImportCommand checks
 * the cruise name except for simulate, starts the settings, then runs one verb. Import appends
 * logger recordings to an existing cruise, Rebuild remakes a cruise file from its raw folder, and
 * Simulate writes a recording made by the simulated probe in fake time. RunImportDemo chains a
 * configuration, a simulation, a new cruise and an import, then prints the stored cast's text
 * export and summary.
 */
#include "ImportCommands.h"

#include "CliApp.h"

#include "SimRecording.h"

#include "app/AppContext.h"
#include "foundation/DateTime.h"
#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Runtime.h"
#include "parameters/ParaNumbers.h"
#include "parameters/Parameter.h"
#include "platform/Clock.h"
#include "processing/ParaValueContext.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/ConfigFields.h"
#include "records/Environ.h"
#include "shell/Startup.h"
#include "storage/CastImport.h"
#include "storage/CruiseFile.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace marevo::cli {

namespace fs = std::filesystem;

namespace {

// Prints the reason on stderr and returns the exit code 1, so callers can return it directly.
int Refused(const std::string& reason) {
    fmt::print(stderr, "marevo-cli: {}\n", reason);
    return 1;
}

// Joins each cast's full name, the cruise name followed by CastNumberText of its number, with ", "
// between names; an empty list gives "".
std::string CastList(const std::string& cruise, const std::vector<int>& casts) {
    std::string text;
    for (int k : casts)
        text += (text.empty() ? "" : ", ") + cruise + CastNumberText(k);
    return text;
}

// Refuses a cruise that does not exist yet and sets it as the configuration's current cruise
// before importing. The file paths are made absolute and normalized first. Appended casts are
// listed even when only some recordings went in; the difference between the file count and the
// appended count is reported and returns 1.
int Import(const TImportOptions& o, TCruisefile& file, const fs::path& root) {
    const fs::path path = DefaultCruiseName(root, o.cruise);
    if (!fs::exists(path))
        return Refused(
            fmt::format("no cruise {} under {}; see `cruise new`", o.cruise, root.string()));
    Config().GenCfg.CruiseName.Set(o.cruise);
    std::vector<fs::path> files;
    for (const std::string& f : o.files)
        files.push_back(fs::absolute(f).lexically_normal());
    TCastImport import(file);
    const bool all = import.ImportMicroMarevoFiles(files);
    if (all)
        Operator().Message(ImportAllText, "Success", TMessageKind::Information);
    else
        Operator().Message(ImportSomeText, "Error", TMessageKind::Warning);
    const std::vector<int>& casts = import.Appended();
    if (!casts.empty())
        fmt::print("imported {} of {} recordings into {}: {}\n", casts.size(), files.size(),
                   o.cruise, CastList(o.cruise, casts));
    if (!all)
        return Refused(fmt::format("{} of {} recordings not imported (see the warnings above)",
                                   files.size() - casts.size(), files.size()));
    return 0;
}

int Rebuild(const TImportOptions& o, TCruisefile& file, const fs::path& root) {
    const fs::path path = DefaultCruiseName(root, o.cruise);
    // The raw folder is looked for beside the cruise file; without it nothing is touched.
    if (!fs::is_directory(path.parent_path() / "raw"))
        return Refused(
            fmt::format("no raw folder {} to rebuild from", (path.parent_path() / "raw").string()));
    TCastImport import(file);
    const TRebuildResult r = import.RebuildCruiseFile(path);
    // The kept copy's path is printed whatever the outcome, so it is also shown when the rebuild
    // is partial or refused.
    if (!r.copy.empty())
        fmt::print("previous cruise file kept as {}\n", r.copy.string());
    switch (r.outcome) {
    case TRebuildOutcome::Rebuilt:
        fmt::print("rebuilt {}: {} casts\n", path.string(), r.casts);
        return 0;
    case TRebuildOutcome::Refused: return Refused(std::string(RebuildRefusedText));
    case TRebuildOutcome::Partial:
        return Refused(fmt::format("rebuilt {} with {} casts; {} transcripts failed (see the "
                                   "warnings above)",
                                   path.string(), r.casts, r.failed));
    case TRebuildOutcome::Restored:
        return Refused(
            fmt::format("{} transcripts failed; the previous cruise file was put back", r.failed));
    // Failed has no message of its own and falls through to the event log's last message.
    case TRebuildOutcome::Failed: break;
    }
    return Refused("rebuild failed: " + EventLog().LastMessage());
}

int Simulate(const TImportOptions& o, const fs::path& root) {
    // With no OUTPUT given, the recording goes to DATA_ROOT/uMvo/SIM001.raw, and a second run
    // writes over that same name.
    fs::path raw = o.output.empty() ? root / "uMvo" / "SIM001.raw" : fs::path(o.output);
    std::error_code ec;
    if (raw.has_parent_path())
        fs::create_directories(raw.parent_path(), ec);
    sim::TSimRecording options;
    options.format = o.format;
    options.seconds = o.seconds;
    options.cnvCast = o.cast;
    options.bottomPressure = o.bottom;
    options.scanRate = o.rate;
    // The probe lives in simulated time: an hour's cast is recorded in seconds, dated now.
    TFakeClock clock;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The fake clock starts at the current local time, converted from Unix seconds, and it is only
    // active inside fakeTime's scope. This lets RecordSimulatedCast date an hour-long cast while
    // taking only seconds of real time.
    clock.Set(
        LocalDateTimeFromUnix(std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0));
    TRuntimeScope fakeTime({&clock, nullptr, nullptr, nullptr});
    sim::TSimRecordingResult result;
    if (!sim::RecordSimulatedCast(raw, options, result))
        return Refused("simulate: " + result.error);
    fmt::print("recorded {} frames of {} bytes (DF{}, {:.0f} s of {}) into\n  {}\n  {}\n  {}\n",
               result.frames, result.frameSize, o.format, result.seconds,
               o.cast.empty() ? "a synthetic cast" : fs::path(o.cast).filename().string(),
               result.raw.string(), result.xfr.string(), result.ext.string());
    return 0;
}

// The cast in hand: its header and rows of its binned table (the first `rows`, or the rows whose
// pressure is one of `levels`), with the derived quantities computed from the binned inputs.
void PrintCastSummary(TParamCollection& cast, const TCastInfo& header, const TCastInfo& cruise,
                      int rows, const std::vector<int>& levels = {}) {
    // BottomValue[0] is printed as the bottom pressure; its flag is not checked.
    const TFlaggedValue deepest = header.BottomValue[0];
    const auto when = [](TDateTime t) {
        return IsKnownValue(t) ? FormatDateTime("dd/MM/yyyy HH:mm:ss", t) : std::string("unknown");
    };
    fmt::print("cast           {} of cruise {}: {}\n", header.ID, cruise.InfoStr[1].Get(),
               header.InfoStr[1].Get());
    fmt::print("start          {}  {:.5f} {:.5f}\n", when(header.CastTime[0]),
               static_cast<double>(header.latitude[0].ToLongDouble()),
               static_cast<double>(header.longitude[0].ToLongDouble()));
    fmt::print("bottom         {}  {:.1f} dbar\n", when(header.CastTime[1]),
               static_cast<double>(deepest.value));
    fmt::print("end            {}\n", when(header.CastTime[2]));
    fmt::print("probe          {} firmware {}, DF{}, {} parameters\n", cast.ProbeInfo.UnitSN.Get(),
               cast.ProbeInfo.Firmware.Get(), cast.ProbeInfo.Protocol, cast.Count());
    fmt::print("frames         {} ({} rejected by the reader, {} by validation)\n",
               header.DataSetNb, header.FrameError, header.ValidateError);
    fmt::print("binned table   {} rows ({} binning, step {:g})\n", cast.Bin.SortInfo.MaxIndex + 1,
               AcquiModeName(header.ExtractMode),
               static_cast<double>(header.ExtractStep.ToLongDouble()));

    const TValueContext ctx =
        ValueContextOf(cast, GenCfg(), Config().DataValidation, header.latitude[0].ToLongDouble());
    std::vector<TParameter*> columns;
    // Only parameters that exist and have a binned series become columns, and CalcUpdated first
    // recomputes the derived ones (salinity, sigma-t and the like) from the binned inputs.
    for (int number : {TimePara, PressurePara, DepthPara, TemperaturePara, CondMsCmPara,
                       SalinityPara, SigmaTPara, SoundVelocityPara, ThetaPara})
        if (TParameter* p = cast.FindPara(number); p && p->SortedBuffer) {
            p->CalcUpdated(ctx);
            columns.push_back(p);
        }
    std::string line;
    for (const TParameter* p : columns)
        line += fmt::format(" {:>11}", p->HeaderPrompt());
    fmt::print("\n{}\n", line);
    const TParameter* pressure = cast.FindPara(PressurePara);
    // The levels are looked up in the down-cast, down to the deepest row.
    const int last = levels.empty()
                         ? cast.Bin.SortInfo.MaxIndex + 1
                         : std::min(cast.Bin.SortInfo.MaxIndex, cast.Bin.SortInfo.MaxDownIndex) + 1;
    // Without levels, the first min(rows, last) rows are printed, so rows = 0 prints only the
    // header line.
    for (int r = 0; r < (levels.empty() ? std::min(rows, last) : last); ++r) {
        if (!levels.empty()) {
            const TLinearArray* p = pressure ? pressure->SortedBuffer.get() : nullptr;
            // A row is matched when its pressure, rounded to the nearest integer, is one of the
            // levels. For example, 49.6 dbar rounds to 50 and matches level 50; invalid or missing
            // pressures never match.
            const TFlaggedValue v = p && r <= p->LastIndice ? p->Data()[r] : InvalidFV;
            if (v.flag != 0 ||
                std::find(levels.begin(), levels.end(), std::lround(v.value)) == levels.end())
                continue;
        }
        line.clear();
        for (const TParameter* p : columns) {
            const TLinearArray& series = *p->SortedBuffer;
            const TFlaggedValue v = r <= series.LastIndice ? series.Data()[r] : InvalidFV;
            // Flagged values and rows past a series' end print as "**", so the columns stay
            // aligned.
            line += v.flag == 0 ? fmt::format(" {:>11.4f}", v.value) : fmt::format(" {:>11}", "**");
        }
        fmt::print("{}\n", line);
    }
}

// The settings the demo processes the real cast with. The recording is of another maker's
// probe: the conductivity lag compensation, tuned for this system's own sensors, would put
// spikes into its salinity, so it is off.
const std::vector<std::string>& DemoSettings() {
    // Built once, on the first call, and applied through SetConfigFields with the same FIELD=VALUE
    // syntax as `config set`.
    static const std::vector<std::string> settings{
        // 1 dbar bins, averaged, of the down-cast.
        "AcquiCfg.AcquiMode=0", "AcquiCfg.VertUnit=0", "AcquiCfg.VertStep=1",
        "AcquiCfg.VertFirst=1", "AcquiCfg.VertMean=1", "AcquiCfg.VertMeanItv=1",
        // The surface soak and the heave loops are flagged before binning.
        "DataValidation.WarmupFilterEnable=1", "DataValidation.WarmupFilterThreshold=10",
        "DataValidation.WarmupFilterMinPressure=2", "DataValidation.WaveFilterEnable=1",
        "DataValidation.WaveFilterThreshold=0.1", "GenCfg.CondLagEffect=0",
        // Pressure, temperature, conductivity, salinity, sigma-t, depth, sound speed, theta.
        "DataTextCfg.ParaList=101,401,599,404,609,403,603,600", "DataTextCfg.Direction=1",
        "DataTextCfg.CondUnit=1",
        // The plot: temperature, salinity and sigma-t against pressure, scaled to the cast.
        "GenCfg.ParaPlotList=101,401,404,609", "GenCfg.Direction=1", "GenCfg.DrawAutoX=1",
        "GenCfg.DrawAutoY=1"};
    return settings;
}

bool UseDemoConfiguration(TCliApp& app) {
    TConfig& config = app.config;
    // The configuration is reset to its defaults first, so nothing from the data root's current
    // configuration carries into the demo.
    config.SetDefault();
    std::vector<std::string> refused;
    if (!SetConfigFields(config, DemoSettings(), refused)) {
        for (const std::string& r : refused)
            fmt::print(stderr, "marevo-cli: demo configuration: {}\n", r);
        return false;
    }
    // Profiles grow downwards in the demo, even under a parameter collection of this data root
    // that was made when pressure grew upwards. The scales go into the demo's configuration
    // (its display block); the collection's file is not written.
    for (const std::int32_t nb : {PressurePara, DepthPara})
        if (TParameter* p = app.probe.FindPara(nb)) {
            TParaScale& s = p->ParaScale;
            // Swaps only when the minimum is below the maximum. For example, a 0 to 1000 scale
            // becomes 1000 to 0, and one already reversed is left as is.
            if (s.CurMin.ToLongDouble() < s.CurMax.ToLongDouble())
                std::swap(s.CurMin, s.CurMax);
        }
    const fs::path file = app.environ.ConfigFolder() / "Demo.cfg";
    // The configuration is saved and then read back, so the one in memory is exactly what Demo.cfg
    // holds.
    if (!config.SaveToFile(file, app.Collections()) ||
        !config.ReadFromFile(file, app.Collections())) {
        fmt::print(stderr, "marevo-cli: the demo configuration cannot be written: {}\n",
                   EventLog().LastMessage());
        return false;
    }
    for (const std::string& s : DemoSettings())
        fmt::print("  {}\n", s);
    fmt::print("  (the lag compensation is off: it is tuned for this system's own probe, and this "
               "recording is of another)\n\n");
    return true;
}

} // namespace

// Runs steps 0 to 3 in order and returns 1 at the first step that fails. A failure to write the
// environment at the end is only reported, and the demo still returns 0.
int RunImportDemo(const fs::path& dataRoot, const fs::path& realCast) {
    TCliApp app(dataRoot);
    TParamCollection& cast = app.cast;
    TConfig& config = app.config;
    TEnviron& environ = app.environ;
    if (!app.Start({.writeMissingEnviron = true}))
        return 1;
    const fs::path root = environ.DataRootPath();

    // 0. The demo's own configuration, made as `config new/set` make one.
    fmt::print("== the demo's configuration ({})\n",
               (environ.ConfigFolder() / "Demo.cfg").string());
    if (!UseDemoConfiguration(app))
        return 1;

    // 1. A logger recording of the real cast, made with the simulated probe.
    fmt::print("== a logger recording, made with the simulated probe\n");
    TImportOptions o;
    o.format = 6;
    if (fs::exists(realCast))
        o.cast = realCast.string();
    else
        fmt::print("(no recorded cast at {}: a synthetic one)\n", realCast.string());
    // The timestamp to the second makes the recording and cruise names unique, so two runs in
    // different seconds never collide.
    const std::string stamp = FormatDateTime("yyyyMMddHHmmss", Clock().Now());
    o.output = (root / "uMvo" / ("DEMO" + stamp + ".raw")).string();
    if (Simulate(o, root) != 0)
        return 1;

    // 2. A new cruise receives it.
    o.cruise = "Demo" + stamp;
    fmt::print("\n== import into the new cruise {}\n", o.cruise);
    TCruisefile file(cast);
    // The callback fills the new cruise's header strings and returns true, which lets the creation
    // go on.
    if (!file.NewCruise(root, [&](TCastInfo& header) {
            header.InfoStr[1].Set(o.cruise);
            header.InfoStr[2].Set(o.cruise);
            header.InfoStr[3].Set("RV Simulated");
            return true;
        }))
        return Refused("the demo cruise cannot be created: " + EventLog().LastMessage());
    o.files = {o.output};
    if (Import(o, file, root) != 0)
        return 1;

    // 3. The imported cast, processed and stored, exported as text.
    TCastInfoC& holder = file.CastInfoc;
    // The cast read by the import is taken from holder, and its ID names the text file after the
    // cruise.
    const fs::path txt = config.TxtDir(root) / (o.cruise + CastNumberText(holder.Cast.ID) + ".txt");
    std::error_code ec;
    fs::create_directories(txt.parent_path(), ec);
    std::int32_t exported = 0;
    if (!cast.TxtSave(txt, false, false, exported))
        return Refused("the text export failed: " + EventLog().LastMessage());
    fmt::print("binary file    {}\ntext export    {} ({} rows)\n", file.BinPath().string(),
               txt.string(), exported);

    fmt::print("\n== the cast, its down-cast at a few levels\n");
    // Passing 0 rows and a list of levels prints only the down-cast rows at those rounded
    // pressures.
    PrintCastSummary(cast, holder.Cast, holder.Cruise, 0, {10, 50, 100, 250, 500, 1000});
    // The desktop program opens this cast next, under the demo's configuration.
    environ.ConfigName.Set("Demo");
    // Sets the environment so the next program to read it opens this binary file under the Demo
    // configuration.
    environ.LastType = FileTypeBinary;
    if (!environ.EnvToFile(file.BinPath()))
        fmt::print(stderr, "marevo-cli: the environment could not be written\n");
    fmt::print("\nevent log      {}\n", EventLog().FileName().string());
    return 0;
}

void AddImportCommands(CLI::App& app, TImportOptions& o) {
    o.import = app.add_subcommand(
        "import", "Import logger recordings (.raw with its .xfr and .ext) as new casts of a "
                  "cruise; the recordings' files are moved into the cruise");
    // A missing file is the import's to report: it may be a recording that a run which did not
    // end has already imported.
    o.import->add_option("TRIPLET", o.files, "Raw file of each recording (NAME.raw)")->required();
    o.import->add_option("--cruise", o.cruise, "Cruise receiving the casts")->required();

    o.rebuild = app.add_subcommand(
        "rebuild", "Rebuild a cruise file from the transcripts and raw files of its raw folder "
                   "(the previous file is kept as a .bak copy)");
    o.rebuild->add_option("CRUISE", o.cruise, "Cruise name")->required();

    o.simulate = app.add_subcommand(
        "simulate", "Write a logger recording (.raw, .xfr, .ext) made with the simulated probe");
    o.simulate->add_option("OUTPUT", o.output,
                           "Raw file to write (default: DATA_ROOT/uMvo/SIM001.raw)");
    o.simulate->add_option("--format", o.format, "Data format: 5, 6 or 7")
        ->check(CLI::IsMember({5, 6, 7}))
        ->capture_default_str();
    o.simulate->add_option("--cast", o.cast, "Play a recorded cast (.cnv or .cnv.bz2)")
        ->check(CLI::ExistingFile);
    o.simulate->add_option("--seconds", o.seconds, "Seconds of data flow (default: the whole cast)")
        ->check(CLI::Range(0.0, 86400.0));
    o.simulate->add_option("--bottom", o.bottom, "Synthetic cast: deepest pressure [dbar]")
        ->check(CLI::Range(10.0, 6000.0))
        ->capture_default_str();
    o.simulate->add_option("--rate", o.rate, "Scan rate [Hz]")
        ->check(CLI::Range(1.0, 64.0))
        ->capture_default_str();
}

bool ImportCommandChosen(const TImportOptions& o) {
    // Each pointer is checked before it is dereferenced, so this also works when the commands were
    // never declared.
    return (o.import && *o.import) || (o.rebuild && *o.rebuild) || (o.simulate && *o.simulate);
}

int RunImportCommand(const TImportOptions& o, const fs::path& dataRoot) {
    // Only import and rebuild take a cruise name; simulate skips the check, since its cruise field
    // is empty.
    if (!*o.simulate && !CruiseNameOk(o.cruise))
        return 2;
    TCliApp app(dataRoot);
    TParamCollection& cast = app.cast;
    TEnviron& environ = app.environ;
    if (!app.Start())
        return 1;
    const fs::path root = environ.DataRootPath();
    if (*o.simulate)
        return Simulate(o, root);
    TCruisefile file(cast);
    if (*o.import)
        return Import(o, file, root);
    // When neither simulate nor import was chosen, the verb is rebuild.
    return Rebuild(o, file, root);
}

} // namespace marevo::cli
