// Binning driven directly: the post-processed series are filled by hand as the pipeline would
// (time counter, pressure, temperature), the direction is set, and Sort/SortAll/SortEnd are
// called. Every expected row is worked out by hand in the comments.

#include "processing/ParamCollection.h"

#include "foundation/DateTime.h"
#include "records/Bottles.h"
#include "records/CastInfo.h"
#include "support/AppEnv.h"
#include "support/CastFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace marevo {
namespace {

using test::TAppEnv;

// Wraps a double as the TExtended type that the acquisition and general settings hold.
TExtended Ext(double v) {
    return TExtended::FromDouble(v);
}
// One second as a fraction of a day, the unit of the time settings and of TDateTime: 10 * Second
// is 10 / 86400, and 10.0 + 22.0 / 24 is 22:00 on day 10.
constexpr double Second = 1.0 / 86400;

// Adds one parameter per definition number, in the order given. Each position is read from Count()
// after the Add, so the first parameter gets position 1.
void Fill(TProbeCollection& c, std::initializer_list<int> numbers) {
    for (int n : numbers) {
        TParameter* p = c.Add(std::make_unique<TParameter>());
        p->SetDefPara(n);
        p->SetPosInProbe(c.Count());
    }
}

// Each test gets a fresh environment holding a bare cast of time counter (100), pressure (101) and
// temperature (110). It is set up for 1 dbar bins starting at 1 dbar, averaging over a 1 dbar
// window, 10 s time bins and a manual start, which the tests then vary.
class Binning : public ::testing::Test {
protected:
    TAppEnv env;
    // These references bind to members of env, so env must stay declared before them: members are
    // initialised in declaration order.
    TParamCollection& cast = env.cast;
    TAcquiCfg& acq = env.config.AcquiCfg;
    TCastInfo header;
    // Found in SetUp once the buffers exist; Put feeds these three series, and ExpectRows reads
    // their binned rows.
    TParameter* tims = nullptr;
    TParameter* pres = nullptr;
    TParameter* temp = nullptr;
    // Incremented by each Frame, so the first frame's counter is 0 and the nth frame's is n - 1.
    float clock = 0; // time counter of the next frame, s

    void SetUp() override {
        Fill(env.probe, {100, 101, 110, 400, 403});
        Fill(cast, {100, 101, 110});
        // The probe info and both buffers must be built before the series are looked up, because
        // the series' buffers are what Put and ExpectRows use.
        ASSERT_TRUE(cast.BuildProbeInfo());
        ASSERT_TRUE(cast.InitRoundBuffer());
        ASSERT_TRUE(cast.InitLinearBuffer());
        // Confirms that exactly the three filled parameters are in the cast.
        ASSERT_EQ(cast.FrameInfo.ExtCount, 3);
        tims = cast.FindPara(100);
        pres = cast.FindPara(101);
        temp = cast.FindPara(110);
        // The binning writes ExtractNb and the error count into this header, and reads
        // StartTimeExtr, RawMode and ScanRate from it.
        cast.Loaded.CastHeader = &header;
        acq.AcquiMode = AM_Pressure;
        acq.VertUnit = vu_dbar;
        acq.VertStep = Ext(1);
        acq.VertFirst = Ext(1);
        acq.VertMean = 1;
        acq.VertMeanItv = Ext(1);
        // With 0, the table starts at VertFirst and flags every bin below the first sample; with
        // 1, it starts at the bin of the first sample (see FirstBinFollowsTheFirstValueMethod).
        acq.VertAlghMethod = Ext(0);
        // With 0, the deepest row keeps its bin centre as pressure; with 1, it takes the bin's
        // mean pressure (see DeepestValueReplacesTheDeepestRowsCentreByItsMeanPressure).
        acq.VertLastValueMethod = Ext(0);
        acq.TimeMean = 1;
        // A 10 s step with a 10 s window puts the first time bin at [5 s, 15 s) around its 10 s
        // centre.
        acq.TimeStep = 10 * Second;
        acq.TimeFirst = 10 * Second;
        acq.TimeMeanItv = 10 * Second;
        acq.AutoStart = SM_Manual;
    }

    // One post-processed frame, binned as the pipeline bins it.
    void Put(TFlaggedValue time, TFlaggedValue p, TFlaggedValue t, TDirection dir) {
        // The frame is appended to every series before PostLBIndexO is advanced, so the index
        // names the new frame: from -1, the first frame is 0.
        tims->PostLinBuf->AddFV(time);
        pres->PostLinBuf->AddFV(p);
        temp->PostLinBuf->AddFV(t);
        ++cast.Acqui.PostLBIndexO;
        ++cast.Acqui.RawIndex;
        cast.Acqui.S_direction = dir;
        // SortType is copied from the configuration by SetSortInfo, so each test calls SetSortInfo
        // before its first frame; scan mode has its own entry point, and every other mode goes
        // through Sort.
        if (cast.Bin.SortInfo.SortType == AM_All)
            cast.SortAll();
        else
            cast.Sort();
    }
    void Frame(float p, float t, TDirection dir = DirectionDown) {
        // Builds an unflagged frame whose time counter is the running clock, for the pressure and
        // depth tests.
        Put({clock++, 0}, {p, 0}, {t, 0}, dir);
    }
    void Timed(float seconds, float t, float p = 1) {
        // Builds a frame at an explicit time in seconds, for the time-mode tests; the pressure
        // defaults to 1 so that only time decides the bin.
        Put({seconds, 0}, {p, 0}, {t, 0}, DirectionDown);
    }

