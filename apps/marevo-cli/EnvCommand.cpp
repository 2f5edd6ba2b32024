/*
 * Implements `env show` and `env set` on the data root's environment. show prints every field
 * listed by EnvironFields, with its kind when --describe is given. set passes all assignments to
 * SetEnvironFields and writes the file only when none of them were refused.
 */
#include "EnvCommand.h"

#include "CliApp.h"

#include "records/EnvironFields.h"

#include <fmt/core.h>

namespace marevo::cli {

void AddEnvCommands(CLI::App& env, TEnvOptions& o) {
    env.require_subcommand(1);
    o.show = env.add_subcommand("show", "Print the workstation settings of the environment");
    o.show->add_flag("--describe", o.describe, "Also say what each setting holds");
    o.set = env.add_subcommand(
        "set", "Change settings of the environment: all are checked first, then all stored");
    o.set->add_option("ASSIGNMENT", o.assignments, "FIELD=VALUE, e.g. NMEAPrefix=$GN")
        ->required();
}

int RunEnv(const TEnvOptions& o, const std::filesystem::path& dataRoot) {
    TCliApp app(dataRoot);
    if (!app.Start())
        return 1;
    TEnviron& environ = app.environ;
    if (*o.show) {
        for (const TEnvironField& f : EnvironFields()) {
            if (o.describe)
                fmt::print("{} = {}    # {}\n", f.name, f.get(environ), f.kind);
            else
                fmt::print("{} = {}\n", f.name, f.get(environ));
        }
        return 0;
    }
    std::vector<std::string> refused;
    // When any assignment is refused, each reason is printed and the file stays as it was.
    if (!SetEnvironFields(environ, o.assignments, refused)) {
        for (const std::string& r : refused)
            fmt::print(stderr, "marevo-cli: {}\n", r);
        fmt::print(stderr, "marevo-cli: nothing changed in {}\n",
                   environ.EnvironFileName().string());
        return 1;
    }
    // The file is written with the currently loaded file name, which is kept in the environment.
    // The count printed afterwards is the number of assignments given, not the number of fields
    // that changed.
    if (!environ.EnvToFile(app.cast.Loaded.FileLoaded))
        return Fail("cannot write " + environ.EnvironFileName().string());
    fmt::print("environment: {} setting(s) stored\n", o.assignments.size());
    return 0;
}

} // namespace marevo::cli
