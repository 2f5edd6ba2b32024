/*
 * Tests of TBottleFiring on a fake clock, through a rig made of four fakes: a probe that logs the
 * commands sent and the bottles recorded, a view that logs button and dialog events, a beep
 * counter, and the setup. Make() builds the firing with a step runner that runs each posted step
 * at once, then calls Begin. Run and Idle call Pass every 10 ms of fake time, and Run also feeds a
 * frame every 40 ms. The cases cover manual firing, how each outcome is recorded, which position
 * each rosette style fires, when the controls are released, and automatic firing driven by
 * pressure levels.
 */
#include "acquisition/BottleFiring.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marevo {
namespace {

using test::TTestEnv;

// A probe whose frame heads the test sets; each Frame() is a new frame in the stream.
class TFakeFiringCast final : public IFiringCast {
public:
    int BtlNumber() const override { return number; }
    TBottleStatus BtlStatus() const override { return status; }
    // Lets the code under test overwrite the current head; the next Frame() sets it again.
    void SetBtlState(int n, TBottleStatus s) override {
        number = n;
        status = s;
    }
    // Frame() moves this mark on by 40 and moves the frame mark to the old value. The first frame
    // gives a frame mark of 0 and a received mark of 40; before any frame the frame mark is -1.
    std::int64_t ReceivedMark() const override { return received; }
    std::int64_t FrameMark() const override { return frameStart; }
    bool SendAttention() override {
        sent.push_back("^T");
        return true;
    }
    bool SendFire(int bottle) override {
        sent.push_back("FB " + std::to_string(bottle));
        return true;
    }
    TSnapshot Snapshot() const override { return snap; }
    void ResetSnapshot() override { snap = {}; }
    TBottles Bottles() const override { return list; }
    void SetLastBottle(std::int32_t b) override { list.lastBottle = b; }
    // Logs the bottle with the head status current at that moment and marks the position recorded.
    // Any status other than btl_Ready also marks it not ready, and count always equals the number
    // of recorded positions.
    void SetBottleValue(int b) override {
        recorded.push_back({b, status});
        list.recorded.set(std::size_t(b));
        if (status != btl_Ready)
            list.notReady.set(std::size_t(b));
        list.count = static_cast<int>(list.recorded.count());
    }
    std::string BottlePanel() const override { return "panel"; }

    // A frame arrives with this head.
    void Frame(int n, TBottleStatus s) {
        frameStart = received;
        received += 40;
        number = n;
        status = s;
    }

    int number = 0;
    TBottleStatus status = btl_Ready;
    std::int64_t received = 0, frameStart = -1;
    std::vector<std::string> sent;
    TSnapshot snap;
    TBottles list;
    // The defaulted == lets a test compare a whole recording log in one check.
    struct TRecorded {
        int bottle;
        TBottleStatus status;
        bool operator==(const TRecorded&) const = default;
    };
    std::vector<TRecorded> recorded;
};

class TFiringView final : public IAcquiView {
public:
    void PressFireButton() override { events.push_back("press"); }
    // true logs "release" and false logs "off", so the event lists read as button states.
    void SetFireButton(bool enable) override { events.push_back(enable ? "release" : "off"); }
    void ShowOperatorDialog(const std::string& label, int) override { dialogs.push_back(label); }
    void CloseOperatorDialog() override { events.push_back("close"); }
    std::vector<std::string> events;
    std::vector<std::string> dialogs;
};

struct TBeeps final : public IAlarmSound {
    void Play() override { ++count; }
    int count = 0;
};

// Installs positions 1..positions, stored from index 0. FirstInstalled is 0 when there are no
// positions, and both the waiting time and the start pressure are zero.
TRosetteInfo Rosette(int type, int positions) {
    TRosetteInfo r{};
    r.RosetteType = static_cast<TRosetteType>(type);
    r.MaxBottlePos = positions;
    for (int k = 0; k < positions; ++k)
        r.BottleList[k] = 1;
    r.InstalledNb = positions;
    r.FirstInstalled = positions > 0 ? 1 : 0;
    r.LastInstalled = positions;
    r.WaitOnSampling = TExtended::FromDouble(0);
    r.StartPressure = TExtended::FromDouble(0);
    return r;
}

// A firing on the fake clock, a pass every 10 ms.
struct TRig {
    // An attentionDelay of 0.2 matches the command leaving about 200 ms after "^T" in the manual
    // test.
    explicit TRig(TRosetteInfo r, int first = 1) {
        setup.rosette = r;
        setup.fireTimeOut = 5;
        setup.attentionDelay = 0.2;
        setup.firstBottle = first;
    }
    // Replaces any earlier firing. The step runner calls each step inline, so posted requests take
    // effect within the call that posts them.
    TBottleFiring& Make() {
        firing = std::make_unique<TBottleFiring>(
            cast, view, setup, [](const std::function<void()>& step) { step(); }, &beeps);
        firing->Begin();
        return *firing;
    }
    // Passes for ms of fake time; a frame with the given head every 40 ms.
    void Run(std::uint64_t ms, int number, TBottleStatus status) {
        for (std::uint64_t t = 0; t < ms; t += 10) {
            if (t % 40 == 0)
                cast.Frame(number, status);
            firing->Pass();
            env.clock.AdvanceMs(10);
        }
    }
    // Passes without frames.
    void Idle(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 10) {
            firing->Pass();
            env.clock.AdvanceMs(10);
        }
    }

