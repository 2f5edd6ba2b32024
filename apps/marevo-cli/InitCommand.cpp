/*
 * Starts the program's settings under a data root the way the desktop program does, writing the
 * environment file if it is missing, and prints what came of each settings file. RunInit first
 * reports any recovery copies kept. On failure it writes to standard error and returns 1. When a
 * settings file was invalid it names the files to delete; otherwise it gives the event log's last
 * message. On success it prints the data folder, the event log, what happened to each settings
 * file and its backup copy, the probe parameter count and the current cruise, then returns 0.
 */
#include "InitCommand.h"

#include "CliApp.h"

#include "foundation/EventLog.h"
#include "foundation/Runtime.h"
#include "shell/Application.h"

#include <fmt/core.h>

#include <string>

namespace marevo::cli {

namespace {

// Prints one settings file as a 24-character left-aligned label, then its path, then "(created)"
// or "(read)" for what this start did with it.
void Line(std::string_view what, const std::filesystem::path& file, bool created) {
    fmt::print("{:<24} {} ({})\n", what, file.string(), created ? "created" : "read");
}

} // namespace

int RunInit(const std::filesystem::path& dataRoot) {
    TApplication app(dataRoot);
    const TStartSettingsResult r = app.Start(CliStartOptions({.writeMissingEnviron = true}));
    // Called before the completion check, so kept recovery copies are reported even when start-up
    // stops.
    SayKeptRecoveryCopies(r);
    if (!r.completed) {
        // An invalid settings file takes the listing branch; any other failure is described only
        // by the event log's last message.
        if (r.invalidFile != TSettingsFile::None) {
            // The warning itself went to the operator; name the files on this system too.
            fmt::print(stderr, "marevo-cli: delete these files to start again with defaults:\n");
            for (const auto& file : {r.environFile, r.paramColFile})
                fmt::print(stderr, "  {}\n", file.string());
            // Printed as a wildcard pattern, not expanded: it stands for every .cfg file in the
            // parameter collection's folder.
            fmt::print(stderr, "  {}\n", (r.paramColFile.parent_path() / "*.cfg").string());
        } else {
            fmt::print(stderr, "marevo-cli: start-up failed: {}\n", EventLog().LastMessage());
        }
        return 1;
    }

    fmt::print("{:<24} {}\n", "data folder", app.environ.DataRootPath().string());
    fmt::print("{:<24} {}\n", "event log", EventLog().FileName().string());
    // The copy line appears only when a backup was found. "kept" wins over "used", which wins over
    // "discarded".
    if (r.environBackupFound)
        fmt::print("{:<24} {}\n", "environment copy",
                   r.environBackupKept ? "kept" : r.environBackupUsed ? "used" : "discarded");
    Line("environment", r.environFile, r.environWritten);
    Line("parameter collection", r.paramColFile, r.paramColCreated);
    if (r.configBackupFound)
        fmt::print("{:<24} {}\n", "configuration copy",
                   r.configBackupKept ? "kept" : r.configBackupUsed ? "used" : "discarded");
    Line("configuration", r.configFile, r.configCreated);
    fmt::print("{:<24} {} parameters\n", "probe collection", app.probe.Count());
    fmt::print("{:<24} {}\n", "current cruise", app.config.GenCfg.CruiseName.Get());
    return 0;
}

} // namespace marevo::cli