    // Reads the binned rows of one series, in table order.
    static std::vector<float> Values(const TParameter* p) {
        std::vector<float> v;
        for (int i = 0; i < p->SortedBuffer->Count(); ++i)
            v.push_back(p->SortedBuffer->AtFV(i).value);
        return v;
    }
    static std::vector<int> Flags(const TParameter* p) {
        std::vector<int> v;
        for (int i = 0; i < p->SortedBuffer->Count(); ++i)
            v.push_back(p->SortedBuffer->AtFV(i).flag);
        return v;
    }
    // The size is asserted first so the loop never indexes past the shorter vector; values allow
    // 1e-4 for float means, and flags must match exactly.
    void ExpectRows(const TParameter* p, std::vector<float> values, std::vector<int> flags) {
        const std::vector<float> got = Values(p);
        ASSERT_EQ(got.size(), values.size()) << p->GetParaStr();
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(got[i], values[i], 1e-4) << p->GetParaStr() << " row " << i;
        EXPECT_EQ(Flags(p), flags) << p->GetParaStr();
    }
};

// ---- Averaging by pressure ---------------------------------------------------------------------

TEST_F(Binning, AveragingClosesTheFirstBinWhenASampleReachesTheNextWindow) {
    // The first window is [0.5, 1.5): VertFirst 1 with a 1 dbar window.
    cast.SetSortInfo();
    Frame(0.6f, 10);
    Frame(0.9f, 11);
    Frame(1.2f, 12);
    Frame(1.4f, 13);
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, -1); // all four lie in [0.5, 1.5)
    Frame(1.6f, 20);
    // The row's pressure is the bin centre, not the 1.025 mean of the four samples, because
    // VertLastValueMethod is 0. Temperature is (10 + 11 + 12 + 13) / 4 = 11.5.
    ExpectRows(pres, {1.0f}, {0});
    ExpectRows(temp, {11.5f}, {0});
    ExpectRows(tims, {1.5f}, {0}); // mean of counters 0..3
    // ExtractNb is one less than the row count: 0 with one row here, 1 after SortEnd adds the
    // second.
    EXPECT_EQ(header.ExtractNb, 0);

    // The last bin (2 dbar, holding only 1.6) is closed by the end of the cast.
    cast.SortEnd();
    ExpectRows(pres, {1.0f, 2.0f}, {0, 0});
    ExpectRows(temp, {11.5f, 20.0f}, {0, 0});
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, 1);
    EXPECT_EQ(cast.Bin.SortInfo.MaxDownIndex, 1);
    // The deepest binned pressure is the mean of the deepest bin's samples, here the single 1.6,
    // while the row itself shows 2.
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 1.6, 1e-6);
    EXPECT_EQ(header.ExtractNb, 1);
    EXPECT_EQ(cast.Bin.SortingExtractionError, 0);
    EXPECT_TRUE(env.LogMessages().empty());
}

// Bins skipped by a jump are written as copies of the last closed row and flagged 1, and each one
// adds to SortingExtractionError.
TEST_F(Binning, DescendingJumpWritesSkippedBinsFlaggedFromTheLastRow) {
    cast.SetSortInfo();
    Frame(0.8f, 1);
    Frame(1.2f, 2);
    // 0.8 and 1.2 lie in [0.5, 1.5), so the row's temperature is (1 + 2) / 2.
    Frame(1.7f, 3); // closes 1 dbar: T 1.5
    Frame(2.2f, 4);
    Frame(2.6f, 5); // closes 2 dbar: T 3.5
    Frame(3.2f, 6);
    // 2.6 and 3.2 lie in [2.5, 3.5), giving (5 + 6) / 2 = 5.5. No sample falls in [3.5, 5.5), so
    // the rows at 4 and 5 repeat 5.5 with flag 1.
    Frame(6.1f, 7); // closes 3 dbar (2.6, 3.2: T 5.5), skips 4 and 5, starts 6
    ExpectRows(pres, {1, 2, 3, 4, 5}, {0, 0, 0, 1, 1});
    ExpectRows(temp, {1.5f, 3.5f, 5.5f, 5.5f, 5.5f}, {0, 0, 0, 1, 1});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 2);
    cast.SortEnd();
    ExpectRows(pres, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 0});
    ExpectRows(temp, {1.5f, 3.5f, 5.5f, 5.5f, 5.5f, 7}, {0, 0, 0, 1, 1, 0});
}

// Samples taken while the direction still reads down but the pressure already falls are held back.
// Once the direction turns up, they are rescanned into the up-cast bins.
TEST_F(Binning, UpCastJumpRescansTheSamplesPassedWhileTheDirectionWasStillDown) {
    cast.SetSortInfo();
    Frame(1.0f, 10);
    Frame(1.6f, 11); // closes 1 dbar: T 10
    Frame(2.0f, 12);
    Frame(2.6f, 13); // closes 2 dbar: T 11.5
    Frame(3.0f, 14);
    // Rising, but the direction detection has not switched yet: left out for now.
    Frame(2.4f, 20);
    Frame(1.9f, 21);
    Frame(1.4f, 22);
    // Up: closes 3 dbar (T 13.5); 2 dbar takes 2.4 and 1.9 again (T 20.5); 1.2 starts 1 dbar.
    Frame(1.2f, 23, DirectionUp);
    Frame(0.7f, 24, DirectionUp);
    Frame(0.3f, 25, DirectionUp); // shallower than the first bin: never binned
    cast.SortEnd();
    ExpectRows(pres, {1, 2, 3, 2, 1}, {0, 0, 0, 0, 0});
    ExpectRows(temp, {10, 11.5f, 13.5f, 20.5f, 23.5f}, {0, 0, 0, 0, 0});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 0);
    EXPECT_EQ(cast.Bin.SortInfo.MaxDownIndex, 2);
    // Mean pressure of the deepest bin's samples: (2.6 + 3.0) / 2 = 2.8.
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 2.8, 1e-6);

    // The plot cursor finds rows on both parts of the table.
    env.genCfg.ParaPlotList.count = 1;
    env.genCfg.ParaPlotList.List[0] = 101;
    // The down search covers rows 0 to MaxDownIndex, so 10 dbar stops at the deepest row, 2.
    EXPECT_EQ(cast.GetDownIndex(1.5L), 1);
    EXPECT_EQ(cast.GetDownIndex(10.0L), 2); // never beyond the deepest row
    // The up search works in the rows after MaxDownIndex; 1.5 dbar stops at the last row, 4.
    EXPECT_EQ(cast.GetUpIndex(2.5L), 1);
    EXPECT_EQ(cast.GetUpIndex(1.5L), 4);   // never beyond the last row
    env.genCfg.ParaPlotList.List[0] = 110; // only pressure, depth and time are served
    // For a temperature axis, both lookups return 0.
    EXPECT_EQ(cast.GetDownIndex(1.5L), 0);
    EXPECT_EQ(cast.GetUpIndex(1.5L), 0);
}

