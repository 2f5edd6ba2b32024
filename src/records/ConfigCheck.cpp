#include "records/ConfigCheck.h"

#include "platform/Clock.h"
#include "records/Config.h"
#include "records/ConfigFields.h"
#include "records/FieldText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace marevo {

namespace {

using fieldtext::NumberText;

// The finest bin the time counter and the pressure resolve (0.001 s, 0.001 dbar), and the
// longest time bin: a time bin is written only when a later sample closes it, so a longer one
// leaves any cast shorter than half a day without a row. Both as the configuration window has
// them.
constexpr double FinestStep = 0.001;
constexpr double LongestTimeStep = SecondsPerDay;
// Levels a cast can reach [dbar or m]: the surface to below the deepest trench. A first level
// above the surface starts the table with empty bins, far above it beyond any table.
constexpr double ShallowestFirstLevel = -100;
constexpr double DeepestFirstLevel = 20000;
// The latest first time bin [s], as the window allows it.
constexpr double LatestFirstTime = 1e8;
// Rounding of a value stored in other units (days, single precision) against the limits.
constexpr double Slack = 1e-9;

std::string Seconds(double days) { return NumberText(days * SecondsPerDay) + " s"; }

bool Outside(double v, double lo, double hi) {
    return !(v >= lo - Slack && v <= hi + Slack);
}

class TChecker {
public:
    explicit TChecker(const TConfig& c) : c_(c) {}

    std::vector<TConfigProblem> Run() {
        Binning();
        Validation();
        return std::move(problems_);
    }

private:
    void Add(std::vector<std::string> fields, std::string reason) {
        problems_.push_back({std::move(reason), std::move(fields)});
    }

    // Only the steps of the mode chosen bin a cast; the others may hold anything.
    void Binning() {
        const TAcquiCfg& a = c_.AcquiCfg;
        if (a.AcquiMode == AM_Pressure) {
            const double step = a.VertStep.ToDouble();
            if (!(step >= FinestStep - Slack))
                Add({"AcquiCfg.AcquiMode", "AcquiCfg.VertStep"},
                    fmt::format("the vertical bin step must be at least {} (it is {}){}",
                                NumberText(FinestStep), NumberText(step),
                                step > 0 ? "" : ": no cast would have a row"));
            const double first = a.VertFirst.ToDouble();
            if (Outside(first, ShallowestFirstLevel, DeepestFirstLevel))
                Add({"AcquiCfg.AcquiMode", "AcquiCfg.VertFirst"},
                    fmt::format("the first vertical level must lie from {} to {} (it is {}){}",
                                NumberText(ShallowestFirstLevel), NumberText(DeepestFirstLevel),
                                NumberText(first),
                                first > DeepestFirstLevel ? ": no cast reaches it"
                                                          : ": every table would start with "
                                                            "empty bins above the sea"));
            const TGenConfig& g = c_.GenCfg;
            const double factor = g.FreshWaterConversion.ToDouble();
            if (a.VertUnit == vu_meter && g.salt_freshWaterFlag == 0 && !(factor > 0))
                Add({"AcquiCfg.AcquiMode", "AcquiCfg.VertUnit", "GenCfg.salt_freshWaterFlag",
                     "GenCfg.FreshWaterConversion"},
                    fmt::format("the fresh-water depth factor must be greater than 0 (it is {}): "
                                "every depth would be 0 or below, and a cast binned by depth "
                                "would have no row",
                                NumberText(factor)));
        } else if (a.AcquiMode == AM_Time) {
            const double step = a.TimeStep * SecondsPerDay;
            if (Outside(step, FinestStep, LongestTimeStep))
                Add({"AcquiCfg.AcquiMode", "AcquiCfg.TimeStep"},
                    fmt::format("the time bin step must lie from {} s to {} s (it is {}): {}",
                                NumberText(FinestStep), NumberText(LongestTimeStep),
                                Seconds(a.TimeStep),
                                step > 0 ? "a bin is written only when a later sample closes it"
                                         : "no cast would have a row"));
            const double first = a.TimeFirst * SecondsPerDay;
            if (Outside(first, 0, LatestFirstTime))
                Add({"AcquiCfg.AcquiMode", "AcquiCfg.TimeFirst"},
                    fmt::format("the first time bin must lie from 0 s to {} s (it is {})",
                                NumberText(LatestFirstTime), Seconds(a.TimeFirst)));
        }
    }

    // A frame passes when min < its time step < max and its pressure step is below max.
    void Validation() {
        const TDataValidation& v = c_.DataValidation;
        const double lo = v.minTimeInterval, hi = v.maxTimeInterval;
        if (!(hi > 0))
            Add({"DataValidation.maxTimeInterval"},
                fmt::format("the maximum time between frames must be greater than 0 s (it is {} "
                            "s): no frame would pass the time check",
                            NumberText(hi)));
        else if (!(lo < hi))
            Add({"DataValidation.minTimeInterval", "DataValidation.maxTimeInterval"},
                fmt::format("the minimum time between frames ({} s) must be below the maximum "
                            "({} s): no frame would pass the time check",
                            NumberText(lo), NumberText(hi)));
        if (!(v.maxPresInterval > 0))
            Add({"DataValidation.maxPresInterval"},
                fmt::format("the maximum pressure step between frames must be greater than 0 "
                            "dbar (it is {} dbar): no frame would pass the pressure check",
                            NumberText(v.maxPresInterval)));
    }

    const TConfig& c_;
    std::vector<TConfigProblem> problems_;
};

} // namespace

std::vector<TConfigProblem> ConfigProblems(const TConfig& config) {
    return TChecker(config).Run();
}

std::string ConfigProblem(const TConfig& config) {
    const std::vector<TConfigProblem> problems = ConfigProblems(config);
    return problems.empty() ? std::string() : problems.front().reason;
}

std::optional<TConfigProblem>
ChangedConfigProblem(const TConfig& config,
                     const std::function<bool(std::string_view field)>& changed) {
    for (TConfigProblem& p : ConfigProblems(config))
        if (std::any_of(p.fields.begin(), p.fields.end(), changed))
            return std::move(p);
    return std::nullopt;
}

std::optional<TConfigProblem> ChangedConfigProblem(const TConfig& before, const TConfig& after) {
    return ChangedConfigProblem(after, [&](std::string_view name) {
        const TConfigField* f = FindConfigField(name);
        return f && f->get(before) != f->get(after);
    });
}

} // namespace marevo
