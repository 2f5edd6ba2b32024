/*
 * Tests the settings check. SetConfigFields applies "name=value" strings and refuses any set that
 * would leave a settings problem. It then appends a reason, made of the field names, a colon and
 * the message, to its refused list, and leaves the config unchanged. ConfigProblems lists the
 * problems present, and ConfigProblem gives their text, which is empty when there are none.
 * ChangedConfigProblem reports a problem only when it involves a field whose value differs between
 * two configs.
 */
#include "records/ConfigCheck.h"

#include "records/Config.h"
#include "records/ConfigFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marevo {
namespace {

// Picks the acquisition mode, so that only the steps of that mode are checked.
constexpr const char* Vertical = "AcquiCfg.AcquiMode=0";
constexpr const char* Timed = "AcquiCfg.AcquiMode=1";

// In each row, every string but the last is accepted and the last is refused with the given
// reason. Values are printed with their units, and 1e-9 prints as 1e-09.
TEST(ConfigCheck, SettingsUnderWhichNoCastGetsARowAreRefusedWithTheReason) {
    const struct {
        std::vector<std::string> set;
        const char* reason;
    } refusals[] = {
        {{Vertical, "AcquiCfg.VertStep=0"},
         "AcquiCfg.AcquiMode, AcquiCfg.VertStep: the vertical bin step must be at least 0.001 (it "
         "is 0): no cast would have a row"},
        {{Vertical, "AcquiCfg.VertStep=-1"}, "must be at least 0.001 (it is -1)"},
        {{Vertical, "AcquiCfg.VertStep=1e-9"}, "must be at least 0.001 (it is 1e-09)"},
        {{Vertical, "AcquiCfg.VertFirst=100000"},
         "the first vertical level must lie from -100 to 20000 (it is 100000): no cast reaches it"},
        {{Vertical, "AcquiCfg.VertFirst=-1e7"}, "empty bins above the sea"},
        {{Vertical, "AcquiCfg.VertUnit=1", "GenCfg.salt_freshWaterFlag=0",
          "GenCfg.FreshWaterConversion=0"},
         "the fresh-water depth factor must be greater than 0 (it is 0)"},
        {{Timed, "AcquiCfg.TimeStep=0"},
         "the time bin step must lie from 0.001 s to 86400 s (it is 0 s): no cast would have a row"},
        {{Timed, "AcquiCfg.TimeStep=-1s"}, "(it is -1 s)"},
        {{Timed, "AcquiCfg.TimeStep=100000s"}, "a bin is written only when a later sample"},
        {{Timed, "AcquiCfg.TimeFirst=-1e7s"}, "the first time bin must lie from 0 s to 100000000 s"},
        {{Timed, "AcquiCfg.TimeFirst=2e8s"}, "(it is 200000000 s)"},
        {{"DataValidation.minTimeInterval=1"},
         "DataValidation.minTimeInterval, DataValidation.maxTimeInterval: the minimum time "
         "between frames (1 s) must be below the maximum (0.75 s): no frame would pass the time "
         "check"},
        {{"DataValidation.minTimeInterval=0.75"}, "(0.75 s) must be below the maximum (0.75 s)"},
        {{"DataValidation.maxTimeInterval=0"},
         "DataValidation.maxTimeInterval: the maximum time between frames must be greater than 0 "
         "s (it is 0 s)"},
        {{"DataValidation.maxPresInterval=-1"},
         "DataValidation.maxPresInterval: the maximum pressure step between frames must be "
         "greater than 0 dbar (it is -1 dbar): no frame would pass the pressure check"},
        // Switching to the mode whose step is wrong is a change that takes part too.
        {{Timed, "AcquiCfg.VertStep=0", Vertical}, "the vertical bin step must be at least"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.set.back());
        TConfig config;
        TConfig before;
        // The untouched copy is kept so that the whole set can be tried again in one call later.
        before.Assign(config);
        std::vector<std::string> refused;
        // Applied one by one, as an operator does, except the last, which is refused.
        for (std::size_t k = 0; k + 1 < r.set.size(); ++k)
            SetConfigFields(config, {r.set[k]}, refused);
        TConfig beforeLast;
        beforeLast.Assign(config);
        EXPECT_FALSE(SetConfigFields(config, {r.set.back()}, refused));
        // The size of exactly 1 also proves that none of the earlier strings was refused.
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(r.reason), std::string::npos) << refused[0];
        // A refused change must leave every field just as it was before that call.
        for (const TConfigField& f : ConfigFields())
            ASSERT_EQ(f.get(config), f.get(beforeLast)) << f.name << " changed";
        // All together they are refused too.
        EXPECT_FALSE(SetConfigFields(before, r.set, refused));
        EXPECT_NE(refused.back().find(r.reason), std::string::npos) << refused.back();
    }
}

