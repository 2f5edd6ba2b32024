/*
 * Tests the table of named environment settings and the batch setter built on it. Each entry's
 * getter text must be accepted by its own setter and read back unchanged. Names must be unique and
 * found whatever their case. SetEnvironFields applies FIELD=VALUE assignments only when every one
 * passes, and it reports each refusal with its reason.
 */
#include "records/EnvironFields.h"

#include "records/Environ.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace marevo {
namespace {

TEST(EnvironFields, EveryFieldReadsBackWhatItShows) {
    TEnviron env("/nonexistent/");
    env.NMEAPrefix.Set("$GP");
    // Values away from the defaults, including a very small extended value, make the get, set and
    // get comparison below prove more than the defaults alone would.
    env.RefreshRate[0] = env.RefreshRate[1] = env.RefreshRate[2] = 1.5;
    env.ExtParScale = TExtended::FromDouble(1.069e-17);
    env.RemoteDepth.RefreshInterval = 10;
    std::set<std::string> names;
    for (const TEnvironField& f : EnvironFields()) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(names.insert(f.name).second) << "named twice";
        // Each field is written into a fresh copy, so a field that failed to store could not pass
        // by reading a value left there by an earlier field.
        TEnviron copy = env;
        std::string why;
        ASSERT_TRUE(f.set(copy, f.get(env), why)) << why;
        EXPECT_EQ(f.get(copy), f.get(env));
    }
    EXPECT_NE(FindEnvironField("nmeaprefix"), nullptr) << "names match whatever the case";
}

TEST(EnvironFields, ValuesAreCheckedAndStoredAllOrNoneAndTheListsFollowTheItems) {
    TEnviron env("/nonexistent/");
    env.RefreshRate[2] = 10;
    std::vector<std::string> refused;
    // All three GPS items are switched on in one batch, which passes the rule that they go
    // together. The item lists are rebuilt from the arrays, as the counts that follow show.
    ASSERT_TRUE(SetEnvironFields(env,
                                 {"NMEAParaArray[0]=1", "NMEAParaArray[1]=1", "NMEAParaArray[2]=1",
                                  "NMEAPrefix=GN", "ExtParaArray[0]=1", "CommDelay[3]=2.5"},
                                 refused));
    // A prefix given without the "$" is stored with it.
    EXPECT_EQ(env.NMEAPrefix.Get(), "$GN");
    EXPECT_EQ(env.NMEAParaList.count, 3);
    EXPECT_EQ(env.NMEAParaList.List[2], 808);
    EXPECT_EQ(env.ExtParaList.count, 1);
    EXPECT_EQ(env.CommDelay[3], 2.5);
    ASSERT_TRUE(SetEnvironFields(env, {"NMEAPrefix="}, refused)) << "no talker preferred";
    EXPECT_EQ(env.NMEAPrefix.Get(), "");

    const struct {
        std::string assignment;
        const char* reason;
    } refusals[] = {
        {"NMEAPrefix=$gp", "NMEAPrefix: must be \"$\" and two capital letters"},
        {"NMEAPrefix=$GPGGA", "NMEAPrefix: must be \"$\" and two capital letters"},
        {"NMEAParaArray[1]=0", "the GPS items latitude, longitude and GPS quality are switched on "
                               "or off together"},
        {"NMEAParaArray[0]=2", "NMEAParaArray[0]: must be a whole number from 0 to 1"},
        {"RefreshRate[2]=0", "RefreshRate[2]: must be above 0"},
        {"CommDelay[0]=-1", "CommDelay[0]: must be at least 0"},
        {"CommDelay[0]=nan", "CommDelay[0]: must be a number"},
        {"DataRoot=/tmp", "DataRoot: no such setting"},
        {"NMEAPrefix", "\"NMEAPrefix\": write FIELD=VALUE"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.assignment);
        // Each batch pairs a valid change of RefreshRate[2] with one bad assignment. The checks
        // after it show that the valid change was not stored either.
        EXPECT_FALSE(SetEnvironFields(env, {"RefreshRate[2]=3", r.assignment}, refused));
        // Although the vector is reused across calls, it holds exactly one entry after each call:
        // only this call's refusal, and nothing for the valid assignment.
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(r.reason), std::string::npos) << refused[0];
        EXPECT_EQ(env.RefreshRate[2], 10) << "nothing stored";
        EXPECT_EQ(env.NMEAParaList.count, 3);
    }
}

} // namespace
} // namespace marevo
