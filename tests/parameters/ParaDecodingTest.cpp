/*
 * Tests how a TParameter turns bytes of a probe frame into a flagged value and then calibrates it.
 * Each test builds a fresh TAppEnv, adds parameters to its cast collection through FrameParameter,
 * and calls ParaDecode or ParaCalibrate with the collection's DecodeContext. It then checks
 * Decoded or Calibrated and the log. Header parameters, selected by the HDF conversions, write the
 * frame head into the collection's HeaderState, the time-base parameter and the bottle alarm
 * instead of into a value of their own. The calibration tests cover the formula types, the
 * per-number physical limits, ln(0) and the parameters whose values come from the pipeline.
 */
#include "parameters/Parameter.h"

#include "processing/ParamCollection.h"
#include "support/AppEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace marevo {
namespace {

using test::TAppEnv;
using TBytes = std::vector<std::uint8_t>;

// A frame parameter of the cast collection decoding conv at offset ptr.
TParameter* FrameParameter(TAppEnv& env, int number, TParaConv conv, int ptr = 0) {
    // The collection takes the unique_ptr, so the returned pointer stays valid as long as env
    // does.
    TParameter* p = env.cast.Add(std::make_unique<TParameter>());
    // The number given here is the only input that varies in the limits test, and it alone decides
    // the physical limits ParaCalibrate applies there.
    p->SetDefPara(number);
    p->paraRaw.ConvType = conv;
    // Count() - 1 is the index the parameter was just given; ptr is where its field starts in the
    // frame.
    p->SetParaFrame(env.cast.Count() - 1, ptr);
    return p;
}

TEST(ParaDecode, FieldConversions) {
    struct Case {
        const char* what;
        TParaConv conv;
        TBytes frame;
        int ptr;
        TFlaggedValue expected;
    };
    const float threeAndHalf = 3.5f;
    // The float's own bytes are copied at offset 1, and the case reads them with ptr 1, so the
    // decoded value must match 3.5 bit for bit at a non-zero offset.
    TBytes single(5, 0);
    std::memcpy(single.data() + 1, &threeAndHalf, 4);
    // Worked values: word 0x34,0x12 is 0x1234 = 4660. Byte3 0xFFFFFF is -1, read in tenths as
    // -0.1. 0x10,0x27,0x00 is 10000, giving 1000.0, and the fourth byte is never read. 0x800000 is
    // -8388608, giving -838860.8.
    const Case cases[] = {
        {"byte", ParaConvByte, {0x00, 0xC8}, 1, {200.0f, 0}},
        {"word, little-endian", ParaConvWord, {0x34, 0x12}, 0, {4660.0f, 0}},
        {"single, bit for bit", ParaConvSingle, single, 1, {3.5f, 0}},
        {"24 bits, sign bit set", ParaConvByte3, {0xFF, 0xFF, 0xFF}, 0, {-0.1f, 0}},
        {"24 bits, the byte after ignored",
         ParaConvByte3,
         {0x10, 0x27, 0x00, 0x7F},
         0,
         {1000.0f, 0}},
        {"24 bits, most negative", ParaConvByte3, {0x00, 0x00, 0x80}, 0, {-838860.8f, 0}},
        {"declared but not decoded", ParaConvSB3, {0x01, 0x02, 0x03}, 0, {0.0f, 0}},
        {"none", ParaConvNone, {0x01}, 0, {0.0f, 0}},
    };
    // Each case gets its own env, so the log and the collection start empty.
    for (const Case& c : cases) {
        TAppEnv env;
        TParameter* p = FrameParameter(env, 110, c.conv, c.ptr);
        // Every conversion returns true, even those that produce 0.0.
        EXPECT_TRUE(p->ParaDecode(c.frame, env.cast.DecodeContext())) << c.what;
        EXPECT_EQ(p->Decoded.flag, c.expected.flag) << c.what;
        EXPECT_FLOAT_EQ(p->Decoded.value, c.expected.value) << c.what;
        EXPECT_TRUE(env.LogMessages().empty()) << c.what;
    }
}

// A field that does not lie inside the frame reads nothing beyond it.
TEST(ParaDecode, FieldOutsideTheFrameIsFlaggedAndLogged) {
    struct Case {
        TParaConv conv;
        int ptr;
        std::string message;
    };
    // Each field ends past the 6-byte frame or starts before it. A 4-byte field at 3 needs bytes 3
    // to 6. Offset -1 lies before byte 0. Offset 6 is the first byte after the end.
    const Case cases[] = {
        {ParaConvSingle, 3, "field of 4 bytes at offset 3 outside the frame of 6 bytes"},
        {ParaConvWord, -1, "field of 2 bytes at offset -1 outside the frame of 6 bytes"},
        {ParaConvByte, 6, "field of 1 bytes at offset 6 outside the frame of 6 bytes"},
    };
    for (const Case& c : cases) {
        TAppEnv env;
        TParameter* p = FrameParameter(env, 110, c.conv, c.ptr);
        // ParaDecode still returns true: a bad field flags only this value and does not stop the
        // frame.
        EXPECT_TRUE(p->ParaDecode(TBytes(6, 0x11), env.cast.DecodeContext()));
        EXPECT_EQ(p->Decoded, InvalidFV);
        // The fixed text and the detail are joined with no separator.
        EXPECT_EQ(
            env.LogMessages(),
            std::vector<std::string>{
                "Error in ParaRaw.ParaDecode: result set to 0.0 and value is flagged" + c.message});
    }
}

// DF5 header: b0 bit 7 unit (0.01 s), bits 0-6 counter; b1..4 time counter; b5 bottle byte.
TBytes Df5(std::uint8_t b0, std::uint32_t counter, std::uint8_t bottle = 0) {
    // The counter is stored low byte first; for example 123456 = 0x0001E240 becomes 0x40, 0xE2,
    // 0x01, 0x00.
    return {b0,
            std::uint8_t(counter),
            std::uint8_t(counter >> 8),
            std::uint8_t(counter >> 16),
            std::uint8_t(counter >> 24),
            bottle};
}

struct THeaderFixture {
    TAppEnv env;
    TParameter* time = nullptr;
    TParameter* head = nullptr;