    TTestEnv env;
    TFakeFiringCast cast;
    TFiringView view;
    TBeeps beeps;
    TFiringSetup setup;
    std::unique_ptr<TBottleFiring> firing;
};

TEST(BottleFiring, ManualFiringSendsAttentionThenCommandAndRecordsTheClosedBottle) {
    // First bottle 5, so Make leaves LastBottle at 4, one below it.
    TRig rig(Rosette(ro_1014, 12), 5);
    TBottleFiring& f = rig.Make();
    EXPECT_EQ(rig.cast.list.lastBottle, 4);
    // Asking for position 0 on a positional rosette fires the position after LastBottle: 4 + 1 =
    // 5.
    f.PostRequest(false, 0);
    EXPECT_TRUE(f.Firing());
    // Ten passes reach 100 ms, which is short of the 200 ms attention delay.
    rig.Idle(100);
    // The command waits for the attention delay; the passes go on meanwhile.
    EXPECT_EQ(rig.cast.sent, std::vector<std::string>{"^T"});
    rig.Idle(150);
    EXPECT_EQ(rig.cast.sent, (std::vector<std::string>{"^T", "FB 5"}));
    // The command was accepted, so the firing now waits for completion.
    rig.Run(1000, 5, btl_CmdOK);
    EXPECT_TRUE(f.bWaitFireCompleted);
    // The Closed head ends the firing and records the bottle with that status. LastBottle then
    // becomes the fired position.
    rig.Run(100, 5, btl_Closed);
    EXPECT_FALSE(f.Firing());
    EXPECT_EQ(rig.cast.recorded, (std::vector<TFakeFiringCast::TRecorded>{{5, btl_Closed}}));
    EXPECT_EQ(rig.cast.list.lastBottle, 5);
    EXPECT_EQ(rig.view.events, (std::vector<std::string>{"press", "release"}));
}

