/*
 * Checks the NMEA reader: test sentences get a computed checksum, go in whole, byte by byte or in
 * random chunks, and Take is then expected to hand back one result kind (Fix, NoFix, BadGGA or
 * BadGLL) with the decoded latitude and longitude. Take receives a millisecond time, and a second
 * Take straight after a result gives NoFix, so each result is handed out once. Further tests cover
 * sentences split across reads, multi-kilobyte cycles, the newest fix winning, timing of the
 * preferred talker, the bound on pending bytes, reading the talker from the prefix setting, and
 * the messages for bad fixes.
 */
#include "probelink/Nmea.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>

namespace marevo {
namespace {

// "$" + body + "*hh" + CR LF.
std::string Sentence(const std::string& body) {
    // The checksum is the XOR of every byte of the body, which excludes the leading '$' and the
    // '*'. For example, body "A" gives 0x41 and the tail "*41".
    std::uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<std::uint8_t>(c);
    char tail[8];
    // %02X writes two upper-case hex digits, so the tail is '*', two digits, CR, LF and the
    // terminator: six bytes in an eight-byte array.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

std::string Gga(const std::string& talker, const std::string& quality,
                const std::string& position = "4530.0000,S,00830.0000,W") {
    // The default position reads as degrees then minutes: 4530.0000,S is 45 + 30/60 = 45.5 south,
    // or -45.5. 00830.0000,W is -8.5. That is where the -45.5 and -8.5 expected in the table come
    // from.
    return Sentence(talker + "GGA,101010.00," + position + "," + quality + ",08,0.9,12.0,M,-3.0,M,,");
}

std::string Gll(const std::string& tail, const std::string& position = "4530.0000,S,00830.0000,W") {
    // In GLL the time follows the position, and tail supplies the status field and an optional
    // mode field, so "A" omits the mode and "A," leaves it empty.
    return Sentence("GPGLL," + position + ",101010.00," + tail);
}

// The checksum digits in lower case, as some receivers send them.
std::string Lower(std::string s) {
    // Lowering starts at '*', so the body keeps its case and only the checksum digits and CR LF
    // change. With no '*', find gives npos, the loop does not run and the string comes back as it
    // was.
    for (std::size_t i = s.find('*'); i < s.size(); ++i)
        s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    // The span points into the string's storage, so it is only valid while that string lives. In
    // FeedAs a substr temporary lasts until the Feed call returns.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// How the bytes reach the reader: at once, one by one, or in serial-sized chunks.
enum class TFeed { Whole, ByteByByte, Chunks };

void FeedAs(TNmeaReader& reader, const std::string& bytes, TFeed how, std::mt19937& random) {
    if (how == TFeed::Whole) {
        reader.Feed(Bytes(bytes));
        return;
    }
    // Chunk lengths are drawn uniformly from 1 to 64 bytes.
    std::uniform_int_distribution<std::size_t> size(1, 64);
    for (std::size_t at = 0; at < bytes.size();) {
        // The last chunk is clipped to the bytes left, so the loop ends exactly at the end of the
        // input.
        const std::size_t n = how == TFeed::ByteByByte ? 1 : std::min(size(random), bytes.size() - at);
        reader.Feed(Bytes(bytes.substr(at, n)));
        at += n;
    }
}

// One table row: the input bytes, the expected result and the expected coordinates, which are
// compared only when the result is Fix.
struct TSentenceCase {
    const char* what;
    std::string input;
    TNmeaResult result;
    double latitude = 0, longitude = 0;
};

// Sentences written after the receivers' public descriptions of GGA and GLL.
const std::vector<TSentenceCase>& SentenceCases() {
    using R = TNmeaResult;
    // The table is built once. As a worked row, "4807.038,N" gives 48 + 7.038/60 = 48.1173, and
    // "12311.12,W" gives -(123 + 11.12/60) = -123.185333333.
    static const std::vector<TSentenceCase> cases = {
        // The textbook GGA and GLL.
        {"GGA north east", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
         R::Fix, 48.1173, 11.516666667},
        {"GLL north west", "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n", R::Fix, 49.274166667,
         -123.185333333},
        // Any two-letter talker.
        {"talker GN", Gga("GN", "1"), R::Fix, -45.5, -8.5},
        {"talker GL", Gga("GL", "1"), R::Fix, -45.5, -8.5},
        {"talker GA", Gga("GA", "1"), R::Fix, -45.5, -8.5},
        {"talker GB", Gga("GB", "1"), R::Fix, -45.5, -8.5},
        {"talker BD", Gga("BD", "1"), R::Fix, -45.5, -8.5},
        {"talker GQ", Gga("GQ", "1"), R::Fix, -45.5, -8.5},
        {"talker IN", Gga("IN", "2"), R::Fix, -45.5, -8.5},
        {"talker EC", Gga("EC", "1"), R::Fix, -45.5, -8.5},
        {"GLL of GN", Sentence("GNGLL,1758.7100,S,03713.5200,W,101010.00,A,A"), R::Fix, -17.9785,
         -37.225333333},
        {"three-letter talker", Gga("GPS", "1"), R::NoFix},
        {"proprietary", Sentence("PGRME,15.0,M,45.0,M,25.0,M"), R::NoFix},
        {"RMC", Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
         R::NoFix},
        // GGA quality: a fix or not.
        {"quality 2 differential", Gga("GP", "2"), R::Fix, -45.5, -8.5},
        {"quality 3 PPS", Gga("GP", "3"), R::Fix, -45.5, -8.5},
        {"quality 4 RTK fixed", Gga("GP", "4"), R::Fix, -45.5, -8.5},
        {"quality 5 RTK float", Gga("GP", "5"), R::Fix, -45.5, -8.5},
        {"quality 6 dead reckoning", Gga("GP", "6"), R::Fix, -45.5, -8.5},
        {"quality 0 no fix", Gga("GP", "0", ",,,"), R::BadGGA},
        {"quality 0 with a position", Gga("GP", "0"), R::BadGGA},
        {"quality 7 manual input", Gga("GP", "7"), R::BadGGA},
        {"quality 8 simulator", Gga("GN", "8"), R::BadGGA},
        {"quality empty", Gga("GP", ""), R::BadGGA},
        {"quality 9", Gga("GP", "9"), R::BadGGA},
        // GLL status and mode.
        {"GLL status A, mode A", Gll("A,A"), R::Fix, -45.5, -8.5},
        {"GLL status A, mode D", Gll("A,D"), R::Fix, -45.5, -8.5},
        {"GLL status A, mode E", Gll("A,E"), R::Fix, -45.5, -8.5},
        {"GLL status A, no mode", Gll("A"), R::Fix, -45.5, -8.5},
        {"GLL status A, empty mode", Gll("A,"), R::Fix, -45.5, -8.5},
        {"GLL status V", Gll("V,N"), R::BadGLL},
        {"GLL status A, mode N", Gll("A,N"), R::BadGLL},
        {"GLL status A, mode V", Gll("A,V"), R::BadGLL},
        {"GLL mode M manual", Gll("A,M"), R::BadGLL},
        {"GLL mode S simulator", Gll("A,S"), R::BadGLL},
        {"GLL status empty", Gll(",A"), R::BadGLL},
        // Hemispheres and ranges.
        {"hemisphere X", Gga("GP", "1", "4530.0000,X,00830.0000,W"), R::BadGGA},
        {"hemisphere lower case", Gga("GP", "1", "4530.0000,s,00830.0000,W"), R::BadGGA},
        {"hemisphere empty", Gll("A", "4530.0000,S,00830.0000,"), R::BadGLL},
        {"latitude 90", Gga("GP", "1", "9000.0000,N,18000.0000,E"), R::Fix, 90, 180},
        {"latitude beyond 90", Gga("GP", "1", "9100.0000,N,00830.0000,E"), R::BadGGA},
        {"longitude beyond 180", Gga("GP", "1", "4530.0000,N,18100.0000,E"), R::BadGGA},
        {"minutes 60", Gga("GP", "1", "4560.0000,N,00830.0000,E"), R::BadGGA},
        {"unreadable latitude", Gga("GP", "1", "45x0.0000,N,00830.0000,E"), R::BadGGA},
        {"minutes nan", Gga("GP", "1", "45nan,N,00830.0000,E"), R::BadGGA},
        {"minutes infinite", Gll("A", "4530.0000,N,008inf,E"), R::BadGLL},
        {"empty longitude", Gll("A", "4530.0000,N,,E"), R::BadGLL},
        // Checksums and line noise.
        {"wrong checksum", "$GPGLL,4916.45,N,12311.12,W,225444,A,*1E\r\n", R::NoFix},
        {"checksum not hex", "$GPGLL,4916.45,N,12311.12,W,225444,A,*1G\r\n", R::NoFix},
        {"lower-case checksum", Lower(Sentence("GPGLL,5321.6802,N,00630.3372,W,092750.000,A,A")),
         R::Fix, 53.361336667, -6.50562},
        {"* right before the next $", "\x01\x7F*" + Gga("GN", "1"), R::Fix, -45.5, -8.5},
        {"sentence cut by the next *$", "$GPGLL,4916.45,N,12311*$" + Gga("GN", "1").substr(1),
         R::Fix, -45.5, -8.5},
        {"checksum cut by the next $", "$GPGLL,4916.45,N,12311.12,W,225444,A,*1$" +
                                           Gga("GN", "1").substr(1),
         R::Fix, -45.5, -8.5},
        {"noise and $ before", "\x01\xFF garbage $$$ " + Gll("A", "4530.0000,N,00830.0000,E"),
         R::Fix, 45.5, 8.5},
        {"sentence without *", "$GPGLL,4530.0000,N,00830.0000,E,101010,A,\r\n", R::NoFix},
        {"cut sentence, then a whole one", "$GPGGA,1010\r\n" + Gll("A"), R::Fix, -45.5, -8.5},
    };
    return cases;
}

// Each case gets a fresh reader under all three feeding modes. The fixed seed makes the chunk
// boundaries repeat from run to run.
TEST(NmeaReader, EachSentenceGivesItsFixOrNoneHoweverTheBytesArrive) {
    std::mt19937 random(44);
    for (const TFeed how : {TFeed::Whole, TFeed::ByteByByte, TFeed::Chunks}) {
        for (const TSentenceCase& c : SentenceCases()) {
            TNmeaReader reader;
            // The preference is "$GP", yet other talkers still give fixes here because each case
            // feeds at most one position sentence, so no GP fix is fresh. The GN cases pass under
            // this rule.
            reader.SetPreferred("$GP");
            FeedAs(reader, c.input, how, random);
            // A time of 0 is used throughout, so no time-out comes into play in this test.
            const TNmeaFix fix = reader.Take(0);
            const std::string what = std::string(c.what) + " fed " +
                                     (how == TFeed::Whole ? "whole" : how == TFeed::ByteByByte ? "by byte" : "in chunks");
            EXPECT_EQ(fix.result, c.result) << what;
            if (c.result == TNmeaResult::Fix) {
                EXPECT_NEAR(fix.latitude, c.latitude, 1e-8) << what;
                EXPECT_NEAR(fix.longitude, c.longitude, 1e-8) << what;
            }
            // A second Take with no new bytes must give NoFix: the first Take has consumed the
            // result.
            EXPECT_EQ(reader.Take(1).result, TNmeaResult::NoFix) << what << ": taken once";
        }
    }
}

// The reader must hold a partial sentence across Feed calls and only judge it once both checksum
// digits have come in.
TEST(NmeaReader, ASentenceSplitAcrossReadsIsTakenOnceItsChecksumIsIn) {
    const std::string s = Gga("GP", "1");
    TNmeaReader reader;
    const std::size_t cut = s.find('*') + 2; // one checksum digit has arrived
    reader.Feed(Bytes(s.substr(0, cut)));
    // With only one checksum digit present, nothing may be taken yet.
    EXPECT_EQ(reader.Take(0).result, TNmeaResult::NoFix);
    reader.Feed(Bytes(s.substr(cut)));
    const TNmeaFix fix = reader.Take(0);
    EXPECT_EQ(fix.result, TNmeaResult::Fix);
    EXPECT_DOUBLE_EQ(fix.latitude, -45.5);
}

// A receiver of four constellations: per second over two kilobytes of satellites in view and
// DOP sentences around one GGA, the whole cycle in one go.
std::string Cycle(int second) {
    // One cycle is 4 talkers × 7 GSV sentences, then one GNGGA, then 4 GSA sentences, so the
    // single position sentence sits in the middle of the bytes.
    std::string cycle;
    for (const char* talker : {"GP", "GL", "GA", "GB"})
        for (int k = 1; k <= 7; ++k)
            cycle += Sentence(std::string(talker) + "GSV,7," + std::to_string(k) +
                              ",20,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45,1");
    // The minutes of the latitude are 10 + second. Cycle(0) gives 45 + 10/60 and Cycle(3) gives 45
    // + 13/60 ≈ 45.2167, which the test uses to tell the cycles apart.
    cycle += Sentence("GNGGA,1010" + std::to_string(10 + second) + ".00,45" +
                      std::to_string(10 + second) + ".0000,N,00830.0000,E,1,24,0.6,12.0,M,,M,,");
    for (const char* talker : {"GP", "GL", "GA", "GB"})
        cycle += Sentence(std::string(talker) +
                          "GSA,A,3,01,02,12,14,15,17,19,24,25,32,,,1.1,0.6,0.9,1");
    return cycle;
}

TEST(NmeaReader, CyclesLargerThanAnyBufferLoseNoFixAndTheNewestWins) {
    const std::string one = Cycle(0);
    // Guards the claim that one cycle exceeds two kilobytes; the test would prove less without it.
    ASSERT_GT(one.size(), 2000u);
    std::mt19937 random(7);
    for (const TFeed how : {TFeed::Whole, TFeed::Chunks}) {
        TNmeaReader reader;
        // GP is preferred, but the GP talker sends only GSV and GSA here, so the GN fix must still
        // be taken.
        reader.SetPreferred("$GP");
        FeedAs(reader, one, how, random);
        TNmeaFix fix = reader.Take(0);
        EXPECT_EQ(fix.result, TNmeaResult::Fix);
        EXPECT_NEAR(fix.latitude, 45 + 10 / 60.0, 1e-9);
        // Three cycles between two takes: the newest fix.
        FeedAs(reader, Cycle(1) + Cycle(2) + Cycle(3), how, random);
        // Three cycles arrive between takes, and only the fix of Cycle(3) may come out.
        fix = reader.Take(1000);
        EXPECT_EQ(fix.result, TNmeaResult::Fix);
        EXPECT_NEAR(fix.latitude, 45 + 13 / 60.0, 1e-9);
        // Every cycle ends on a complete sentence, so almost nothing may stay buffered after the
        // takes.
        EXPECT_LT(reader.Pending(), 100u);
    }
}

// A later no-fix sentence does not hide an earlier good fix in the same batch. Without any fix,
// the newest no-fix result is reported.
TEST(NmeaReader, TheNewestGoodFixWinsOverLaterNoFixSentences) {
    TNmeaReader reader;
    reader.Feed(Bytes(Gga("GP", "1", "1000.0000,N,00100.0000,E") +
                      Gga("GP", "1", "2000.0000,N,00200.0000,E") + Gll("V,N")));
    // Of the two fixes the second wins (latitude 20), and the GLL with status V after it is
    // ignored.
    EXPECT_DOUBLE_EQ(reader.Take(0).latitude, 20.0);
    reader.Feed(Bytes(Gga("GP", "0") + Gll("V,N")));
    // The GGA with quality 0 would give BadGGA, but the GLL after it is newer.
    EXPECT_EQ(reader.Take(0).result, TNmeaResult::BadGLL); // the newest of the no-fix sentences
}

TEST(NmeaReader, ThePreferredTalkerKeepsTheOthersOutWhileItHasFixes) {
    const std::string gp = Gga("GP", "1", "1000.0000,N,00100.0000,E");
    const std::string gn = Gga("GN", "1", "2000.0000,N,00200.0000,E");
    // Quality 0 with an empty position, so a GP sentence is heard without a fix.
    const std::string gpNoFix = Gga("GP", "0", ",,,");
    struct Step {
        std::uint64_t ms;
        std::string bytes;
        TNmeaResult result;
        double latitude;
    };
    const struct {
        const char* prefix;
        std::vector<Step> steps;
    } cases[] = {
        {"$GP",
         {{0, gn, TNmeaResult::Fix, 20},          // the preferred one not heard yet
          {1000, gn + gp, TNmeaResult::Fix, 10},  // both: the preferred one
          {2000, gp + gn, TNmeaResult::Fix, 10},
          {3000, gn, TNmeaResult::NoFix, 0},      // the other while the preferred one is fresh
          {4000, gpNoFix + gn, TNmeaResult::BadGGA, 0},
          {7000, gn, TNmeaResult::Fix, 20}}},     // the preferred one without a fix for 5 s
        {"GN", {{0, gp + gn, TNmeaResult::Fix, 20}, {1000, gp, TNmeaResult::NoFix, 0}}},
        {"", {{0, gn + gp, TNmeaResult::Fix, 10}, {1000, gp + gn, TNmeaResult::Fix, 20}}},
        {"$G", {{0, gn + gp, TNmeaResult::Fix, 10}}}, // no talker: none preferred
    };
    // A fresh reader per prefix; the steps of one prefix share that reader and run in time order.
    for (const auto& c : cases) {
        TNmeaReader reader;
        reader.SetPreferred(c.prefix);
        for (const Step& s : c.steps) {
            reader.Feed(Bytes(s.bytes));
            const TNmeaFix fix = reader.Take(s.ms);
            // The prefix and the time go into the failure message, so a failing step can be found
            // in the table.
            EXPECT_EQ(fix.result, s.result) << c.prefix << " at " << s.ms;
            if (s.result == TNmeaResult::Fix) {
                EXPECT_DOUBLE_EQ(fix.latitude, s.latitude) << c.prefix << " at " << s.ms;
            }
        }
    }
}

// Bytes that never complete a sentence must not pile up without bound, and the reader must still
// work after being flooded.
TEST(NmeaReader, NoiseWithoutSentenceEndsIsNotKeptForever) {
    TNmeaReader reader;
    reader.Feed(Bytes("$" + std::string(3 * TNmeaReader::MaxPending, 'x')));
    // A '$' followed by three times the limit of 'x' bytes leaves at most MaxPending bytes
    // buffered.
    EXPECT_LE(reader.Pending(), TNmeaReader::MaxPending);
    reader.Feed(Bytes(std::string(5000, '*')));
    // A run of '*' with no '$' must leave nothing buffered.
    EXPECT_EQ(reader.Pending(), 0u);
    reader.Feed(Bytes(Gga("GP", "1")));
    EXPECT_EQ(reader.Take(0).result, TNmeaResult::Fix);
}

// The talker is an optional '$' followed by exactly two upper-case letters. Lower-case letters, or
// a longer field such as "$GPGGA", give an empty talker, and so no preference.
TEST(NmeaReader, TalkerOfThePrefixSetting) {
    EXPECT_EQ(NmeaTalkerOf("$GP"), "GP");
    EXPECT_EQ(NmeaTalkerOf("GN"), "GN");
    EXPECT_EQ(NmeaTalkerOf(""), "");
    EXPECT_EQ(NmeaTalkerOf("$gp"), "");
    EXPECT_EQ(NmeaTalkerOf("$GPGGA"), "");
}

// Only the two bad-fix results carry a message; Fix maps to an empty one.
TEST(NmeaReader, MessagesOfTheBadFixes) {
    EXPECT_EQ(NmeaResultMessage(TNmeaResult::BadGGA), "GPS GGA BAD QUALITY STATUS/COVERAGE");
    EXPECT_EQ(NmeaResultMessage(TNmeaResult::BadGLL), "GPS GLL BAD QUALITY STATUS/COVERAGE");
    EXPECT_EQ(NmeaResultMessage(TNmeaResult::Fix), "");
}

} // namespace
} // namespace marevo