    explicit THeaderFixture(int headNumber) {
        // Parameter 100 is registered below as Acqui.ParaTims, so header decoding writes the cast
        // time into its Current.
        time = FrameParameter(env, 100, ParaConvNone);
        head = FrameParameter(env, headNumber, ParaConvNone);
        // The header number picks the layout: 3 is DF4, 7 is DF7, any other number DF5.
        head->paraRaw.ConvType = headNumber == 3   ? ParaConvHDF4
                                 : headNumber == 7 ? ParaConvHDF7
                                                   : ParaConvHDF5;
        env.cast.Acqui.ParaTims = time;
    }
    void Decode(const TBytes& frame) {
        // An ASSERT inside this helper returns only from Decode, so the calling test carries on
        // after a failure.
        ASSERT_TRUE(head->ParaDecode(frame, env.cast.DecodeContext()));
        // A header parameter's own decoded value is zero on success.
        EXPECT_EQ(head->Decoded, ZeroFV);
    }
};

TEST(HeaderDecoding, Df5TimeUnitsOriginAndCounter) {
    THeaderFixture f(5);
    const THeaderDecodeState& h = f.env.cast.Acqui.HeaderState;
    // 0x85 has bit 7 set, so the unit is 0.01 s and the counter is 5. The time is 123456 × 0.01 =
    // 1234.56 s.
    f.Decode(Df5(0x85, 123456));
    EXPECT_FLOAT_EQ(h.AbsoluteTime, 1234.56f);
    EXPECT_FLOAT_EQ(h.RelativeTime, 1234.56f);
    EXPECT_EQ(f.time->Current, (TFlaggedValue{1234.56f, 0}));
    EXPECT_EQ(h.FrameCounter, 5);

    // Millisecond unit: before the cast the origin follows the probe clock.
    f.Decode(Df5(0x06, 10000));
    EXPECT_FLOAT_EQ(h.TimeOrigin, 10.0f);
    EXPECT_FLOAT_EQ(h.RelativeTime, 0.0f);
    EXPECT_EQ(h.PrevFrameCounter, 5);
    EXPECT_EQ(h.FrameCounter, 6);

    // Once the cast runs, the origin stays and the time counts from it.
    f.env.cast.Acqui.S_RTStatus = rt_run;
    // 12500 ms is 12.5 s, and 12.5 minus the kept origin of 10 leaves 2.5.
    f.Decode(Df5(0x07, 12500));
    EXPECT_FLOAT_EQ(h.TimeOrigin, 10.0f);
    EXPECT_FLOAT_EQ(h.AbsoluteTime, 12.5f);
    EXPECT_FLOAT_EQ(h.RelativeTime, 2.5f);
    EXPECT_EQ(f.time->Current, (TFlaggedValue{2.5f, 0}));

    // The time-base parameter's calibration returns that time.
    f.time->paraRaw.CalibType = ParaCalibQVLTime;
    // Decoded is zeroed, so a Calibrated value of 2.5 can only come from the header time.
    f.time->Decoded = ZeroFV;
    f.time->ParaCalibrate(f.env.cast.DecodeContext());
    EXPECT_EQ(f.time->Calibrated, (TFlaggedValue{2.5f, 0}));
}

TEST(HeaderDecoding, BottleNumberAndStatusByFormat) {
    struct Step {
        TBytes frame;
        int number;
        TBottleStatus status;
    };
    struct Case {
        const char* what;
        int head;
        std::vector<Step> steps;
    };
    // For DF4, the bottle number follows every frame, but the status changes only when two
    // successive frames carry the same byte. This is why the first 0x24 frame gives number 4 with
    // the status still btl_Closed.
    const Case cases[] = {
        {"DF4: status only once two frames agree",
         3,
         {{Df5(0x01, 0, 0x43), 3, btl_Ready},
          {Df5(0x02, 0, 0x43), 3, btl_Closed},
          {Df5(0x03, 0, 0x24), 4, btl_Closed},
          {Df5(0x04, 0, 0x24), 4, btl_CmdOK}}},
        {"DF5: every frame", 5, {{Df5(0x01, 0, 0x43), 3, btl_Closed}}},
        {"DF7: status in b0, number in b7",
         7,
         {{{0x7B, 0x22, 1, 0, 0, 0, 0, 12}, 12, btl_NoRosette}}},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps DF4's memory of the previous frame from reaching the next
        // case.
        THeaderFixture f(c.head);
        for (const Step& s : c.steps) {
            f.Decode(s.frame);
            EXPECT_EQ(f.env.cast.BtlAlarm.C_BtlNumber, s.number) << c.what;
            EXPECT_EQ(f.env.cast.BtlAlarm.C_BtlStatus, s.status) << c.what;
        }
    }
}

TEST(HeaderDecoding, Df7CounterAndFortyBitTime) {
    THeaderFixture f(7);
    // b0 0x83: unit 0.01 s, counter high bits 3; time counter 0x01_0000_0000 counts.
    f.Decode({0x83, 0x22, 0x00, 0x00, 0x00, 0x00, 0x01, 0});
    // The low bits of b0 (3) are the high part of the counter, and b1 is the low part: 3 × 256 +
    // 0x22 = 802.
    EXPECT_EQ(f.env.cast.Acqui.HeaderState.FrameCounter, 3 * 256 + 0x22);
    // Bytes 1 to 5 form a 40-bit counter. 0x01_0000_0000 is 4294967296 counts, and at 0.01 s that
    // is 42949672.96 s, beyond 32 bits.
    EXPECT_FLOAT_EQ(f.env.cast.Acqui.HeaderState.AbsoluteTime, float(4294967296.0L * 0.01L));
}

// A header that cannot be decoded stops the frame: the caller learns it and the log names the
// frame; nothing is written to the collection.
TEST(HeaderDecoding, TruncatedHeaderFailsWithTheFrameIndex) {
    THeaderFixture f(7);
    // RawIndex 42 must appear at the end of the log message.
    f.env.cast.Acqui.RawIndex = 42;
    // A preset bottle number proves that the failed header wrote nothing.
    f.env.cast.BtlAlarm.C_BtlNumber = 9;
    // The DF7 header needs 8 bytes, so a 7-byte frame fails.
    EXPECT_FALSE(f.head->ParaDecode(TBytes(7, 0xFF), f.env.cast.DecodeContext()));
    EXPECT_EQ(f.head->Decoded, InvalidFV);
    EXPECT_EQ(f.env.cast.BtlAlarm.C_BtlNumber, 9);
    EXPECT_EQ(f.env.LogMessages(),
              std::vector<std::string>{"Error in ParamRaw.ParaDecode(DecodeHead)field of 8 "
                                       "bytes at offset 0 outside the frame of 7 bytes42"});
}

TEST(ParaCalibrate, CalibrationTypes) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        TParaCalibType type;
        std::vector<long double> coefs;
        TFlaggedValue decoded;
        TFlaggedValue expected;
    };
    // Worked values: linear gives 1 + 2·3 = 7. Poly3 gives 1 + 2·2 + 3·4 = 17, with the fourth
    // coefficient unused. Poly5 gives 1 + 2 + 4 + 8 + 16 = 31, with 9 unused. Poly8 gives 2^7 =
    // 128, with 5 unused. Pres0 gives 10 + 2·5 - 1.5 = 18.5. Wet-lab gives (250 - 50) · 0.01 = 2.
    // Linear overflow is 1e38 · 1e30. Any flagged input yields value 0 with flag 1.
    const Case cases[] = {
        {"none copies", ParaCalibNone, {}, {2.5f, 0}, {2.5f, 0}},
        {"linear", ParaCalibLinear, {1, 2}, {3, 0}, {7, 0}},
        {"poly3 uses three coefficients", ParacalibPoly3, {1, 2, 3, 4}, {2, 0}, {17, 0}},
        {"poly5", ParacalibPoly5, {1, 1, 1, 1, 1, 9}, {2, 0}, {31, 0}},
        {"poly8", ParacalibPoly8, {0, 0, 0, 0, 0, 0, 0, 1, 5}, {2, 0}, {128, 0}},
        {"poly5 of 1e36 is refused", ParacalibPoly5, {1e36L}, {2, 0}, InvalidFV},
        {"poly5 just below 1e35 is kept", ParacalibPoly5, {9.9e34L}, {2, 0}, {9.9e34f, 0}},
        {"pressure less its offset c7",
         ParaCalibPres0,
         {10, 2, 0, 0, 0, 0, 0, 1.5},
         {5, 0},
         {18.5f, 0}},
        {"fresh-water conductivity in mS/cm", ParaCalibFresh, {0, 1000}, {2, 0}, {2, 0}},
        {"wet-lab", ParaCalibWetLab, {50, 0.01L}, {250, 0}, {2, 0}},
        {"log", ParaCalibLog, {}, {1, 0}, {0, 0}},
        {"dummy", ParaCalibDummy, {5}, {7, 0}, {0, 0}},
        {"PAR", ParaCalibPar, {5}, {7, 0}, {0, 0}},
        {"flagged decoded value", ParaCalibLinear, {1, 2}, {3, 1}, {0, 1}},
        {"flagged decoded value, no calibration", ParaCalibNone, {}, {3, 1}, {0, 1}},
        {"NaN decoded value", ParaCalibNone, {}, {NaN, 0}, InvalidFV},
        {"linear overflow", ParaCalibLinear, {0, 1e38L}, {1e30f, 0}, InvalidFV},
    };
    for (const Case& c : cases) {
        TAppEnv env;
        TParameter* p = FrameParameter(env, 110, ParaConvSingle);
        // The formulas alone: no physical limit in the way.
        p->ParaGeneral.AbsoMin = TExtended::FromDouble(-3e38);
        p->ParaGeneral.AbsoMax = TExtended::FromDouble(3e38);
        p->paraRaw.CalibType = c.type;
        // Coefficients fill from index 0; higher indices keep a fresh parameter's defaults.
        for (std::size_t i = 0; i < c.coefs.size(); ++i)
            p->ParaCalib.calib[i] = TExtended::FromLongDouble(c.coefs[i]);
        p->Decoded = c.decoded;
        p->ParaCalibrate(env.cast.DecodeContext());
        EXPECT_EQ(p->Calibrated.flag, c.expected.flag) << c.what;
        EXPECT_FLOAT_EQ(p->Calibrated.value, c.expected.value) << c.what;
        EXPECT_TRUE(env.LogMessages().empty()) << c.what;
    }
}