// Each outcome is recorded once, with its status, and releases the controls.
TEST(BottleFiring, OutcomesAreRecordedOnceWithTheirStatus) {
    // The recorded field of the rosette-error row is not used; the expected status for that row is
    // chosen below.
    struct TCase {
        const char* name;
        TBottleStatus head;      // what the frame heads say after the command
        std::uint64_t runMs;     // how long they say it
        TBottleStatus recorded;
    } cases[] = {
        {"no answer", btl_Ready, 6000, btl_NoResponse},
        {"command error", btl_cmdError, 500, btl_cmdError},
        {"rosette error", btl_RosError, 500, btl_Ready}, // accepted first, below
        {"completion time-out", btl_CmdOK, 8000, btl_RosError},
    };
    for (const TCase& c : cases) {
        TRig rig(Rosette(ro_1014, 12));
        TBottleFiring& f = rig.Make();
        f.PostRequest(false, 3);
        // 300 ms covers the attention delay, so the command is out before the first frame.
        rig.Idle(300);
        if (std::string(c.name) == "rosette error") {
            // The rosette error only counts after an acceptance, so the row first sends CmdOK
            // heads and then RosError heads.
            rig.Run(200, 3, btl_CmdOK);
            rig.Run(c.runMs, 3, btl_RosError);
        } else {
            // A Ready head for 6000 ms is never taken as acceptance and gives NoResponse. CmdOK
            // held for 8000 ms never reaches completion and is recorded as RosError.
            rig.Run(c.runMs, 3, c.head);
        }
        const TBottleStatus expected =
            std::string(c.name) == "rosette error" ? btl_RosError : c.recorded;
        ASSERT_EQ(rig.cast.recorded.size(), 1u) << c.name;
        EXPECT_EQ(rig.cast.recorded[0].bottle, 3) << c.name;
        EXPECT_EQ(rig.cast.recorded[0].status, expected) << c.name;
        EXPECT_FALSE(f.Firing()) << c.name;
        // Each outcome returns the button to "release", because ten of twelve positions are still
        // free.
        EXPECT_EQ(rig.view.events.back(), "release") << c.name;
    }
}

TEST(BottleFiring, AcceptanceAtExactlyFourSecondsStillWaits) {
    TRig rig(Rosette(ro_1014, 12));
    TBottleFiring& f = rig.Make();
    f.PostRequest(false, 2);
    // Twenty passes, from 0 to 190 ms, leave the clock at 200 ms with the command not yet sent.
    rig.Idle(200);
    f.Pass(); // the command goes now: the acceptance wait starts here
    ASSERT_EQ(rig.cast.sent.size(), 2u);
    // A gap exactly equal to the limit still counts as waiting; one millisecond more records
    // NoResponse.
    rig.env.clock.AdvanceMs(AcceptTimeOutMs);
    f.Pass();
    EXPECT_TRUE(f.bWaitFireAccepted);
    rig.env.clock.AdvanceMs(1);
    f.Pass();
    EXPECT_FALSE(f.bWaitFireAccepted);
    ASSERT_EQ(rig.cast.recorded.size(), 1u);
    EXPECT_EQ(rig.cast.recorded[0].status, btl_NoResponse);
}

// A "Firing" status left over from a firing that timed out is not the answer to the next command.
TEST(BottleFiring, AStaleAcceptanceDoesNotCount) {
    TRig rig(Rosette(ro_1014, 12));
    TBottleFiring& f = rig.Make();
    // This CmdOK head arrives before the command, so its frame mark comes before the send.
    rig.cast.Frame(1, btl_CmdOK); // before the command
    f.PostRequest(false, 2);
    // More than four seconds of passes without a frame, so the acceptance wait runs out.
    rig.Idle(4500); // no frame after the command
    ASSERT_EQ(rig.cast.recorded.size(), 1u);
    EXPECT_EQ(rig.cast.recorded[0].status, btl_NoResponse);
}

TEST(BottleFiring, ThePositionFiredByStyle) {
    struct TCase {
        const char* name;
        int type;
        bool again;
        int requested;
        std::int32_t fired;
        std::int32_t lastAfter;
    } cases[] = {
        {"positional asks 0: next after first bottle 5", ro_1014, false, 0, 5, 5},
        {"positional fires what it is asked", ro_SBE, false, 9, 9, 9},
        {"sequential item for 7 fires the next one", ro_1015, false, 7, 5, 5},
        {"fire again keeps LastBottle", ro_1015, true, 2, 2, 4},
    };
    for (const TCase& c : cases) {
        TRig rig(Rosette(c.type, 12), 5);
        TBottleFiring& f = rig.Make();
        f.PostRequest(c.again, c.requested);
        rig.Idle(300);
        EXPECT_EQ(f.CurrentBottleNumber, c.fired) << c.name;
        // The command text carries the fired position.
        EXPECT_EQ(rig.cast.sent.back(), "FB " + std::to_string(c.fired)) << c.name;
        EXPECT_EQ(rig.cast.list.lastBottle, c.lastAfter) << c.name;
    }
}