// Each case starts a new pass: SetSortInfo, PostLBIndexO back to -1 and emptied input buffers. The
// exact row counts show that every case starts from an empty table.
TEST_F(Binning, FirstBinFollowsTheFirstValueMethod) {
    struct Case {
        int alghMethod;
        std::uint8_t mean;
        std::vector<float> pressures;
        std::vector<int> flags;
        int errors;
    } cases[] = {
        {1, 1, {7}, {0}, 0},
        {1, 0, {7}, {0}, 0},
        {0, 1, {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 0}, 6},
        {0, 0, {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("VertAlghMethod " + std::to_string(c.alghMethod) + " mean " +
                     std::to_string(c.mean));
        acq.VertAlghMethod = Ext(c.alghMethod);
        acq.VertMean = c.mean;
        cast.SetSortInfo();
        cast.Acqui.PostLBIndexO = -1;
        tims->PostLinBuf->Clear();
        pres->PostLinBuf->Clear();
        temp->PostLinBuf->Clear();
        Frame(7.3f, 4);
        Frame(7.8f, 5); // closes the 7 dbar bin
        ExpectRows(pres, c.pressures, c.flags);
        // The 7 dbar window [6.5, 7.5) holds only 7.3 (T 4), so the first unflagged row has
        // temperature 4 in every case.
        EXPECT_EQ(temp->SortedBuffer->AtFV(c.errors).value, 4.0f);
        EXPECT_EQ(cast.Bin.SortingExtractionError, c.errors);
    }
}

// Down bins: 1 dbar holds 0.8, 1.1 and 1.4; 2 dbar holds 1.6 and 1.9. The turn at 1.3 closes 2
// dbar as the deepest row, and SortEnd closes the up-cast 1 dbar.
TEST_F(Binning, DeepestValueReplacesTheDeepestRowsCentreByItsMeanPressure) {
    struct Case {
        int method;
        std::vector<float> pressures;
    } cases[] = {{0, {1.0f, 2.0f, 1.0f}}, {1, {1.0f, 1.75f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("VertLastValueMethod " + std::to_string(c.method));
        acq.VertLastValueMethod = Ext(c.method);
        cast.SetSortInfo();
        cast.Acqui.PostLBIndexO = -1;
        tims->PostLinBuf->Clear();
        pres->PostLinBuf->Clear();
        temp->PostLinBuf->Clear();
        Frame(0.8f, 1);
        Frame(1.1f, 1);
        Frame(1.4f, 1);
        Frame(1.6f, 2);
        Frame(1.9f, 2);              // 2 dbar bin: mean pressure 1.75
        Frame(1.3f, 3, DirectionUp); // closes 2 dbar upwards, starts 1 dbar
        cast.SortEnd();
        ExpectRows(pres, c.pressures, {0, 0, 0});
        EXPECT_EQ(cast.Bin.SortInfo.MaxDownIndex, 1);
    }
}

// Both samples of the 3 dbar bin have a flagged temperature. Pressure and time still get their
// row, and temperature repeats 20 with flag 1, adding one error.
TEST_F(Binning, RowWithoutAValidSampleOfOneParameterCopiesThePreviousRowFlagged) {
    cast.SetSortInfo();
    Frame(1.0f, 10);
    Frame(2.0f, 20);
    Put({clock++, 0}, {3.0f, 0}, {99, 1}, DirectionDown); // temperature flagged
    Put({clock++, 0}, {3.2f, 0}, {98, 1}, DirectionDown);
    cast.SortEnd();
    ExpectRows(pres, {1, 2, 3}, {0, 0, 0});
    ExpectRows(temp, {10, 20, 20}, {0, 0, 1});
    EXPECT_EQ(tims->SortedBuffer->Count(), 3);
    EXPECT_EQ(cast.Bin.SortingExtractionError, 1);
}

// StartTimeExtr is compared with the time counter, so counters 0 to 2 are skipped even though
// their pressures lie in the first bin.
TEST_F(Binning, SamplesBeforeTheExtractionStartTimeAreNotBinned) {
    header.StartTimeExtr = 3;
    cast.SetSortInfo();
    Frame(0.8f, 100); // counter 0
    Frame(0.9f, 100);
    Frame(1.0f, 100);
    Frame(1.1f, 10); // counter 3: the first one binned
    Frame(1.6f, 20);
    ExpectRows(temp, {10}, {0});
    ExpectRows(tims, {3}, {0});
}

// The flagged 1.3 dbar sample is left out of the mean, so the bin holds 0.8 and 1.2 (T 11).
// SortEnd still writes it, though the last frame was not valid.
TEST_F(Binning, EndOfCastClosesTheLastBinEvenAfterAFlaggedLastFrame) {
    cast.SetSortInfo();
    Frame(0.8f, 10);
    Frame(1.2f, 12);
    Put({clock++, 0}, {1.3f, 1}, {50, 0}, DirectionDown);
    cast.SortEnd();
    ExpectRows(pres, {1}, {0});
    ExpectRows(temp, {11}, {0});
}

// The time series' rows are filled by hand: rows 0 to 2 form the down part and rows 3 and 4 the up
// part.
TEST_F(Binning, TimeAxisLooksUpTheRowsTheDisplayDirectionShows) {
    TParameter* time = cast.FindPara(400);
    ASSERT_NE(time, nullptr);
    for (float t : {10.f, 20.f, 30.f, 40.f, 50.f})
        time->SortedBuffer->AddFV({t, 0});
    cast.Bin.SortInfo.MaxDownIndex = 2;
    cast.Bin.SortInfo.MaxIndex = 4;
    env.genCfg.ParaPlotList.count = 1;
    env.genCfg.ParaPlotList.List[0] = 400;
    struct Case {
        TDisplayDirection direction;
        int down;
    } cases[] = {{Direction_Down, 2}, {Direction_Both, 3}};
    for (const Case& c : cases) {
        env.genCfg.Direction = c.direction;
        EXPECT_EQ(cast.GetDownIndex(35.0L), c.down) << int(c.direction);
        EXPECT_EQ(cast.GetUpIndex(45.0L), 4) << int(c.direction); // time only grows
        EXPECT_EQ(cast.GetUpIndex(5.0L), 1) << int(c.direction);
    }
}

// ---- Interpolation by pressure -----------------------------------------------------------------

TEST_F(Binning, InterpolateHandlesRisingFallingAndSinglePoints) {
    struct Case {
        long double x, x1, x2, y1, y2;
        float expected;
    } cases[] = {
        {5, 4, 6, 10, 20, 15}, {5, 6, 4, 10, 20, 10}, {5, 4, 4, 10, 20, 10}, {3, 4, 6, 10, 20, 5}};
    for (const Case& c : cases) {
        const TFlaggedValue v = TParamCollection::Interpolate(c.x, c.x1, c.x2, c.y1, c.y2);
        EXPECT_FLOAT_EQ(v.value, c.expected);
        EXPECT_EQ(v.flag, 0);
    }
}

TEST_F(Binning, InterpolationDownCastUsesTheSamplesEitherSideOfTheCentre) {
    // VertMean 0 selects interpolation at the bin centre instead of the window mean.
    acq.VertMean = 0;
    cast.SetSortInfo();
    Frame(0.7f, 10);
    Frame(0.9f, 12); // last below 1 dbar
    Frame(1.1f, 14); // first above
    Frame(1.3f, 16);
    // 1 dbar lies between 0.9 (T 12) and 1.1 (T 14), halfway, so the row is 13. The row is written
    // once 1.6 passes the window.
    Frame(1.6f, 20); // closes 1 dbar at 13
    Frame(1.8f, 22);
    Frame(2.2f, 26);
    Frame(2.4f, 28);
    cast.SortEnd(); // 2 dbar between 1.8 and 2.2: 24
    ExpectRows(pres, {1, 2}, {0, 0});
    ExpectRows(temp, {13, 24}, {0, 0});
    // In interpolation mode, the deepest pressure is the bin centre, 2.0, not a mean of samples.
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 2.0, 1e-6);
}

TEST_F(Binning, InterpolationUpCastPairsTheLastSampleAboveWithTheFirstBelow) {
    acq.VertMean = 0;
    cast.SetSortInfo();
    Frame(1.2f, 5);
    // With only 1.2 on the deep side of 1 dbar, its value, 5, is taken. The row for 2 dbar gets 0
    // and flag 1, and counts as the single error.
    Frame(3.0f, 6); // closes 1 dbar from one side (5); skips 2 dbar (no row before it to copy)
    Frame(2.8f, 7, DirectionUp);
    // 3 dbar is reached by 3.0 (T 6), so the deepest row is 6 from the pair 2.8 and 3.0.
    Frame(2.4f, 8, DirectionUp); // closes 3 dbar between 2.8 and 3.0: 6
    Frame(2.2f, 9, DirectionUp);
    Frame(1.9f, 10, DirectionUp);
    Frame(1.6f, 11, DirectionUp);
    // The pair is 1.9 (T 10) and 2.2 (T 9), so 10 + (0.1 / 0.3) × (9 - 10) = 9.667.
    cast.SortEnd(); // 2 dbar between 1.9 (first below) and 2.2 (last above): 9.667
    ExpectRows(pres, {1, 2, 3, 2}, {0, 1, 0, 0});
    ExpectRows(temp, {5, 0, 6, 9.6666667f}, {0, 1, 0, 0});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 1);
    EXPECT_EQ(cast.Bin.SortInfo.MaxDownIndex, 2);
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 3.0, 1e-6);
}

// ---- Depth -------------------------------------------------------------------------------------

TEST_F(Binning, DepthBinsAreInMetresWhileTheDeepestPressureStaysInDecibars) {
    // Flag 0 selects the fresh-water factor, so each pressure is doubled into metres, and bins and
    // windows are in metres.
    env.genCfg.salt_freshWaterFlag = 0;
    env.genCfg.FreshWaterConversion = Ext(2.0); // depth = 2 x pressure
    acq.VertUnit = vu_meter;
    acq.VertLastValueMethod = Ext(1);
    struct Case {
        std::uint8_t mean;
        float row0Temp;
        double deepest; // dbar, before the end
    } cases[] = {{1, 13, 0.45}, {0, 14, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mean " + std::to_string(c.mean));
        acq.VertMean = c.mean;
        cast.SetSortInfo();
        cast.Acqui.PostLBIndexO = -1;
        tims->PostLinBuf->Clear();
        pres->PostLinBuf->Clear();
        temp->PostLinBuf->Clear();
        Frame(0.3f, 10); // 0.6 m
        Frame(0.6f, 16); // 1.2 m
        Frame(0.8f, 20); // 1.6 m closes the 1 m bin
        ExpectRows(pres, {1}, {0});
        ExpectRows(temp, {c.row0Temp}, {0});
        EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), c.deepest, 1e-6);
        // c_SortPres keeps the pressure of the latest sample, 0.8 dbar, not its depth.
        EXPECT_NEAR(static_cast<double>(cast.Bin.c_SortPres), 0.8, 1e-6);
        cast.SortEnd(); // 2 m bin; "Deepest value": depth of 0.8 dbar
        // The pressure series' rows hold the depth axis. VertLastValueMethod 1 turns the 2 m row
        // into the 1.6 m depth of its only sample.
        ExpectRows(pres, {1, 1.6f}, {0, 0});
    }
}