// A frame that passes its check may carry damaged bytes, or a channel may be read with another's
// layout: what no sensor of the kind measures is flagged, its number kept.
TEST(ParaCalibrate, ValuesOutsideTheChannelsPhysicalLimitsAreFlaggedWithTheirNumberKept) {
    struct Case {
        int number;
        float value;
        std::uint8_t flag;
    };
    // The value is always kept; only the flag changes. For example, 120 accepts -1 to 2500 and
    // flags 2500.5, and 100 takes 86400 but flags -11.
    const Case cases[] = {
        {120, 35.2f, 0},     {120, -2.57e24f, 1}, {120, 2500, 0},  {120, 2500.5f, 1},
        {120, -1, 0},        {120, -1.5f, 1},     {101, 2.7e23f, 1}, {101, 10000, 0},
        {101, -10.5f, 1},    {800, -90, 0},       {800, 91, 1},    {801, 359, 0},
        {801, 400, 1},       {807, 6000, 1},      {807, 4999, 0},
        {100, 86400, 0}, // the time base has no end
        {100, -11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << c.value);
        TAppEnv env;
        TParameter* p = FrameParameter(env, c.number, ParaConvSingle);
        p->paraRaw.CalibType = ParaCalibNone;
        p->Decoded = {c.value, 0};
        p->ParaCalibrate(env.cast.DecodeContext());
        EXPECT_EQ(p->Calibrated, (TFlaggedValue{c.value, c.flag}));
    }
    // Limits that make no range bound nothing.
    TAppEnv env;
    TParameter* p = FrameParameter(env, 120, ParaConvSingle);
    // With a minimum above the maximum, no bound applies, so even -2.57e24 passes unflagged.
    p->ParaGeneral.AbsoMin = TExtended::FromDouble(10);
    p->ParaGeneral.AbsoMax = TExtended::FromDouble(5);
    p->paraRaw.CalibType = ParaCalibNone;
    p->Decoded = {-2.57e24f, 0};
    p->ParaCalibrate(env.cast.DecodeContext());
    EXPECT_EQ(p->Calibrated, (TFlaggedValue{-2.57e24f, 0}));
}

