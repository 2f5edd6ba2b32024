/*
 * Tests the simulated probe, its synthetic and recorded profiles and the GPS and PAR simulators
 * against the readers the acquisition side uses. Most tests drive TSimProbe by handing it bytes
 * with Receive at a time in milliseconds and collecting with TakeOutput up to a later time, so
 * answers and frames appear only once their delay has passed. The flow tests feed the generated
 * bytes back through a memory stream into the cyclic input buffer of the same format, and the
 * auxiliary tests decode what is generated with the NMEA reader and ReadParReply. Fault strings
 * are parsed into TSimFaults, which then shape what the probe sends.
 */
#include "SimAux.h"
#include "SimDevice.h"
#include "SimProbe.h"
#include "SimProfile.h"

#include "foundation/BottleStatus.h"
#include "foundation/Stream.h"
#include "probelink/ByteSource.h"
#include "probelink/FrameFormat.h"
#include "probelink/InputBuffer.h"
#include "probelink/Nmea.h"
#include "probelink/ParSensor.h"
#include "support/SerialFakes.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace marevo::sim {
namespace {

// Sends a command line to the probe at t ms and returns what it has sent by t + 100 ms.
std::string Exchange(TSimProbe& probe, const std::string& line, std::uint64_t& t) {
    probe.Receive({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, t);
    // The 100 ms window is wider than RB's 20 ms answer delay, but slower answers such as DM's
    // erase need a later TakeOutput. Because t is passed by reference, successive exchanges move
    // forward in time.
    t += 100;
    return probe.TakeOutput(t);
}

// Every probe in these tests runs on the default synthetic cast.
std::shared_ptr<const IProfile> Synthetic() { return MakeSyntheticProfile(); }

TEST(SimProbe, AnswersCommandsAndRefusesWhatItDoesNotKnow) {
    TSimProbe probe({}, Synthetic());
    std::uint64_t t = 1000;
    EXPECT_EQ(Exchange(probe, "SN\n", t), "SN KPR-0712345\r\n");
    EXPECT_EQ(Exchange(probe, "DF 7\n", t), "DF 7\r\n");
    EXPECT_EQ(probe.Format(), 7);
    // DF 4 is refused with ER 003 while DF 7 is accepted, and the refused command leaves Format at
    // 7.
    EXPECT_EQ(Exchange(probe, "DF 4\n", t), "ER 003\r\n");
    EXPECT_EQ(Exchange(probe, "SS\n", t), "SS 311 0 1 2 82 83 239 25 12 304\r\n");
    EXPECT_EQ(Exchange(probe, "CA 1\n", t), "CA 1 15-03-2025 2 4 0.0021 0.99987\r\n");
    EXPECT_EQ(Exchange(probe, "CA 77\n", t), "ER 004\r\n");
    // A well-formed TS is acknowledged with ER 000 rather than echoed, while an unreadable date
    // gives ER 005.
    EXPECT_EQ(Exchange(probe, "TS 09-03-2026 14:25:01\n", t), "ER 000\r\n");
    EXPECT_EQ(Exchange(probe, "TS yesterday\n", t), "ER 005\r\n");
    EXPECT_EQ(Exchange(probe, "XX\n", t), "ER 001\r\n");
    // A lone control-T byte needs no newline and is acknowledged at once.
    EXPECT_EQ(Exchange(probe, "\x14", t), "ER 000\r\n");
    // Lower-case ms is accepted and answered in upper case; 600 used plus 64936 free makes the
    // 65536 total.
    EXPECT_EQ(Exchange(probe, "ms\n", t), "MS 65536 600 64936 1 1 0 0 0 0\r\n");
    EXPECT_EQ(Exchange(probe, "CS 1\n", t), "CS 1 600 LINEAR CAST001 0.5 27-02-2026 09:36:00\r\n");
    // A session with no recorded cast answers zeros, NONE and a default date instead of an error.
    EXPECT_EQ(Exchange(probe, "CS 2\n", t), "CS 0 0 LINEAR NONE 0 01-01-2000 00:00:00\r\n");
}

TEST(SimProbe, AnswersComeAfterTheirDelay) {
    TSimProbe probe({}, Synthetic());
    probe.Receive({reinterpret_cast<const std::uint8_t*>("RB\n"), 3}, 1000);
    // Received at 1000 ms, the RB answer is not due at 1019 but is at 1020, so its delay is 20 ms.
    EXPECT_EQ(probe.TakeOutput(1019), "");
    EXPECT_EQ(probe.TakeOutput(1020), "RB 12.40\r\n");
}

TEST(SimProbe, DataFlowFromOLAtTheScanRateUntilControlT) {
    // The same checks run for each of the DF formats 5, 6 and 7.
    for (int format : {5, 6, 7}) {
        TSimProbeSettings settings;
        settings.format = format;
        settings.channels = ParseChannelList("0,1:3,2");
        TSimProbe probe(settings, Synthetic());
        const std::uint64_t t = 25;
        probe.Receive({reinterpret_cast<const std::uint8_t*>("OL\n"), 3}, 0);
        // OL is acknowledged within 25 ms, before any frame is sent.
        ASSERT_EQ(probe.TakeOutput(t), "ER 000\r\n");
        const std::string flow = probe.TakeOutput(t + 10'000);
        EXPECT_TRUE(probe.Flowing());
        // 10 s at 24 Hz, every frame whole and accepted by the frame ring of that format.
        ASSERT_EQ(flow.size() % static_cast<std::size_t>(probe.FrameSize()), 0u);
        const auto frames = flow.size() / static_cast<std::size_t>(probe.FrameSize());
        // 10 s at 24 Hz gives 240 frames; the tolerance of 3 covers frames that fall at the window
        // edges.
        EXPECT_NEAR(static_cast<double>(frames), 240.0, 3.0) << format;
        TMemoryStream stream;
        stream.Write(flow.data(), flow.size());
        stream.Seek(0);
        TStreamByteSource source(stream);
        TRawBuffer buffer{};
        TRingContext context;
        context.Protocol = format;
        // The ring gets the probe's frame size and a context whose Protocol is the format, so it
        // parses with that format's framing.
        TCyclicInputBuffer ring(buffer, probe.FrameSize(), context);
        int accepted = 0;
        // ReadNewRawSet returns false while bytes do not yet complete a frame, so the loop runs on
        // the stream position, not on the result.
        while (stream.Position() < stream.Size())
            if (ring.ReadNewRawSet(source)) {
                ++accepted;
                // The context's RawIndex advances once per accepted frame.
                ++context.RawIndex;
            }
        EXPECT_EQ(accepted, static_cast<int>(frames)) << format;
        EXPECT_EQ(ring.FrameErrorNb(), 0) << format;

        // ^T is acknowledged amid the frames; the flow goes on until SO.
        const std::uint8_t attention[] = {0x14, 0x7F};
        // The control-T arrives together with a following 0x7F byte, in the middle of the flow.
        probe.Receive(attention, t + 10'000);
        EXPECT_TRUE(probe.Flowing());
        const std::string more = probe.TakeOutput(t + 10'100);
        EXPECT_NE(more.find("ER 000\r\n"), std::string::npos);
        // More than the 8-byte acknowledgement shows that frames kept coming after it.
        EXPECT_GT(more.size(), 8u);
        // SO is heard here because the control-T came before it.
        probe.Receive({reinterpret_cast<const std::uint8_t*>("SO\n"), 3}, t + 10'100);
        EXPECT_FALSE(probe.Flowing());
        // Whatever was due up to the stop is thrown away, so the next check sees only what comes
        // later.
        probe.TakeOutput(t + 10'100);
        EXPECT_EQ(probe.TakeOutput(t + 20'000), "");
        // Without ^T a command is not heard during the flow.
        probe.Receive({reinterpret_cast<const std::uint8_t*>("OL\n"), 3}, t + 20'000);
        // This SO follows OL with no control-T, so it is ignored and the flow goes on.
        probe.Receive({reinterpret_cast<const std::uint8_t*>("SO\n"), 3}, t + 20'100);
        EXPECT_TRUE(probe.Flowing());
    }
}

TEST(SimProbe, RosetteBottleMovesThroughTheFrameHeads) {
    TSimProbeSettings settings;
    settings.format = 6;
    TSimProbe probe(settings, Synthetic());
    std::uint64_t t = 0;
    // FB 05 is taken up in the bottle fields of each frame instead of an answer line.
    Exchange(probe, "FB 05\n", t); // no answer: the frames tell
    const auto head = [&](std::uint64_t at) {
        const auto frame = probe.Frame(0, 1.0, at);
        // Byte 5 of the frame carries the bottle number in its low 5 bits and the bottle status in
        // its top 3 bits.
        return std::pair<int, int>{frame[5] & 0x1F, frame[5] >> 5};
    };
    EXPECT_EQ(head(t), (std::pair<int, int>{5, btl_CmdOK}));
    // Two seconds after FB the same bottle reports Closed.
    EXPECT_EQ(head(t + 2000), (std::pair<int, int>{5, btl_Closed}));
    EXPECT_EQ(Exchange(probe, "GO 01\n", t), "ER 000\r\n");
    // After GO 01 the status reads btl_home while the bottle field still holds 5.
    EXPECT_EQ(head(t), (std::pair<int, int>{5, btl_home}));
    // The probe answers ^T once the rosette is home, and RS then gives the home position.
    probe.Receive({reinterpret_cast<const std::uint8_t*>("\x14"), 1}, t);
    // The control-T is not answered while the rosette is still moving: there is nothing after 1000
    // ms, and the acknowledgement comes by 3000 ms.
    EXPECT_EQ(probe.TakeOutput(t + 1000), "");
    EXPECT_EQ(probe.TakeOutput(t + 3000), "ER 000\r\n");
    t += 3000;
    EXPECT_EQ(Exchange(probe, "RS\n", t), "RS 0 999\r\n");
}

TEST(SimProbe, MemoryCastIsTransmittedFromTheGivenSetAndErased) {
    TSimProbeSettings settings;
    // One cast in memory, number 2, holding 50 sets.
    settings.memory = {TSimMemoryCast{.number = 2, .sets = 50}};
    TSimProbe probe(settings, Synthetic());
    std::uint64_t t = 0;
    probe.Receive({reinterpret_cast<const std::uint8_t*>("CD 2 20\n"), 8}, t);
    const std::string data = probe.TakeOutput(t + 1000);
    // CD 2 20 sends from set 20 to the end: 50 - 20 = 30 whole frames.
    EXPECT_EQ(data.size(), 30u * static_cast<std::size_t>(probe.FrameSize()));
    // Asking for a cast number that is not in memory gives ER 002.
    EXPECT_EQ(Exchange(probe, "CD 3 0\n", t), "ER 002\r\n");
    probe.Receive({reinterpret_cast<const std::uint8_t*>("DM\n"), 3}, t);
    // DM answers somewhere between 1000 and 2100 ms after it is received.
    EXPECT_EQ(probe.TakeOutput(t + 1000), ""); // erasing takes its time
    EXPECT_EQ(probe.TakeOutput(t + 2100), "ER 000\r\n");
    t += 2100;
    // After the erase the 600 used and the cast count from the default memory are all gone, so all
    // 65536 are free.
    EXPECT_EQ(Exchange(probe, "MS\n", t), "MS 65536 0 65536 0 0 0 0 0 0\r\n");
}

TEST(SimProbe, FaultsAreParsedAndApplied) {
    // Entries are comma-separated: name=value, name=at:for pairs, and bare flags such as bindata
    // and lower.
    const TSimFaults f = ParseFaults("drop=0.01,flip=0.002,silence=10:3,gap=20:2,bindata,lower");
    EXPECT_EQ(f.dropRate, 0.01);
    EXPECT_EQ(f.silenceAt, 10);
    EXPECT_EQ(f.gapFor, 2);
    EXPECT_TRUE(f.binaryInAnswers);
    EXPECT_THROW(ParseFaults("melt=1"), std::invalid_argument);
    // gap needs both its start and its length, so gap=20 throws.
    EXPECT_THROW(ParseFaults("gap=20"), std::invalid_argument);
    // vanish with no length gives a negative vanishFor, for a probe that never comes back; with :4
    // it gets a length.
    const TSimFaults gone = ParseFaults("vanish=20"), back = ParseFaults("vanish=20:4");
    EXPECT_EQ(gone.vanishAt, 20);
    EXPECT_LT(gone.vanishFor, 0) << "gone for good";
    EXPECT_EQ(back.vanishAt, 20);
    EXPECT_EQ(back.vanishFor, 4);
    const TSimFaults gps = ParseFaults("gps-nofix=5:3,gps-silence=12,gps-burst=1500");
    EXPECT_EQ(gps.gpsNoFixAt, 5);
    EXPECT_EQ(gps.gpsNoFixFor, 3);
    EXPECT_EQ(gps.gpsSilenceAt, 12);
    EXPECT_LT(gps.gpsSilenceFor, 0) << "silent for good";
    EXPECT_EQ(gps.gpsBurstBytes, 1500);

    TSimProbeSettings settings;
    settings.faults.lowerCase = true;
    settings.faults.binaryInAnswers = true;
    TSimProbe probe(settings, Synthetic());
    std::uint64_t t = 0;
    // With both faults, the RB answer comes lower-cased and preceded by the four given non-text
    // bytes.
    EXPECT_EQ(Exchange(probe, "RB\n", t), std::string("\x81\xfe\x02\x00", 4) + "rb 12.40\r\n");

    // With silence=0:5 the probe stays mute at the start and answers again by 6000 ms.
    settings.faults = ParseFaults("silence=0:5");
    TSimProbe silent(settings, Synthetic());
    t = 0;
    EXPECT_EQ(Exchange(silent, "SN\n", t), "");
    t = 6000;
    EXPECT_EQ(Exchange(silent, "SN\n", t), "SN KPR-0712345\r\n");

    // A fixed seed keeps the random drops the same on every run.
    settings.faults = ParseFaults("drop=0.05,seed=7");
    TSimProbe lossy(settings, Synthetic());
    t = 0;
    Exchange(lossy, "OL\n", t);
    const std::string flow = lossy.TakeOutput(10'000);
    // Dropped frames are counted by FramesSent but never delivered, so fewer bytes arrive than
    // FramesSent times FrameSize.
    EXPECT_LT(flow.size(), lossy.FramesSent() * static_cast<std::uint64_t>(lossy.FrameSize()));
}

TEST(SimProbe, ChannelListsAreCheckedAndBuildTheFrame) {
    // Spaces around the entries are accepted, and 1:3 gives the second channel a length of 3.
    const auto channels = ParseChannelList("0, 1:3,2");
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[1].length, 3);
    // An unknown channel number, an empty list and the list 0:2 are each rejected.
    EXPECT_THROW(ParseChannelList("0,9999"), std::invalid_argument);
    EXPECT_THROW(ParseChannelList(""), std::invalid_argument);
    EXPECT_THROW(ParseChannelList("0:2"), std::invalid_argument);
    TSimProbeSettings settings;
    settings.channels = channels;
    settings.format = 5;
    TSimProbe probe(settings, Synthetic());
    EXPECT_EQ(probe.FrameSize(), 6 + 4 + 3 + 4 + 1);
}

TEST(SimProfile, SyntheticCastGoesDownAndComesBack) {
    TSyntheticCast cast;
    // With the heave set to zero, pressure follows the cast shape exactly.
    cast.heaveAmplitude = 0;
    const auto profile = MakeSyntheticProfile(cast);
    EXPECT_DOUBLE_EQ(profile->At(0).pressure, cast.soakPressure);
    // Descent at 1 dbar per second is implied: after the soak, reaching the bottom takes
    // bottomPressure - soakPressure seconds.
    const double bottomAt = cast.soakSeconds + (cast.bottomPressure - cast.soakPressure);
    EXPECT_DOUBLE_EQ(profile->At(bottomAt + 1).pressure, cast.bottomPressure);
    // The ascent also runs at 1 dbar per second: 100 s after leaving the bottom, pressure is 100
    // below bottomPressure.
    EXPECT_DOUBLE_EQ(profile->At(bottomAt + cast.bottomSeconds + 100).pressure,
                     cast.bottomPressure - 100);
    const TWater surface = profile->At(0), deep = profile->At(bottomAt);
    EXPECT_GT(surface.temperature, deep.temperature);
    EXPECT_GT(surface.conductivity, deep.conductivity);
    // The altimeter reads the sea bed's distance below the probe's pressure.
    EXPECT_NEAR(deep.altimeter, cast.seaBed - cast.bottomPressure, 1e-9);
}

TEST(SimProfile, RecordedCastIsPlayedAtTheScanRate) {
    const std::filesystem::path file =
        std::filesystem::path(MAREVO_SOURCE_DIR) / "data/real-casts" /
        "south-atlantic-2011-24hz.cnv.bz2";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no recorded cast at " << file;
    const auto profile = LoadCnvProfile(file, 24.0);
    // The cast's first scans are at the surface; it reaches about 1036 dbar.
    double deepest = 0;
    // 71325 scans at 24 Hz give the cast's length in seconds, and it is sampled once per second.
    for (double t = 0; t < 71325 / 24.0; t += 1.0)
        deepest = std::max(deepest, profile->At(t).pressure);
    EXPECT_NEAR(deepest, 1035.9, 1.0);
    EXPECT_GT(profile->At(1200).conductivity, 30.0); // mS/cm, not S/m
}

TEST(SimAux, GpsSentencesOfAnyTalkerReadBackAsTheTrackOrAsNoFix) {
    test::TTestEnv env;
    double lat = 0, lon = 0;
    struct Case {
        const char* talker;
        bool fix;
        std::size_t burst;
    } cases[] = {{"GP", true, 0}, {"GN", true, 1500}, {"GN", false, 0}};
    for (const Case& c : cases) {
        TSimGps gps({}, c.talker);
        const std::string sentences = gps.Sentences(3600, test::SampleTime(), c.fix, c.burst);
        // The burst adds at least its size, and the sentences themselves stay under 200 bytes.
        EXPECT_GE(sentences.size(), c.burst) << c.talker;
        EXPECT_LT(sentences.size(), c.burst + 200) << c.talker;
        TNmeaReader reader;
        reader.Feed({reinterpret_cast<const std::uint8_t*>(sentences.data()), sentences.size()});
        // The track position at the same 3600 s gives the reference against which the decoded fix
        // is compared.
        gps.PositionAt(3600, lat, lon);
        const TNmeaFix fix = reader.Take(0);
        // With no fix, the reader reports BadGLL rather than a position.
        ASSERT_EQ(fix.result, c.fix ? TNmeaResult::Fix : TNmeaResult::BadGLL) << c.talker;
        EXPECT_EQ(fix.talker, c.talker);
        if (c.fix) {
            EXPECT_NEAR(fix.latitude, lat, 1e-5);
            EXPECT_NEAR(fix.longitude, lon, 1e-5);
        }
    }
    // NmeaSentence adds the leading $, the standard NMEA checksum (the XOR of the characters
    // between $ and *) and CRLF.
    EXPECT_EQ(NmeaSentence("GPGLL,A"), "$GPGLL,A*3D\r\n");
}

TEST(SimAux, ParReplyReadsBackAsItsVolts) {
    TSimPar par;
    for (double volts : {0.0, 0.4, 1.234567, 4.9}) {
        // Two replies are concatenated, and ReadParReply must recover the voltage to within 2e-6
        // from the stream.
        const std::string bytes = par.Reply("*Q0!", volts) + par.Reply("*2D!", volts);
        test::TScriptedPort source(bytes);
        const auto read = ReadParReply(source);
        ASSERT_TRUE(read) << volts;
        EXPECT_NEAR(*read, volts, 2e-6) << volts;
    }
    // An unknown query gets an empty reply.
    EXPECT_EQ(par.Reply("*XX!", 1.0), "");
}

} // namespace
} // namespace marevo::sim