TEST_F(Binning, SampleWithoutAValidDepthIsNotBinned) {
    env.genCfg.salt_freshWaterFlag = 1;
    // With the salt-water flag set, depth needs a latitude; an out-of-range latitude leaves every
    // sample without a depth, so no row is ever opened.
    header.latitude[0] = Ext(100); // no latitude gives a depth
    acq.VertUnit = vu_meter;
    cast.SetSortInfo();
    Frame(0.8f, 1);
    Frame(5.0f, 2);
    cast.SortEnd();
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, -1);
    EXPECT_EQ(pres->SortedBuffer->Count(), 0);
}

// ---- Time --------------------------------------------------------------------------------------

TEST_F(Binning, TimeAveragingMovesForwardAndFlagsTheBinsOfAGap) {
    // The time windows are [5, 15) s, [15, 25) s and so on, following TimeFirst, TimeStep and
    // TimeMeanItv from SetUp.
    acq.AcquiMode = AM_Time;
    cast.SetSortInfo();
    Timed(6, 1);
    Timed(9, 2);
    Timed(14, 3);
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, -1);
    // 6, 9 and 14 s give (1 + 2 + 3) / 3 = 2 for the 10 s row; 15 s falls in [15, 25) s.
    Timed(15, 4); // closes 10 s, starts 20 s
    ExpectRows(tims, {10}, {0});
    ExpectRows(temp, {2}, {0});
    cast.Acqui.S_direction = DirectionUp;      // time has no up-cast
    // Time bins ignore the up direction. 47 s closes 20 s (T 4), and no sample lies in the 30 s or
    // 40 s windows, so both repeat 4 flagged.
    Put({47, 0}, {1, 0}, {5, 0}, DirectionUp); // closes 20 s; 30 s and 40 s are skipped
    ExpectRows(tims, {10, 20, 30, 40}, {0, 0, 1, 1});
    ExpectRows(temp, {2, 4, 4, 4}, {0, 0, 1, 1});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 2);
    // The counter value 47 is held as 47 s expressed in days.
    EXPECT_NEAR(static_cast<double>(cast.Bin.c_SortTime), 47 * Second, 1e-12);
    // Unlike pressure, time mode does not write the open bin at the end, so the count stays 4, and
    // ExtractNb is 4 - 1.
    cast.SortEnd(); // the 50 s bin holding 47 s is not written
    EXPECT_EQ(tims->SortedBuffer->Count(), 4);
    EXPECT_EQ(header.ExtractNb, 3);
}

