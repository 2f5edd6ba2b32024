/*
 * Holds what the command-line verbs share: a settings start that never asks destructive questions
 * unless --yes was given and that explains failures on stderr, cruise and cast opening, and serial
 * device opening. The answers flag is set once by main, before any start, and every later
 * CliStartOptions call reads it.
 */
#include "CliApp.h"

#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Runtime.h"

#include <fmt/core.h>

namespace marevo::cli {

namespace {
// False until main calls SetAnswersGiven, so the recovery questions are not asked by default.
bool answersGiven = false;
} // namespace

void SetAnswersGiven(bool yes) { answersGiven = yes; }

TStartSettingsOptions CliStartOptions(TStartSettingsOptions options) {
    // Overrides whatever askRecovery the caller passed; only the global --yes state decides.
    options.askRecovery = answersGiven;
    return options;
}

void SayKeptRecoveryCopies(const TStartSettingsResult& r) {
    // Checks the environment copy and then the configuration copy, and says nothing about a copy
    // that was not kept.
    for (const auto& [kept, copy] :
         {std::pair{r.environBackupKept, r.environBackup}, std::pair{r.configBackupKept, r.configBackup}}) {
        if (!kept)
            continue;
        // A running cast owns the copies, so the message tells that `init --yes` would not apply
        // to them.
        if (r.castRunning)
            fmt::print(stderr, "marevo-cli: the recovery copy {} belongs to the cast running in this "
                               "data folder; it is left in place\n",
                       copy.string());
        else
            fmt::print(stderr, "marevo-cli: a recovery copy exists: {}; it is left in place "
                               "(`init --yes` puts it in use)\n",
                       copy.string());
    }
}

bool TCliApp::Start(const TStartSettingsOptions& options) {
    const TStartSettingsResult r = TApplication::Start(CliStartOptions(options));
    // The kept copies are reported before the completion check, so they are told even when the
    // start fails.
    SayKeptRecoveryCopies(r);
    if (r.completed)
        return true;
    fmt::print(stderr, "marevo-cli: the settings under {} cannot be used ({}); see `init`\n",
               dataRoot.string(), EventLog().LastMessage());
    return false;
}

bool OpenCast(TCliApp& app, TCruisefile& file, const std::string& cruise, int castNb) {
    const auto fail = [](const std::string& what) {
        fmt::print(stderr, "marevo-cli: {}: {}\n", what, EventLog().LastMessage());
        return false;
    };
    const std::filesystem::path root = app.environ.DataRootPath();
    const std::filesystem::path path = DefaultCruiseName(root, cruise);
    if (!std::filesystem::exists(path)) {
        fmt::print(stderr, "marevo-cli: no cruise {} under {}\n", cruise, root.string());
        return false;
    }
    if (!file.OpenCruiseFile(path))
        return fail("cannot open " + path.string());
    // The cast number must not exceed LastIndex, so a cruise with 5 casts accepts castNb 5 and
    // refuses 6 without reading.
    if (castNb > file.LastIndex) {
        fmt::print(stderr, "marevo-cli: cruise {} has {} casts\n", cruise, file.LastIndex);
        return false;
    }
    if (!file.ReadCastNb(castNb))
        return fail("cannot read cast " + std::to_string(castNb));
    // The cast's files are named after the current cruise.
    app.config.GenCfg.CruiseName.Set(cruise);
    TCastInfoC& holder = file.CastInfoc;
    TParamCollection& cast = app.cast;
    // The collection only borrows these headers and bottles from file.CastInfoc, so file must
    // outlive app.cast's use of them.
    cast.Loaded.CastHeader = &holder.Cast;
    cast.Loaded.CruiseHeader = &holder.Cruise;
    cast.Loaded.Bottles = &holder.Bottles;
    // The linear buffer is not prepared when the round buffer fails.
    if (!cast.InitRoundBuffer() || !cast.InitLinearBuffer())
        return fail("cannot prepare the cast's parameters");
    return true;
}

int Fail(std::string_view what) {
    fmt::print(stderr, "marevo-cli: {}: {}\n", what, EventLog().LastMessage());
    return 1;
}

bool UseCruise(TCliApp& app, const std::string& cruise) {
    const std::filesystem::path path = DefaultCruiseName(app.environ.DataRootPath(), cruise);
    if (!std::filesystem::exists(path)) {
        fmt::print(stderr, "marevo-cli: no cruise {} under {}\n", cruise,
                   app.environ.DataRootPath().string());
        return false;
    }
    // The name is set only when the cruise file exists under the data root.
    app.config.GenCfg.CruiseName.Set(cruise);
    return true;
}

std::unique_ptr<TFileCOMM> OpenDevice(const std::string& device, const TCommPort& port,
                                      const char* label) {
    // Returns null for an empty path, and RunAcquire relies on this to leave the GPS and external
    // sensor optional.
    if (device.empty())
        return nullptr;
    auto comm = std::make_unique<TFileCOMM>();
    std::string text = port.CommCfgStr.Get();
    if (!text.starts_with("COM"))
        text = "COM1:9600,n,8,1,n";
    // The lambda ignores the port number and always resolves to the given device path, so the COMn
    // of the settings text selects nothing.
    comm->Open(label, text, [&](int) { return std::filesystem::path(device); });
    return comm;
}

bool CruiseNameOk(const std::string& name) {
    if (IsSafeSettingsName(name))
        return true;
    fmt::print(stderr,
               "marevo-cli: \"{}\" cannot be a cruise name (1 to {} characters, no folder "
               "separator, no dot)\n",
               name, MaxSettingsNameLength);
    return false;
}

} // namespace marevo::cli
