// The station's fields of a new cast: the name proposed after the last cast's, and what an
// applied set changes in the header the cruise file prepared.

#include "records/CastInfo.h"
#include "records/Station.h"

#include <gtest/gtest.h>

#include <string>

namespace marevo {
namespace {

TEST(StationTest, TheNextNameCountsUpTheNumberItEndsIn) {
    const std::string forty(39, 'x');
    const struct {
        const char* last;
        std::string next;
    } cases[] = {
        {"Station 12", "Station 13"},
        {"Station 9", "Station 10"},
        {"St09", "St10"},
        {"CTD-099", "CTD-100"},
        {"999", "1000"},
        {"Cast 4", "Cast 5"},
        {"A12B", "A12B"},     // no number at its end: the same station again
        {"", ""},
        {"12345678901234567890123456789", "12345678901234567890123456790"}, // beyond 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextStationName(c.last), c.next) << c.last;
    // A name that would outgrow the header's 40 characters stays as it is.
    EXPECT_EQ(NextStationName(forty + "9"), forty + "9");
    EXPECT_EQ(NextStationName(forty + "8"), forty + "9");
}

TEST(StationTest, TheProposalFollowsTheLastCastOrTheCruiseHeader) {
    TCastInfo last;
    last.ID = 7;
    last.InfoStr[1].Set("Station 12");
    last.InfoStr[4].Set("J. Doe");
    last.comment.Set("bottle 3 leaked");
    last.BottomValue[3] = {812.0f, 0, {0, 0, 0}};
    const TStationFields next = NextStation(last);
    EXPECT_EQ(next.station, "Station 13");
    EXPECT_EQ(next.operatorName, "J. Doe");
    EXPECT_EQ(next.comment, ""); // a cast's own note, not carried on
    EXPECT_FALSE(next.seaBedDepth);

    TCastInfo cruise; // a cruise without casts: its name is the cruise's
    cruise.ID = 0;
    cruise.InfoStr[1].Set("CR");
    cruise.InfoStr[4].Set("A. Roe");
    EXPECT_EQ(NextStation(cruise).station, "Cast 1");
    EXPECT_EQ(NextStation(cruise).operatorName, "A. Roe");
}

TEST(StationTest, OnlyTheFieldsGivenChangeTheHeader) {
    TCastInfo prepared;
    prepared.ID = 8;
    prepared.InfoStr[1].Set("Cast 8");
    prepared.InfoStr[4].Set("J. Doe");
    prepared.comment.Set("");

    TCastInfo h = prepared;
    TStationFields{}.ApplyTo(h);
    EXPECT_EQ(h.InfoStr[1].Get(), "Cast 8");
    EXPECT_EQ(h.InfoStr[4].Get(), "J. Doe");
    EXPECT_EQ(h.BottomValue[3], prepared.BottomValue[3]);

    h = prepared;
    TStationFields{std::string(), std::string("A. Roe"), std::string("calm"), 1234.5f}.ApplyTo(h);
    EXPECT_EQ(h.InfoStr[1].Get(), "Cast 8"); // an emptied station keeps the cast's name
    EXPECT_EQ(h.InfoStr[4].Get(), "A. Roe");
    EXPECT_EQ(h.comment.Get(), "calm");
    EXPECT_EQ(h.BottomValue[3], (TFlaggedValue{1234.5f, 0, {0, 0, 0}}));

    h = prepared;
    TStationFields{std::string("Station 13"), std::nullopt, std::nullopt, std::nullopt}.ApplyTo(h);
    EXPECT_EQ(h.InfoStr[1].Get(), "Station 13");
    EXPECT_EQ(h.InfoStr[4].Get(), "J. Doe");
}

} // namespace
} // namespace marevo