TEST_F(Binning, TimeGapFromTheFirstBinCountsEverySkippedRow) {
    acq.AcquiMode = AM_Time;
    cast.SetSortInfo();
    Timed(6, 1);
    Timed(9, 2);
    Timed(14, 3);
    // The jump from the first bin flags 20, 30 and 40 s, three errors, each repeating the 10 s
    // row.
    Timed(47, 4);
    ExpectRows(tims, {10, 20, 30, 40}, {0, 1, 1, 1});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 3);
}

TEST_F(Binning, TimeInterpolationTakesTheValueAtTheBinCentre) {
    acq.AcquiMode = AM_Time;
    acq.TimeMean = 0;
    cast.SetSortInfo();
    Timed(8, 1, 2.0f);
    Timed(12, 3, 4.0f);
    // 10 s lies halfway between 8 s and 12 s, so temperature is (1 + 3) / 2 = 2 and pressure (2 +
    // 4) / 2 = 3. The deepest pressure follows the interpolated 3.
    Timed(16, 5, 6.0f); // closes 10 s between 8 s and 12 s
    ExpectRows(tims, {10}, {0});
    ExpectRows(temp, {2}, {0});
    ExpectRows(pres, {3}, {0});
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 3.0, 1e-6);
}

// ---- Scan ("Step") mode ------------------------------------------------------------------------

TEST_F(Binning, StepModeFromAStoredCastAveragesTheFramesEndingEachStep) {
    // Scan mode: steps of 10 frames from frame 1, a row from the last three frames of each step,
    // and at most two rows.
    acq.AcquiMode = AM_All;
    acq.AllStart = 1;
    acq.AllStep = 10;
    acq.AllMeanNb = 3;
    acq.AllMax = 2;
    cast.SetSortInfo();
    for (int frame = 1; frame <= 30; ++frame) {
        // Frame 18's temperature is flagged: it still enters the mean and marks its row.
        const std::uint8_t flag = frame == 18 ? 1 : 0;
        // Frame numbers serve as time counter and temperature, so each row's mean is easy to
        // check: frames 8, 9 and 10 average 9.
        Put({static_cast<float>(frame), 0}, {frame * 0.1f, 0}, {static_cast<float>(frame), flag},
            DirectionDown);
    }
    // Only the temperature row holding frame 18 is flagged, and it counts as one error; the time
    // row of the same frames is not.
    ExpectRows(temp, {9, 19}, {0, 1}); // frames 8..10 and 18..20; no third row
    ExpectRows(tims, {9, 19}, {0, 0});
    EXPECT_EQ(cast.Bin.SortingExtractionError, 1);
    EXPECT_EQ(cast.Bin.SortInfo.MaxDownIndex, 1);
    EXPECT_NEAR(cast.Bin.SortInfo.MaxDownPres.ToDouble(), 2.0, 1e-6);
    cast.SortEnd();
    // SortEnd adds no row in scan mode once AllMax is reached.
    EXPECT_EQ(temp->SortedBuffer->Count(), 2);
}

TEST_F(Binning, StepModeOnLineMakesARowOfEveryRecordedFrame) {
    acq.AcquiMode = AM_All;
    acq.AllMax = 1;
    cast.SetSortInfo();
    // On line, each frame is binned as it arrives: AllMax 1 and the raw index do not limit the
    // rows.
    cast.Acqui.ProbeOnLine = true;
    cast.Acqui.RawIndex = 40; // frames shown while waiting for the start
    Frame(1.0f, 5);
    Frame(1.5f, 6);
    Frame(2.0f, 7);
    ExpectRows(temp, {5, 6, 7}, {0, 0, 0});
    ExpectRows(pres, {1.0f, 1.5f, 2.0f}, {0, 0, 0});
}

