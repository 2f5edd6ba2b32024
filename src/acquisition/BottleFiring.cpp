/*
 * Fires rosette bottles for a cast, either on the operator's request or automatically at
 * configured pressures on the way up. Each Pass takes the operator's posted confirmation and
 * request, then queues or starts automatic firings. It sends the fire command after the attention
 * delay, then waits first for the rosette to accept it and then for it to complete, with the b
 * flags marking the stage. Record closes every attempt by updating the local bottle lists and the
 * views. The main thread feeds the worker only through PostRequest and PostConfirm.
 */
#include "acquisition/BottleFiring.h"

#include "foundation/EventLog.h"
#include "foundation/Runtime.h"

#include <cmath>

namespace marevo {

namespace {

// Non-finite or non-positive seconds give 0 ms, so a missing wait or delay means no delay.
std::uint64_t Ms(double seconds) {
    return std::isfinite(seconds) && seconds > 0
               ? static_cast<std::uint64_t>(std::llround(seconds * 1000.0))
               : 0;
}

} // namespace

// Returns the first item in list order that still awaits the operator's confirmation, or null when
// there is none.
TBottleToFireInfo* TBottlesToFireCollection::FirstUnconfirmed() {
    for (TBottleToFireInfo& item : items_)
        if (!item.isTimeToFireValid)
            return &item;
    return nullptr;
}

// While the worker is firing, a new request only beeps, and with no worker the default request
// comes back. Otherwise the operator is asked about the requested bottle, or about the next free
// one for a first fire with no positive request.
TManualRequest ManualFireRequest(bool workerExists, bool firing, bool again, int requested,
                                 const TRosetteInfo& rosette, const IFiringCast::TBottles& list) {
    TManualRequest r;
    if (workerExists && firing) {
        r.action = TManualAction::Beep;
        return r;
    }
    if (!workerExists)
        return r;
    r.action = TManualAction::Ask;
    r.bottle = again || requested > 0 ? requested
                                      : NextFreeBottle(rosette, list.lastBottle, list.recorded);
    r.question = FireQuestion(again, r.bottle);
    return r;
}

TBottleFiring::TBottleFiring(IFiringCast& cast, IAcquiView& view, TFiringSetup setup,
                             std::function<void(const std::function<void()>&)> hand,
                             IAlarmSound* sound)
    : cast_(cast), view_(view), setup_(std::move(setup)), hand_(std::move(hand)), sound_(sound) {}

std::uint64_t TBottleFiring::Now() const { return Clock().TickMs(); }

void TBottleFiring::Log(const std::string& text) {
    WriteBottleLog(text, cast_.BtlStatus(), cast_.BtlNumber());
}

// Keeps the public flag and the copy read by the main thread in step; every change of the firing
// state goes through here.
void TBottleFiring::SetFiring(bool on) {
    FiringBottle = on;
    firingShared_ = on;
}

void TBottleFiring::Begin() {
    pending_ = {};
    // Clearing the served levels lets each bottle level be queued once again in this cast.
    levelsServed_.reset();
    bSendBottleFire = bWaitFireAccepted = bWaitFireCompleted = false;
    commandDue_ = false;
    SetFiring(false);
    requestPosted_ = false;
    confirm_ = 0;
    CurrentBottleNumber = setup_.firstBottle - 1;
    cast_.SetLastBottle(setup_.firstBottle - 1);
    list_ = cast_.Bottles();
    cast_.ResetSnapshot();
    tWaitBottle = Now();
}

void TBottleFiring::PostRequest(bool again, int bottle) {
    // Both values are packed into one 64-bit store so the pass reads them together: a refire of
    // bottle 5 gives 2^32 + 5. Casting the low 32 bits back to int32 restores the bottle,
    // including a negative one.
    request_ = (again ? std::int64_t{1} << 32 : 0) | std::uint32_t(bottle);
    requestPosted_ = true;
}

// Zero means nothing is posted, so a non-positive bottle is stored as -1, which stands for the
// wait dialog's Fire.
void TBottleFiring::PostConfirm(int bottle) { confirm_ = bottle > 0 ? bottle : -1; }

void TBottleFiring::Pass() {
    TakePosted();
    ManageAutomaticBottleFiring();
    if (bSendBottleFire)
        FireBottle(fireAgain_, fireBottle_);
    SendCommandWhenDue();
    if (bWaitFireAccepted)
        WaitForBottleAccepted();
    if (bWaitFireCompleted)
        WaitForBottleCompleted();
}

// The operator's confirmation and request, each read once.
void TBottleFiring::TakePosted() {
    // exchange(0) reads and clears in one step, so each confirmation is handled only once.
    if (const std::int32_t confirmed = confirm_.exchange(0)) {
        // The waiting-time dialog's "Fire": the oldest item goes now.
        if (confirmed < 0 && pending_.Count() > 0)
            pending_.Items(0).timeToFire = Now();
        for (int i = 0; i < pending_.Count(); ++i) {
            TBottleToFireInfo& item = pending_.Items(i);
            // Only the first unconfirmed item for that bottle is released. Its time is set to now,
            // so ManageAutomaticBottleFiring fires it later in this same pass.
            if (item.BottleNb == confirmed && !item.isTimeToFireValid) {
                item.isTimeToFireValid = true;
                item.timeToFire = Now();
                break;
            }
        }
        // The next one awaiting confirmation, oldest first.
        ShowNextConfirmation(false);
    }
    // A manual request made while an automatic firing started waits for its end.
    if (requestPosted_ && !FiringBottle) {
        // A request stays posted while a firing runs and is taken by the first pass after that
        // firing ends.
        const std::int64_t r = request_;
        fireAgain_ = ((r >> 32) & 1) != 0;
        fireBottle_ = static_cast<std::int32_t>(r & 0xFFFFFFFF);
        SetFiring(true);
        requestPosted_ = false;
        bSendBottleFire = true;
        bWaitFireAccepted = bWaitFireCompleted = false;
    }
}

void TBottleFiring::ShowNextConfirmation(bool closeOtherwise) {
    if (TBottleToFireInfo* next = pending_.FirstUnconfirmed()) {
        const std::string label = ConfirmLabel(next->BottleNb);
        const int bottle = next->BottleNb;
        hand_([&] { view_.ShowOperatorDialog(label, bottle); });
    } else if (closeOtherwise) {
        hand_([&] { view_.CloseOperatorDialog(); });
    }
}

void TBottleFiring::ManageAutomaticBottleFiring() {
    const TRosetteInfo& ros = setup_.rosette;
    // No automatic firing starts while another firing is under way, or when SamplingType is 0.
    if (FiringBottle || ros.SamplingType == 0)
        return;
    const std::uint64_t now = Now();
    // Due items, first in list order.
    for (int i = 0; i < pending_.Count(); ++i) {
        // The item is copied because Delete below removes it. Only one item fires per pass, and
        // the rest wait for later passes.
        const TBottleToFireInfo item = pending_.Items(i);
        if (!item.isTimeToFireValid || now < item.timeToFire)
            continue;
        // The item's position goes straight to the firing, past the operator's request slot.
        fireAgain_ = false;
        fireBottle_ = item.BottleNb;
        SetFiring(true);
        bSendBottleFire = true;
        bWaitFireAccepted = bWaitFireCompleted = false;
        hand_([&] { view_.PressFireButton(); });
        pending_.Delete(i);
        ShowNextConfirmation(true);
        return;
    }
    // New items, on the way up once the cast has been deeper than the start pressure. A pressure
    // the pipeline flags invalid reaches no level.
    const IFiringCast::TSnapshot snap = cast_.Snapshot();
    // The comparisons are written negated, so a NaN maximum pressure also returns early.
    if (!(snap.maxDownPres > ros.StartPressure.ToLongDouble()) ||
        snap.direction != DirectionUp || !snap.pres.Valid())
        return;
    const double wait = ros.WaitOnSampling.ToDouble();
    bool appended = false;
    for (int k = 1; k <= MaxBottles; ++k) {
        // A level counts as reached once the pressure has fallen to it or below it. With a level
        // of 500 and a pressure of 498, bottle k is queued; at a pressure of 510 it is not yet
        // queued.
        if (!ros.BottleList[k - 1] || !ros.BottleCheckList[k - 1] ||
            !(ros.BottlePressList[k - 1].ToLongDouble() >= snap.pres.value))
            continue;
        // Bottles already found not ready are skipped, and so are levels already queued, so each
        // level is queued at most once per Begin.
        if (list_.notReady.test(std::size_t(k)) || levelsServed_.test(std::size_t(k)))
            continue;
        levelsServed_.set(std::size_t(k));
        TBottleToFireInfo& item = pending_.Add();
        item.BottleNb = k;
        item.timeToFire = now + Ms(wait);
        // With OperatorAuth 1 the item needs no confirmation; otherwise it waits until TakePosted
        // releases it.
        item.isTimeToFireValid = ros.OperatorAuth == 1;
        appended = true;
        if (sound_)
            hand_([&] { sound_->Play(); });
    }
    if (!appended)
        return;
    // Items that need confirmation bring up the dialog for the oldest unconfirmed one. Without
    // confirmation, a positive wait shows the WaitLabel dialog with bottle 0.
    if (ros.OperatorAuth != 1) {
        ShowNextConfirmation(false);
    } else if (wait > 0) {
        const std::string label = WaitLabel(wait);
        hand_([&] { view_.ShowOperatorDialog(label, 0); });
    }
}

void TBottleFiring::FireBottle(bool again, int bottle) {
    Log("Start Fire Bottle");
    hand_([&] { view_.PressFireButton(); });
    if (again) {
        CurrentBottleNumber = bottle;
    } else {
        // A positional rosette fires the requested position when one is given; otherwise the next
        // free bottle is used.
        CurrentBottleNumber = PositionalRosette(setup_.rosette.RosetteType) && bottle != 0
                                  ? bottle
                                  : NextFreeBottle(setup_.rosette, list_.lastBottle,
                                                   list_.recorded);
        if (CurrentBottleNumber != 0) {
            list_.lastBottle = CurrentBottleNumber;
            const std::int32_t last = CurrentBottleNumber;
            hand_([&] { cast_.SetLastBottle(last); });
        }
    }
    bSendBottleFire = false;
    // A zero from NextFreeBottle, or any number outside 1 to MaxBottles, aborts the firing here,
    // so Record later indexes its bitsets only with a number in range.
    if (CurrentBottleNumber < 1 || CurrentBottleNumber > MaxBottles) {
        // No free position: nothing is sent to the rosette.
        Log("No bottle to fire - Abort firing");
        SetFiring(false);
        bWaitFireAccepted = bWaitFireCompleted = false;
        // The fire button stays enabled only while fewer bottles are recorded than are installed.
        const bool enable = list_.count < setup_.rosette.InstalledNb;
        hand_([&] { view_.SetFireButton(enable); });
        return;
    }
    // ^T now, the command after the attention delay, in a later pass.
    cast_.SendAttention();
    commandDue_ = true;
    // With an attention delay of 0.5 s, the command goes out on the first pass that comes 500 ms
    // or more later.
    commandAt_ = Now() + Ms(setup_.attentionDelay);
    SetFiring(true);
    bWaitFireAccepted = true;
    bWaitFireCompleted = false;
    tWaitBottle = Now();
    RefreshPanel();
    Log("END Fire Bottle");
}

void TBottleFiring::SendCommandWhenDue() {
    if (!commandDue_ || Now() < commandAt_)
        return;
    commandDue_ = false;
    // A command the port did not take shows as a missing acceptance.
    if (!cast_.SendFire(CurrentBottleNumber))
        WriteLog("Fire Bottle Cmd Error =" + std::to_string(CurrentBottleNumber));
    // The mark taken after sending lets WaitForBottleAccepted ignore status from frames that began
    // before the command.
    sentMark_ = cast_.ReceivedMark();
    tWaitBottle = Now();
}

void TBottleFiring::WaitForBottleAccepted() {
    if (commandDue_)
        return;
    // Only a frame that began after the command can answer it.
    const bool fresh = cast_.FrameMark() >= sentMark_;
    const TBottleStatus status = cast_.BtlStatus();
    if (fresh && status == btl_CmdOK) {
        Log("WaitForBottleAccepted - After if btl_CmdOK");
        bSendBottleFire = bWaitFireAccepted = false;
        bWaitFireCompleted = true;
        tWaitBottle = Now();
        RefreshPanel();
        return;
    }
    // tWaitBottle was restamped when the command went out, so AcceptTimeOutMs counts from the
    // command, not from the attention.
    const bool timedOut = Now() - tWaitBottle > AcceptTimeOutMs;
    const bool refused =
        fresh && status == btl_cmdError && cast_.BtlNumber() == CurrentBottleNumber;
    if (!timedOut && !refused)
        return;
    Log("Rosette Error - Abort firing");
    bSendBottleFire = bWaitFireAccepted = bWaitFireCompleted = false;
    tWaitBottle = Now();
    // A timeout without a refusal is recorded as no response; a refusal is recorded as a command
    // error.
    cast_.SetBtlState(CurrentBottleNumber, timedOut && !refused ? btl_NoResponse : btl_cmdError);
    Record();
}

void TBottleFiring::WaitForBottleCompleted() {
    const bool timedOut = Now() - tWaitBottle > Ms(setup_.fireTimeOut);
    const TBottleStatus status = cast_.BtlStatus();
    // Statuses ordered at or below btl_CmdOK mean the firing is still going on, so the wait lasts
    // until a later status arrives or the fire timeout passes.
    if (status <= btl_CmdOK && !timedOut)
        return;
    bSendBottleFire = bWaitFireAccepted = bWaitFireCompleted = false;
    if (status == btl_RosError) {
        Log("WaitForBottleCompleted - Rosette Error - Abort firing");
        tWaitBottle = Now();
    } else if (status <= btl_CmdOK) {
        Log("WaitForBottleCompleted - TimeOut");
        cast_.SetBtlState(cast_.BtlNumber(), btl_RosError);
    } else {
        Log("WaitForBottleCompleted - C_BtlStatus = btl_Closed");
    }
    Record();
}

void TBottleFiring::Record() {
    const int bottle = CurrentBottleNumber;
    const TBottleStatus status = cast_.BtlStatus();
    // Any status other than btl_Ready marks the bottle not ready, which keeps it out of later
    // automatic queuing.
    list_.recorded.set(std::size_t(bottle));
    if (status != btl_Ready)
        list_.notReady.set(std::size_t(bottle));
    else
        list_.notReady.reset(std::size_t(bottle));
    // The count is that of recorded bottles, and the fire button stays enabled while it is below
    // the installed number.
    list_.count = static_cast<int>(list_.recorded.count());
    const bool enable = list_.count < setup_.rosette.InstalledNb;
    SetFiring(false);
    const std::string panel = cast_.BottlePanel();
    hand_([&] {
        cast_.SetBottleValue(bottle);
        view_.SetFireButton(enable);
        view_.BottleFired(bottle, status);
        view_.ShowBottlePanel(panel);
    });
}

void TBottleFiring::RefreshPanel() {
    const std::string panel = cast_.BottlePanel();
    hand_([&] { view_.ShowBottlePanel(panel); });
}

} // namespace marevo