TEST(BottleFiring, NoFreePositionSendsNothing) {
    TRig rig(Rosette(ro_1015, 2));
    // Both installed positions of the two-position rosette are already recorded.
    rig.cast.list.recorded.set(1);
    rig.cast.list.recorded.set(2);
    rig.cast.list.count = 2;
    TBottleFiring& f = rig.Make();
    // NextFreeBottle returns 0 when no installed position is free.
    EXPECT_EQ(NextFreeBottle(rig.setup.rosette, 0, rig.cast.list.recorded), 0);
    f.PostRequest(false, 0);
    rig.Idle(300);
    EXPECT_TRUE(rig.cast.sent.empty());
    EXPECT_FALSE(f.Firing());
    // With no position to fire, nothing is sent and the button goes "off" instead of "release".
    EXPECT_EQ(rig.view.events.back(), "off");
}

TEST(BottleFiring, ControlsGoOffWhenTheCastHoldsEveryInstalledBottle) {
    TRig rig(Rosette(ro_1014, 2));
    TBottleFiring& f = rig.Make();
    for (int bottle : {1, 2}) {
        f.PostRequest(false, bottle);
        rig.Idle(300);
        rig.Run(200, bottle, btl_CmdOK);
        rig.Run(100, bottle, btl_Closed);
    }
    // After bottle 1 the button is released. After bottle 2 every installed position is recorded,
    // so it goes off.
    EXPECT_EQ(rig.view.events,
              (std::vector<std::string>{"press", "release", "press", "off"}));
}

TEST(BottleFiring, AManualRequestWhileFiringBeeps) {
    IFiringCast::TBottles list;
    list.lastBottle = 3;
    const TRosetteInfo r = Rosette(ro_1014, 12);
    // With the second flag set the result is Beep. With the first flag clear it is Release.
    // Otherwise it asks about LastBottle + 1 = 4, or, with the third flag set, about the requested
    // position 2.
    EXPECT_EQ(ManualFireRequest(true, true, false, 0, r, list).action, TManualAction::Beep);
    EXPECT_EQ(ManualFireRequest(false, false, false, 0, r, list).action, TManualAction::Release);
    const TManualRequest ask = ManualFireRequest(true, false, false, 0, r, list);
    EXPECT_EQ(ask.action, TManualAction::Ask);
    EXPECT_EQ(ask.question, "Are you sure you want to fire bottle 4?");
    EXPECT_EQ(ManualFireRequest(true, false, true, 2, r, list).question,
              "Are you sure you want to fire again bottle 2?");
}

// Automatic rosette: levels 30 and 20 dbar, start pressure 40.
struct TAutoRig : TRig {
    // Four positions, and only positions 1 and 2 are checked. The automatic sampling type needs
    // the cast to have gone below 40 dbar before levels count. auth and wait set the operator
    // authorisation and the waiting time in seconds.
    explicit TAutoRig(int auth, double wait) : TRig(Rosette(ro_1014, 4)) {
        TRosetteInfo& r = setup.rosette;
        r.SamplingType = 1;
        r.OperatorAuth = auth;
        r.WaitOnSampling = TExtended::FromDouble(wait);
        r.StartPressure = TExtended::FromDouble(40);
        r.BottleCheckList[0] = r.BottleCheckList[1] = 1;
        r.BottlePressList[0] = TExtended::FromDouble(30);
        r.BottlePressList[1] = TExtended::FromDouble(20);
    }
    void At(float pres, TDirection dir, long double deepest, bool valid = true) {
        // An invalid reading stores InvalidFV whatever pressure is passed.
        cast.snap.pres = valid ? TFlaggedValue{pres, 0} : InvalidFV;
        cast.snap.direction = dir;
        cast.snap.maxDownPres = deepest;
    }
};