// ---- Set-up and failures -----------------------------------------------------------------------

TEST_F(Binning, SetSortInfoTakesTheConfigurationAndOpensTheFirstWindow) {
    acq.VertStep = Ext(2);
    acq.VertFirst = Ext(3);
    acq.VertMeanItv = Ext(1);
    acq.AllStep = 7;
    acq.AllMeanNb = 4;
    // 22:00 on day 10 and 02:00 on day 11. Only the time of day is kept and placed on the clock's
    // current date; an end before the start moves to the next day.
    acq.TimeStart = 10.0 + 22.0 / 24; // 22:00
    acq.TimeEnd = 11.0 + 2.0 / 24;    // 02:00, the next morning
    header.RawMode = rm_timed;
    header.ScanRate = Ext(4);
    // A stale MaxIndex shows that SetSortInfo resets the table to empty (-1).
    cast.Bin.SortInfo.MaxIndex = 12;
    cast.SetSortInfo();
    const TSortInfo& s = cast.Bin.SortInfo;
    EXPECT_EQ(s.SortType, AM_Pressure);
    EXPECT_EQ(s.SAllStep, 7);
    EXPECT_EQ(s.SAllMeanNb, 4);
    EXPECT_EQ(s.MaxIndex, -1);
    EXPECT_DOUBLE_EQ(s.SPresDelta.ToDouble(), 2.0);
    // The first window is centred on VertFirst 3 and spans half of VertMeanItv 1 on each side:
    // [2.5, 3.5].
    EXPECT_EQ(cast.Bin.I_Center, 3.0L);
    EXPECT_EQ(cast.Bin.I_Low, 2.5L);
    EXPECT_EQ(cast.Bin.I_High, 3.5L);
    const TDateTime today = DateOf(env.clock.Now());
    EXPECT_NEAR(s.STrigStart, today + 22.0 / 24, 1e-9);
    EXPECT_NEAR(s.STrigEnd, today + 1 + 2.0 / 24, 1e-9);
    // The inverse of the header's scan rate: 1 / 4 = 0.25.
    EXPECT_EQ(cast.Acqui.C_InvScanRate, 0.25L);
    // With a manual start, the status goes to rt_starting; the automatic time start below waits
    // (rt_wait).
    EXPECT_EQ(cast.Acqui.S_RTStatus, rt_starting);

    acq.AcquiMode = AM_Time;
    acq.TimeMean = 0;
    cast.Acqui.ProbeOnLine = true;
    acq.AutoStart = SM_TimeStart;
    cast.SetSortInfo();
    EXPECT_EQ(cast.Bin.I_Center, static_cast<long double>(10 * Second));
    // Time interpolation centres on TimeFirst (10 s), with the high edge half the 10 s window
    // above it: 15 s.
    EXPECT_NEAR(static_cast<double>(cast.Bin.I_High), 15 * Second, 1e-15);
    EXPECT_EQ(cast.Acqui.S_RTStatus, rt_wait);
    // On line with SM_TimeStart, the cast time in the header is set to TimeStart.
    EXPECT_EQ(header.CastTime[0], acq.TimeStart);
    EXPECT_TRUE(env.LogMessages().empty());
}

TEST_F(Binning, ANewPassDropsTheSeriesDerivedFromTheOldRows) {
    TParameter* depth = cast.FindPara(403);
    ASSERT_NE(depth, nullptr);
    // A row left in the depth series (403) must be gone after a new SetSortInfo, since it was
    // derived from the old table.
    depth->SortedBuffer->AddFV({5, 0});
    cast.SetSortInfo();
    EXPECT_EQ(depth->SortedBuffer->Count(), 0);
}

TEST_F(Binning, StepOfZeroIsReportedOnceAndBinsNothing) {
    // A zero step is refused in SetSortInfo. The tests check that it logs exactly once, shows one
    // operator message, and that no later frame or SortEnd opens a row.
    acq.VertStep = Ext(0);
    cast.SetSortInfo();
    ASSERT_EQ(env.LogMessages().size(), 1u);
    // The log text is compared exactly, including the missing space after the method name.
    EXPECT_EQ(env.LogMessages()[0],
              "Error in TParamCollection.SetSortInfothe vertical bin step must be at least 0.001 "
              "(it is 0): no cast would have a row");
    EXPECT_EQ(env.op.Events(),
              std::vector<std::string>{"Message Error [Error]: Data extraction setup"});
    Frame(0.8f, 1);
    Frame(5.0f, 2);
    cast.SortEnd();
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, -1);
    EXPECT_EQ(env.LogMessages().size(), 1u);
}