// Boundary values are accepted, as are the 0.001 minimum and the 86400 s maximum. Bad steps are
// accepted too when they belong to the mode not chosen, or when AcquiMode is 2 and both steps are
// zero.
TEST(ConfigCheck, EdgeValuesAndStepsOfAModeNotChosenAreAccepted) {
    const std::vector<std::string> accepted[] = {
        {Vertical, "AcquiCfg.VertStep=0.001", "AcquiCfg.VertFirst=-100"},
        {Vertical, "AcquiCfg.VertFirst=20000", "AcquiCfg.VertStep=10000"},
        {Vertical, "AcquiCfg.VertUnit=1", "GenCfg.salt_freshWaterFlag=0",
         "GenCfg.FreshWaterConversion=0.5"},
        // The sea-water formula does not use the factor; pressure bins take no depth.
        {Vertical, "GenCfg.FreshWaterConversion=0"},
        {Vertical, "AcquiCfg.VertUnit=0", "GenCfg.salt_freshWaterFlag=0",
         "GenCfg.FreshWaterConversion=0"},
        {Timed, "AcquiCfg.TimeStep=0.001s", "AcquiCfg.TimeFirst=0"},
        {Timed, "AcquiCfg.TimeStep=86400s", "AcquiCfg.TimeFirst=1e8s"},
        {Vertical, "AcquiCfg.TimeStep=0", "AcquiCfg.TimeFirst=-1e9s"},
        {Timed, "AcquiCfg.VertStep=0", "AcquiCfg.VertFirst=1e6"},
        {"AcquiCfg.AcquiMode=2", "AcquiCfg.VertStep=0", "AcquiCfg.TimeStep=0"},
        {"DataValidation.minTimeInterval=0.7", "DataValidation.maxTimeInterval=0.75"},
        {"DataValidation.minTimeInterval=-1", "DataValidation.maxTimeInterval=0.001"},
        {"DataValidation.maxPresInterval=0.001"},
    };
    for (const auto& set : accepted) {
        SCOPED_TRACE(set.back());
        TConfig config;
        std::vector<std::string> refused;
        // If the set is refused, the first reason is shown.
        EXPECT_TRUE(SetConfigFields(config, set, refused)) << refused.front();
    }
    // The default settings must carry no problem.
    EXPECT_EQ(ConfigProblem(TConfig()), "") << "the defaults bin casts";
}

// A file of an older build may hold such a value: it loads, and a setting that takes no part in
// the problem is still stored; the cast refuses by ConfigProblem.
TEST(ConfigCheck, AProblemTheFileHeldDoesNotBlockOtherSettings) {
    // Two problems are set directly: a zero vertical step in pressure mode and a zero pressure
    // step between frames.
    TConfig config;
    config.AcquiCfg.AcquiMode = AM_Pressure;
    config.AcquiCfg.VertStep = TExtended::FromDouble(0);
    config.DataValidation.maxPresInterval = 0;
    const std::vector<TConfigProblem> problems = ConfigProblems(config);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(ConfigProblem(config).find("vertical bin step"), std::string::npos);

    std::vector<std::string> refused;
    // Fields that take no part in either problem are stored even though the config already holds
    // problems.
    EXPECT_TRUE(SetConfigFields(config, {"GenCfg.CursorOn=1", "AcquiCfg.VertMean=1"}, refused));
    EXPECT_EQ(config.GenCfg.CursorOn, 1);
    EXPECT_FALSE(SetConfigFields(config, {"AcquiCfg.VertStep=0"}, refused))
        << "the same bad value given again is refused";
    // Once the step is set to a valid value, only the pressure step problem is left.
    EXPECT_TRUE(SetConfigFields(config, {"AcquiCfg.VertStep=0.5"}, refused));
    EXPECT_NE(ConfigProblem(config).find("pressure step"), std::string::npos);

    // The window's form: only the settings whose value changed count.
    TConfig after;
    after.Assign(config);
    after.GenCfg.CursorOn = 0;
    EXPECT_FALSE(ChangedConfigProblem(config, after));
    after.DataValidation.maxPresInterval = -2;
    const std::optional<TConfigProblem> changed = ChangedConfigProblem(config, after);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->fields, std::vector<std::string>{"DataValidation.maxPresInterval"});
}

} // namespace
} // namespace marevo
