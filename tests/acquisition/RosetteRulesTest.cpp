/*
 * Tests the rosette rules that turn the bottle page's text into numbers: a bad start pressure or
 * wait falls back to a default with a warning, a bottle level at or above the start falls to 0,
 * and a level that is no number is refused. Installed and Page build a rosette with chosen
 * positions and a page for bottles 1 and 2. The other tests cover which controls are enabled, the
 * first-bottle dialog's content and the type labels.
 */
#include "acquisition/RosetteRules.h"

#include <gtest/gtest.h>

namespace marevo {
namespace {

// Positions are 1-based: position k sets BottleList[k - 1], so each must lie within BottleList's
// size.
TRosetteInfo Installed(std::initializer_list<int> positions, int max = 12) {
    TRosetteInfo r{};
    r.RosetteType = ro_1014;
    r.MaxBottlePos = max;
    for (int k : positions)
        r.BottleList[k - 1] = 1;
    return r;
}

// Every bottle level is first set to "10", below each start pressure used here except 0, so only
// bottle 1's text p1 can bring a warning or a refusal.
TRosettePage Page(const std::string& start, const std::string& p1, const std::string& wait) {
    TRosettePage page = RosettePageFrom(Installed({1, 2}));
    page.startPressure = start;
    for (auto& p : page.pressure)
        p = "10";
    page.pressure[0] = p1;
    page.waitOnSampling = wait;
    return page;
}

// A firing level that is no number is refused with its field named, never taken as 0 dbar.
TEST(RosetteRules, RosettePageChecksGiveDefaultsWithTheirWarnings) {
    const std::string crlf = "\r\n";
    // Each case gives a page, the numbers the check must return, the exact warnings (lines joined
    // by CRLF) and the refusal, which stays empty when the page is accepted.
    struct TCase {
        const char* name;
        TRosettePage page;
        double start, p1, wait;
        std::vector<std::string> warnings;
        std::string refusal{};
    } cases[] = {
        {"all good", Page("1000", "500", "30"), 1000, 500, 30, {}},
        {"start abc", Page("abc", "500", "30"), 1000, 500, 30,
         {"Bottle start pressure value is invalid." + crlf +
          "Default value: 1000.0[dbar] will be used!"}},
        {"start out of range", Page("20000", "500", "30"), 1000, 500, 30,
         {"Bottle start pressure value is invalid." + crlf +
          "Value must be >= 0 and <= 10000.0!" + crlf +
          "Default value: 1000.0[dbar] will be used!"}},
        {"bottle above start", Page("1000", "1200", "30"), 1000, 0, 30,
         {"Bottle 1 pressure value is invalid." + crlf +
          "Value must be less than Start Pressure: 1000.0[dbar]!" + crlf +
          "Default value: 0.0[dbar] will be used!"}},
        {"bottle not a number", Page("1000", "x", "30"), 1000, 0, 30, {},
         "\"Pressure [dbar]\" of bottle 01: \"x\" is not a number."},
        {"wait 5000", Page("1000", "500", "5000"), 1000, 500, 120,
         {"Bottle wait on sampling value is invalid." + crlf +
          "Value must be >= 0 and <= 3600!" + crlf + "Default value: 120[s] will be used!"}},
        {"wait abc", Page("1000", "500", "abc"), 1000, 500, 120,
         {"Bottle wait on sampling value is invalid." + crlf +
          "Default value: 120[s] will be used!"}},
    };
    for (const TCase& c : cases) {
        const TRosettePageCheck r = CheckRosettePage(c.page, Installed({1, 2}));
        EXPECT_EQ(r.startPressure, c.start) << c.name;
        EXPECT_EQ(r.pressure[0], c.p1) << c.name;
        EXPECT_EQ(r.waitOnSampling, c.wait) << c.name;
        EXPECT_EQ(r.warnings, c.warnings) << c.name;
        EXPECT_EQ(r.refusal, c.refusal) << c.name;
    }
}

// With a start pressure of 0 no bottle pressure passes: one warning per bottle, 0.0 kept, and
// the check ends.
TEST(RosetteRules, StartPressureZeroWarnsOncePerBottleAndEnds) {
    // Levels of 5 and 10 against a start of 0 make each bottle warn: the count is MaxBottles, not
    // just the two installed positions, and the text shown falls back to "0.0".
    TRosettePage page = Page("0", "5", "10");
    const TRosettePageCheck r = CheckRosettePage(page, Installed({1, 2}));
    EXPECT_EQ(r.warnings.size(), std::size_t(MaxBottles));
    EXPECT_EQ(r.startPressure, 0.0);
    for (double p : r.pressure)
        EXPECT_EQ(p, 0.0);
    EXPECT_EQ(r.shown.pressure[5], "0.0");
}

TEST(RosetteRules, EnablingFollowsSamplingTypeAndInstalledPositions) {
    std::array<bool, MaxBottles> installed{};
    installed[2] = true;
    // Sampling type 0 makes nothing editable, not even an installed position; type 1 enables only
    // the installed positions, as position 4 staying off shows.
    const TRosetteEnabling manual = RosetteEnabling(0, installed);
    EXPECT_FALSE(manual.edits);
    EXPECT_FALSE(manual.position[2]);
    const TRosetteEnabling automatic = RosetteEnabling(1, installed);
    EXPECT_TRUE(automatic.edits);
    EXPECT_TRUE(automatic.position[2]);
    EXPECT_FALSE(automatic.position[3]);
}

TEST(RosetteRules, FirstBottleDialogContent) {
    TRosetteInfo r = Installed({2, 5, 11}, 12);
    r.RosetteType = ro_SBE;
    r.TimeOut = SecondsToDays(30);
    r.FireDelay = SecondsToDays(0.5);
    // Index 20 is position 21, past MaxBottlePos 12, so it is left out of the installed list,
    // which holds two-digit text.
    r.BottleList[20] = 1; // beyond the rosette's positions
    const TFirstBottleContent c = FirstBottleContent(r);
    EXPECT_EQ(RosetteTypeLabel(c.typeIndex), "SBE 32 Carousel");
    EXPECT_EQ(c.timeOut, "30");
    EXPECT_EQ(c.fireDelay, "0.5");
    EXPECT_EQ(c.maxBottles, "12");
    EXPECT_EQ(c.installed, (std::vector<std::string>{"02", "05", "11"}));
    EXPECT_TRUE(c.okEnabled);
    // With no position installed, OK stays disabled.
    EXPECT_FALSE(FirstBottleContent(Installed({}, 12)).okEnabled);
    EXPECT_EQ(InstalledItemNumber("05"), 5);
    EXPECT_EQ(InstalledItemNumber("x"), 0);
}

TEST(RosetteRules, FiringStyleAndLabels) {
    // ro_1014 and ro_1016 share one label.
    const std::pair<int, std::string_view> labels[] = {
        {ro_none, "NONE"},  {ro_1014, "GO 1018/1016/1014"}, {ro_1015, "GO 1015"},
        {ro_1016, "GO 1018/1016/1014"}, {ro_SBE, "SBE 32 Carousel"}, {ro_MISS, "MISS"},
        {ro_KC, "KC Denmark"}};
    for (const auto& [type, label] : labels)
        EXPECT_EQ(RosetteTypeLabel(type), label);
    // These types are not positional; the next three are.
    for (int type : {ro_1015, ro_MISS, ro_KC})
        EXPECT_FALSE(PositionalRosette(type)) << type;
    for (int type : {ro_1014, ro_1016, ro_SBE})
        EXPECT_TRUE(PositionalRosette(type)) << type;
}

} // namespace
} // namespace marevo