TEST_F(Binning, EachOperationReportsItsFailureWithItsOwnTexts) {
    cast.SetSortInfo();
    tims->PostLinBuf->AddFV({1, 0});
    pres->PostLinBuf->AddFV({1, 0});
    temp->PostLinBuf->AddFV({1, 0});
    // PostLBIndexO 0 points at the single frame appended just before.
    cast.Acqui.PostLBIndexO = 0;
    // Removing the temperature's binned series makes each binning entry point fail on the same
    // input, so each can be checked for its own log prefix and message box.
    temp->SortedBuffer.reset();    // an input without its binned series cannot be binned
    cast.Acqui.ProbeOnLine = true; // so that the scan mode takes the frame whatever its number
    struct Case {
        void (TParamCollection::*member)();
        std::string prefix, box;
    } cases[] = {
        {&TParamCollection::SortPressureAverage, "Error in TParamCollection.SortPressureAverage",
         "Pressure extraction "},
        {&TParamCollection::SortPressureAverageEnd,
         "Error in TParamCollection.SortPressureAverageEnd", "Pressure extraction"},
        {&TParamCollection::SortPressureInterpolate,
         "Error in TParamCollection.SortPressureInterpolate", "Pressure extraction"},
        {&TParamCollection::SortPressureInterpolateEnd,
         "Error in TParamCollection.SortPressureInterpolateEnd", "Pressure extraction"},
        {&TParamCollection::SortDepthAverage, "Error in TParamCollection.SortDepthAverage",
         "Depth extraction "},
        {&TParamCollection::SortDepthAverageEnd, "Error in TParamCollection.SortDepthAverageEnd",
         "Depth extraction"},
        {&TParamCollection::SortDepthInterpolate, "Error in TParamCollection.SortDepthInterpolate",
         "Depth extraction"},
        {&TParamCollection::SortDepthInterpolateEnd,
         "Error in TParamCollection.SortDepthInterpolateEnd", "Depth extraction"},
        {&TParamCollection::SortTimeAverage, "Error in TParamCollection.SortTimeAverage",
         "Average"},
        {&TParamCollection::SortTimeInterpolate, "Error in TParamCollection.SortTimeInterpolate",
         "Time extraction"},
        {&TParamCollection::SortAll, "Error in TParamCollection.SortAll", "Data extraction"},
    };
    for (const Case& c : cases) {
        env.op.Clear();
        const std::size_t before = env.LogMessages().size();
        // Calls the member on cast through the pointer-to-member in the table.
        std::invoke(c.member, cast);
        const std::vector<std::string> log = env.LogMessages();
        ASSERT_EQ(log.size(), before + 1) << c.prefix;
        EXPECT_EQ(log.back(), c.prefix + "no binned series for " + temp->GetParaStr());
        EXPECT_EQ(env.op.Events(), std::vector<std::string>{"Message Error [Error]: " + c.box});
    }
}

} // namespace
} // namespace marevo

// ---- The real cast -----------------------------------------------------------------------------