TEST(ParaCalibrate, LogarithmOfZeroIsLoggedAndFlagged) {
    TAppEnv env;
    TParameter* p = FrameParameter(env, 110, ParaConvSingle);
    p->paraRaw.CalibType = ParaCalibLog;
    p->Decoded = ZeroFV;
    p->ParaCalibrate(env.cast.DecodeContext());
    EXPECT_EQ(p->Calibrated, InvalidFV);
    // The two parts of the message are joined with no separator.
    EXPECT_EQ(env.LogMessages(),
              std::vector<std::string>{"Error in ParaRaw.ParaCalibrate, calibrated was flagged"
                                       "Invalid floating point operation: ln(0)"});
}

// Speeds come from the pipeline and the winch meter is its own decoded value, whatever the
// calibration type.
TEST(ParaCalibrate, PipelineParameters) {
    struct Case {
        int number;
        TFlaggedValue decoded;
        TFlaggedValue expected;
    };
    // Parameter 105 returns C_SpeedLow, 810 returns C_WinchSpeed, and 809 returns its decoded
    // value with its flag. None of them takes the poly5 result, which would be 100 · 3 = 300.
    const Case cases[] = {
        {105, {3, 0}, {0.75f, 0}},
        {810, {3, 0}, {1.25f, 0}},
        {809, {3, 0}, {3, 0}},
        {809, {3, 1}, {3, 1}},
    };
    for (const Case& c : cases) {
        TAppEnv env;
        env.cast.Acqui.C_SpeedLow = 0.75L;
        env.cast.Acqui.C_WinchSpeed = 1.25L;
        TParameter* p = FrameParameter(env, c.number, ParaConvByte);
        p->paraRaw.CalibType = ParacalibPoly5;
        p->ParaCalib.calib[1] = TExtended::FromDouble(100);
        p->Decoded = c.decoded;
        p->ParaCalibrate(env.cast.DecodeContext());
        EXPECT_EQ(p->Calibrated, c.expected) << c.number;
    }
}

} // namespace
} // namespace marevo
