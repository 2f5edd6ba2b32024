#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace marevo::cli {

struct TEnvOptions {
    CLI::App* show = nullptr;
    CLI::App* set = nullptr;
    bool describe = false;                // show: what each field holds
    std::vector<std::string> assignments; // set: FIELD=VALUE
};

// Declares `show` and `set` under `env`.
void AddEnvCommands(CLI::App& env, TEnvOptions& options);

// Shows or changes the environment of the data root. 0 on success, 1 on a failure or a refused
// value (told on standard error; the file is not written).
int RunEnv(const TEnvOptions& options, const std::filesystem::path& dataRoot);

} // namespace marevo::cli