namespace marevo {
namespace {

// What one replay of the recorded cast leaves behind: the binned pressure and temperature rows,
// the post-processed samples they came from, the deepest row's index and the error count.
struct TRealBinned {
    std::vector<TFlaggedValue> pres, temp;
    std::vector<TFlaggedValue> postPres, postTemp;
    std::int32_t maxDownIndex = -1;
    std::int32_t errors = 0;
};

// Builds a cast from the recorded channels, bins it by pressure at 1 dbar from the first sample's
// bin (VertAlghMethod 1), and replays the recorded file through the pipeline. It then copies the
// rows and post-processed samples out before env is destroyed.
TRealBinned ReplayRealCast(std::uint8_t vertMean) {
    test::TAppEnv env;
    TCastInfo header;
    TBottlesCollection bottles;
    TParamCollection& cast = env.cast;
    test::BuildDF6Cast(cast, test::TRealCast::Channels());
    TAcquiCfg& acq = env.config.AcquiCfg;
    acq.AcquiMode = AM_Pressure;
    acq.VertUnit = vu_dbar;
    acq.VertStep = Ext(1);
    acq.VertFirst = Ext(1);
    acq.VertMean = vertMean;
    acq.VertMeanItv = Ext(1);
    acq.VertAlghMethod = Ext(1);
    acq.VertLastValueMethod = Ext(0);
    acq.AutoStart = SM_Manual;
    // Data-validation settings used by the replay's processing before binning.
    env.config.DataValidation.datasetCount = 10;
    env.config.DataValidation.maxPresInterval = 0.75f;
    EXPECT_TRUE(cast.InitRoundBuffer());
    EXPECT_TRUE(cast.InitLinearBuffer());
    cast.Loaded.CastHeader = &header;
    cast.Loaded.Bottles = &bottles;
    test::ReplayRealCast(cast, env.dir / "real.raw");
    TRealBinned out;
    const TParameter* p = cast.FindPara(101);
    const TParameter* t = cast.FindPara(110);
    // Both series are read up to the pressure series' row count; every input series is binned to
    // the same number of rows.
    for (int i = 0; i < p->SortedBuffer->Count(); ++i) {
        out.pres.push_back(p->SortedBuffer->AtFV(i));
        out.temp.push_back(t->SortedBuffer->AtFV(i));
    }
    for (int k = 0; k < p->PostLinBuf->Count(); ++k) {
        out.postPres.push_back(p->PostLinBuf->AtFV(k));
        out.postTemp.push_back(t->PostLinBuf->AtFV(k));
    }
    out.maxDownIndex = cast.Bin.SortInfo.MaxDownIndex;
    out.errors = cast.Bin.SortingExtractionError;
    // The header's error count and ExtractNb must agree with the binning state: ExtractNb is one
    // less than the row count.
    EXPECT_EQ(header.SortingExtractionError, out.errors);
    EXPECT_EQ(header.ExtractNb + 1, static_cast<int>(out.pres.size()));
    // (The replay's data source logs its own complaints; binning must add none.)
    for (const std::string& line : env.LogMessages())
        EXPECT_NE(line.rfind("Error in TParamCollection.Sort", 0), 0u) << line;
    return out;
}

// The real cast binned by averaging (vertMean 1) or interpolation (0), replayed once per run.
const TRealBinned& BinRealCast(std::uint8_t vertMean) {
    // Function-local statics: the first call replays both casts, once per test run, and later
    // calls return the stored results.
    static const TRealBinned averaged = ReplayRealCast(1);
    static const TRealBinned interpolated = ReplayRealCast(0);
    return vertMean ? averaged : interpolated;
}

// The cast's temperature samples that lie in the window [c - 0.5, c + 0.5) of bin centre c,
// among post-processed samples from .. to.
struct TRange {
    // lo and hi start at opposite extremes, so the first sample sets both.
    float lo = 1e30f, hi = -1e30f;
    int n = 0;
    double sum = 0, sum2 = 0;
    double Sd() const {
        // Sample standard deviation from the running sums, clamped at 0 against rounding and 0
        // below two samples: values 1 and 3 give sum 4, sum2 10, (10 - 16 / 2) / 1 = 2, so sqrt(2)
        // ≈ 1.414.
        return n > 1 ? std::sqrt(std::max(0.0, (sum2 - sum * sum / n) / (n - 1))) : 0;
    }
};
TRange SamplesInBin(const TRealBinned& t, float c, std::size_t from, std::size_t to) {
    TRange r;
    // from and to are inclusive, and to is bounded by the sample count, so passing the size as to
    // reads through the end.
    for (std::size_t k = from; k <= to && k < t.postPres.size(); ++k) {
        const TFlaggedValue p = t.postPres[k], v = t.postTemp[k];
        // Samples with an invalid pressure or temperature are skipped, and the window is half-open
        // like the binning's: for centre 5, 4.5 is in and 5.5 is out.
        if (!p.Valid() || !v.Valid() || p.value < c - 0.5f || p.value >= c + 0.5f)
            continue;
        r.lo = std::min(r.lo, v.value);
        r.hi = std::max(r.hi, v.value);
        ++r.n;
        r.sum += v.value;
        r.sum2 += static_cast<double>(v.value) * v.value;
    }
    return r;
}

// The samples of row i's bin: for a down row among the samples before the deepest one, for an
// up row among those after it, for the deepest row among all.
TRange BinOfRow(const TRealBinned& t, std::size_t i) {
    // The deepest post-processed sample is the one with the highest valid pressure; the search
    // starts from sample 0.
    std::size_t deepest = 0;
    for (std::size_t k = 0; k < t.postPres.size(); ++k)
        if (t.postPres[k].Valid() && t.postPres[k].value > t.postPres[deepest].value)
            deepest = k;
    const std::size_t d = static_cast<std::size_t>(t.maxDownIndex);
    // Rows up to the deepest row search from the start, and rows after it from the deepest sample.
    // Rows from the deepest on search to the end, and earlier rows up to the deepest sample, so
    // the deepest row covers every sample.
    const std::size_t from = i <= d ? 0 : deepest;
    const std::size_t to = i >= d ? t.postPres.size() : deepest;
    return SamplesInBin(t, t.pres[i].value, from, to);
}

TEST(BinningRealCast, AveragedAtOneDecibarTheTableGoesDownAndBackUpOnTheBinCentres) {
    const TRealBinned& avg = BinRealCast(1);
    const std::size_t rows = avg.pres.size();
    const int d = avg.maxDownIndex;
    ASSERT_GT(d, 0);
    ASSERT_GT(rows, static_cast<std::size_t>(d) + 1);
    // Any empty bin would add a flagged row and count an error.
    EXPECT_EQ(avg.errors, 0) << "no bin of a 24 Hz cast is empty at 1 dbar";

    // Down from the first level to the deepest, one row per dbar, then back up.
    std::size_t firstValid = 0;
    while (!avg.postPres[firstValid].Valid())
        ++firstValid;
    // The first row is the first valid sample's pressure rounded to the nearest dbar (floor of x +
    // 0.5: 3.4 gives 3, 3.6 gives 4), as VertAlghMethod 1 starts there.
    EXPECT_EQ(avg.pres[0].value, std::floor(avg.postPres[firstValid].value + 0.5f));
    EXPECT_EQ(avg.pres[d].value, std::floor(static_cast<float>(test::RealCast().deepest) + 0.5f));
    // Rows rise by 1 dbar from row 0 to the deepest row d, then fall by 1 dbar per row, unflagged
    // and with a valid temperature.
    for (std::size_t i = 0; i < rows; ++i) {
        const float expected = i <= static_cast<std::size_t>(d)
                                   ? avg.pres[0].value + static_cast<float>(i)
                                   : avg.pres[d].value - static_cast<float>(i - d);
        ASSERT_EQ(avg.pres[i].value, expected) << "row " << i;
        ASSERT_EQ(avg.pres[i].flag, 0) << "row " << i;
        ASSERT_TRUE(avg.temp[i].Valid()) << "row " << i;
    }

    for (std::size_t i = 0; i < rows; ++i) {
        const TRange r = BinOfRow(avg, i);
        ASSERT_GT(r.n, 0) << "row " << i;
        // An averaged value lies between the smallest and largest sample of its bin; 1e-4 allows
        // for float rounding.
        ASSERT_GE(avg.temp[i].value, r.lo - 1e-4f) << "row " << i;
        ASSERT_LE(avg.temp[i].value, r.hi + 1e-4f) << "row " << i;
    }
}

TEST(BinningRealCast, InterpolationAgreesWithAveragingWithinTheSensorNoise) {
    const TRealBinned& avg = BinRealCast(1);
    const TRealBinned& itp = BinRealCast(0);
    // Both methods must produce the same rows and the same deepest row; only the temperatures are
    // compared.
    ASSERT_EQ(itp.pres.size(), avg.pres.size());
    EXPECT_EQ(itp.maxDownIndex, avg.maxDownIndex);
    // Both values of a row lie among the samples of its bin, so they differ by no more than the
    // bin's spread; and typically by no more than the scatter of the samples in a bin (the
    // sensor's noise, with the small gradient across 1 dbar).
    std::vector<double> diffs, scatter;
    for (std::size_t i = 0; i < avg.pres.size(); ++i) {
        ASSERT_EQ(itp.pres[i].value, avg.pres[i].value) << "row " << i;
        ASSERT_TRUE(itp.temp[i].Valid()) << "row " << i;
        const TRange r = BinOfRow(avg, i);
        const double diff = std::abs(itp.temp[i].value - avg.temp[i].value);
        // Both temperatures lie inside the bin's [lo, hi], so their difference cannot exceed hi -
        // lo.
        ASSERT_LE(diff, r.hi - r.lo + 1e-4) << "row " << i;
        diffs.push_back(diff);
        scatter.push_back(r.Sd());
    }
    // Takes the vector by value, so sorting leaves diffs and scatter untouched; for an even count,
    // it returns the upper of the two middle values.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    EXPECT_LE(median(diffs), median(scatter));
    // An absolute bound in degrees Celsius on the typical difference.
    EXPECT_LT(median(diffs), 0.005) << "degC";
}

} // namespace
} // namespace marevo
