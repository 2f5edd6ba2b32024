#pragma once
// Settings of the configuration under which every cast would end without a row or with every
// frame refused: a bin step of 0, a first bin deeper than any sea, a fresh-water depth factor of
// 0 under depth bins, a frame check that no time or pressure step can pass. Several depend on
// each other (the binning mode chooses which steps count), so they are checked on the whole
// configuration, not field by field.
//
// A file written with such values (by an older build) still loads. What sets a value (`config
// set`, the configuration window) refuses a problem that a setting it changed takes part in, and
// a cast or a reprocessing under such a configuration is refused before it starts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marevo {

class TConfig;

struct TConfigProblem {
    std::string reason;              // for the operator: what is wrong and what it would do
    std::vector<std::string> fields; // the settings taking part, by their ConfigFields names
};

// Every problem of config, in the order of the file.
std::vector<TConfigProblem> ConfigProblems(const TConfig& config);
// The first problem's reason; empty when config bins and validates casts.
std::string ConfigProblem(const TConfig& config);
// The first problem of config that a setting named by changed takes part in.
std::optional<TConfigProblem>
ChangedConfigProblem(const TConfig& config,
                     const std::function<bool(std::string_view field)>& changed);
// The same, for the settings whose value differs between before and after.
std::optional<TConfigProblem> ChangedConfigProblem(const TConfig& before, const TConfig& after);

} // namespace marevo