TEST(BottleFiring, AutomaticItemsOnlyOnTheWayUpFromBelowTheStartPressure) {
    struct TCase {
        const char* name;
        float pres;
        TDirection dir;
        long double deepest;
        bool valid;
        int items;
    } cases[] = {
        {"down-cast", 25, DirectionDown, 60, true, 0},
        {"never below start", 25, DirectionUp, 35, true, 0},
        {"up at 25: level 30 reached", 25, DirectionUp, 60, true, 1},
        {"up at 15: both", 15, DirectionUp, 60, true, 2},
        {"invalid pressure", 0, DirectionUp, 60, false, 0},
    };
    for (const TCase& c : cases) {
        TAutoRig rig(1, 10);
        TBottleFiring& f = rig.Make();
        rig.At(c.pres, c.dir, c.deepest, c.valid);
        f.ManageAutomaticBottleFiring();
        // A second call with the same snapshot must neither add items nor beep again.
        f.ManageAutomaticBottleFiring(); // the same levels make no second item
        EXPECT_EQ(f.Pending().Count(), c.items) << c.name;
        EXPECT_EQ(rig.beeps.count, c.items) << c.name;
    }
}

TEST(BottleFiring, WaitingTimeThenEachItemFiresOnceInTurn) {
    TAutoRig rig(1, 10);
    TBottleFiring& f = rig.Make();
    rig.At(15, DirectionUp, 60);
    f.ManageAutomaticBottleFiring();
    EXPECT_EQ(rig.view.dialogs, std::vector<std::string>{"Next bottles will be fired in 10 seconds!"});
    // The waiting time is 10 s, so nothing is sent at 9.9 s.
    rig.Idle(9900);
    EXPECT_TRUE(rig.cast.sent.empty());
    rig.Idle(400);
    // The command goes out after the waiting time plus the attention delay.
    EXPECT_EQ(rig.cast.sent, (std::vector<std::string>{"^T", "FB 1"}));
    rig.Run(200, 1, btl_CmdOK);
    rig.Run(100, 1, btl_Closed);
    // The passes after bottle 1 closes start the next item, whose command goes to bottle 2.
    rig.Idle(300);
    rig.Run(200, 2, btl_CmdOK);
    rig.Run(100, 2, btl_Closed);
    // Two more seconds of Closed heads must not record bottle 2 a second time.
    rig.Run(2000, 2, btl_Closed);
    EXPECT_EQ(rig.cast.recorded, (std::vector<TFakeFiringCast::TRecorded>{{1, btl_Closed},
                                                                          {2, btl_Closed}}));
}

// Authorisation "Yes" with two levels reached in one pass: the dialog asks for the oldest, then
// for the next; both fire.
TEST(BottleFiring, TwoItemsAwaitingFireBothFire) {
    // With authorisation 0 and no waiting time, each item waits for the operator.
    TAutoRig rig(0, 0);
    TBottleFiring& f = rig.Make();
    rig.At(15, DirectionUp, 60);
    f.ManageAutomaticBottleFiring();
    EXPECT_EQ(rig.view.dialogs, std::vector<std::string>{"Click Fire to close bottle 1!"});
    rig.Idle(1000);
    EXPECT_TRUE(rig.cast.sent.empty());
    // Confirming fires the oldest item, and the dialog moves on to the next one.
    f.PostConfirm(1);
    rig.Idle(300);
    EXPECT_EQ(rig.view.dialogs.back(), "Click Fire to close bottle 2!");
    rig.Run(200, 1, btl_CmdOK);
    rig.Run(100, 1, btl_Closed);
    f.PostConfirm(2);
    rig.Idle(300);
    rig.Run(200, 2, btl_CmdOK);
    rig.Run(100, 2, btl_Closed);
    EXPECT_EQ(rig.cast.recorded, (std::vector<TFakeFiringCast::TRecorded>{{1, btl_Closed},
                                                                          {2, btl_Closed}}));
    EXPECT_EQ(f.Pending().Count(), 0);
}

// A manual request made while an automatic firing runs waits for its end and keeps its own
// position; the automatic items keep theirs.
TEST(BottleFiring, AManualRequestDuringAnAutomaticFiringFiresNextWithItsPosition) {
    TAutoRig rig(1, 0);
    TBottleFiring& f = rig.Make();
    rig.At(15, DirectionUp, 60);
    // No explicit ManageAutomaticBottleFiring call here: the passes alone create items 1 and 2 and
    // fire 1.
    rig.Idle(300); // items 1 and 2; 1 fires
    ASSERT_EQ(rig.cast.sent, (std::vector<std::string>{"^T", "FB 1"}));
    // Posted while bottle 1 fires, this request waits its turn and fires position 4, ahead of
    // automatic item 2.
    f.PostRequest(false, 4);
    rig.Run(200, 1, btl_CmdOK);
    rig.Run(100, 1, btl_Closed);
    rig.Idle(300);
    rig.Run(200, 4, btl_CmdOK);
    rig.Run(100, 4, btl_Closed);
    rig.Idle(300);
    rig.Run(200, 2, btl_CmdOK);
    rig.Run(100, 2, btl_Closed);
    EXPECT_EQ(rig.cast.recorded,
              (std::vector<TFakeFiringCast::TRecorded>{{1, btl_Closed}, {4, btl_Closed},
                                                       {2, btl_Closed}}));
}

TEST(BottleFiring, APositionRecordedOtherThanReadyGetsNoItem) {
    TAutoRig rig(1, 0);
    // Position 1 is already recorded with a status other than Ready.
    rig.cast.list.recorded.set(1);
    rig.cast.list.notReady.set(1);
    TBottleFiring& f = rig.Make();
    rig.At(15, DirectionUp, 60);
    f.ManageAutomaticBottleFiring();
    ASSERT_EQ(f.Pending().Count(), 1);
    // Only position 2 gets an item, and with a waiting time of 0 no dialog opens.
    EXPECT_EQ(f.Pending().Items(0).BottleNb, 2);
    EXPECT_TRUE(rig.view.dialogs.empty()); // no waiting time: no dialog
}

// A sequential rosette fires its next free position whatever the level: levels 3 and 5 reached
// on the way up fire one bottle each (positions 1 and 2), however long the levels stay passed.
TEST(BottleFiring, ASequentialRosetteFiresOneBottlePerLevel) {
    TRig rig(Rosette(ro_1015, 6));
    TRosetteInfo& r = rig.setup.rosette;
    r.SamplingType = 1;
    r.OperatorAuth = 1;
    r.StartPressure = TExtended::FromDouble(40);
    for (int k : {3, 5}) {
        r.BottleCheckList[k - 1] = 1;
        // 35 - 5k gives 20 dbar for position 3 and 10 dbar for position 5.
        r.BottlePressList[k - 1] = TExtended::FromDouble(35 - 5 * k); // 20 and 10 dbar
    }
    TBottleFiring& f = rig.Make();
    // 5 dbar on the way up, deepest 60, so both levels have been passed.
    rig.cast.snap = {{5, 0}, DirectionUp, 60};
    for (int firing = 0; firing < 5; ++firing) {
        rig.Idle(300);
        // The heads echo LastBottle, which follows each firing. Rounds with no item send nothing,
        // and nothing more is recorded.
        rig.Run(200, rig.cast.list.lastBottle, btl_CmdOK);
        rig.Run(100, rig.cast.list.lastBottle, btl_Closed);
    }
    EXPECT_EQ(rig.cast.recorded, (std::vector<TFakeFiringCast::TRecorded>{{1, btl_Closed},
                                                                          {2, btl_Closed}}));
    EXPECT_EQ(f.Pending().Count(), 0);
}

} // namespace
} // namespace marevo
