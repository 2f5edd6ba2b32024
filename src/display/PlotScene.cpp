/*
 * Keeps the plot's layout and scale frames in step with the configuration's plot list and the
 * loaded cast. Each rebuild resolves the plot list first, then computes automatic ranges, sets the
 * scales and prepares PlotFrame. SetPlot does a full rebuild, SetPlotA refreshes periodically
 * during acquisition, and SetPlotB with PrepareOverlay draws batch overlays on fixed axes.
 * myresize changes the layout size and then rebuilds. Most entry points run their body inside
 * Guard with a log text and return Guard's result.
 */
#include "display/PlotScene.h"

#include "display/LiveRange.h"
#include "display/PlotHost.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "parameters/Parameter.h"
#include "platform/Clock.h"
#include "processing/Collections.h"
#include "processing/ConfigAuto.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"

#include <algorithm>
#include <cmath>

namespace marevo {

TPlotScene::TPlotScene(TConfig& config, TParamCollection& cast, IPlotHost& host)
    : config_(config), cast_(cast), host_(host) {
    // Frame k carries scale index k from the start; element 0 of XScaleFrames is never touched by
    // these loops.
    for (int k = 1; k <= MaxXScales; ++k)
        XScaleFrames[k].ScaleIndex = k;
}

int TPlotScene::EntryCount() const {
    // The clamp keeps a negative or overlong list count from reaching past the nine entries.
    return std::clamp(config_.GenCfg.ParaPlotList.count, 0, MaxPlotEntries);
}

bool TPlotScene::HasData() const {
    return cast_.Loaded.TypeLoaded != FileTypeNone;
}

void TPlotScene::LayoutNow() {
    const int count = config_.GenCfg.ParaPlotList.count;
    // The log entry is written once per overlong stretch: the flag resets only when the count
    // comes back within range, so repeated resizes do not repeat it.
    if (count > MaxPlotEntries) {
        // Only eight horizontal scale frames exist.
        if (!overlongListLogged_)
            WriteLog("Error in TPlotMainFrame.Resize the plot list holds " + std::to_string(count) +
                     " entries; entries after the ninth are not shown");
        overlongListLogged_ = true;
    } else {
        overlongListLogged_ = false;
    }
    // The layout is rebuilt from the current width and height with the clamped entry count.
    layout_ = PlotLayout(layout_.width, layout_.height, EntryCount());
}

void TPlotScene::myresize(std::int32_t width, std::int32_t height) {
    layout_.width = width;
    layout_.height = height;
    LayoutNow();
    SetPlot();
}

// With show false, Visible is only ever cleared here, never set; this is how SetPlotA refreshes
// the scales without showing frames again.
bool TPlotScene::SetScales(bool show) {
    LayoutNow();
    const int n = layout_.n;
    const TRect& plot = layout_.plot;
    if (n < 1) {
        // Nothing to plot against: no scale at all.
        YScaleFrame.Visible = false;
        for (auto& f : XScaleFrames)
            f.Visible = false;
        return false;
    }
    // Entry 0 runs from ScaleMax(0) at the top to ScaleMin(0) at the bottom, always linear.
    YScaleFrame.theScale.SetScale(plot.left, plot.top, config_.ScaleName(0), false, 1, 0,
                                  config_.ScaleMin(0), config_.ScaleMax(0), gauche,
                                  plot.Height() - 1);
    if (show)
        YScaleFrame.Visible = true;
    for (int k = 1; k <= MaxXScales; ++k) {
        TXScaleFrame& f = XScaleFrames[k];
        // Frames at or beyond the entry count are hidden: with n = 3, frames 1 and 2 are set and
        // frames 3..8 are hidden.
        if (k >= n) {
            f.Visible = false;
            continue;
        }
        f.ScaleIndex = k;
        f.Enabled = config_.GenCfg.ParaPlotList.Avail[k] != 0;
        // Each horizontal scale gets its own Guard and log text, separate from the caller's.
        Guard({"Error in TXScaleFrame.SetScale"}, [&] {
            f.theScale.SetScale(plot.left, 0, config_.ScaleName(k), config_.ScaleLog(k), 1,
                                config_.ScaleColor(k), config_.ScaleMax(k), config_.ScaleMin(k),
                                bas, plot.Width());
        });
        if (show)
            f.Visible = true;
    }
    return true;
}

bool TPlotScene::SetPlot() {
    return Guard({"Error in TPlotMainFrame.SetPlot"}, [&] {
        // This is set before the data check, so a plain rebuild always asks for curves; SetPlotB
        // clears it afterwards.
        CurvesRequested = true;
        ResolvePlotList();
        // Without a loaded file everything is hidden and the series copy is dropped, so nothing
        // stale is painted.
        if (!HasData()) {
            YScaleFrame.Visible = false;
            for (auto& f : XScaleFrames)
                f.Visible = false;
            PlotVisible = false;
            MenuEnabled = false;
            RemoveScaleEnabled = false;
            PlotFrame.Prepared = false;
            PlotFrame.ClearSeries();
            return;
        }
        MenuEnabled = true;
        RemoveScaleEnabled = false;
        const bool live = cast_.Acqui.RealTimeOn;
        // During acquisition, ranges and series wait for SetPlotA; clearing liveAutoDone_ makes
        // the next SetPlotA compute ranges whatever the time gap.
        if (live)
            liveAutoDone_ = false; // computed from the data the next refresh takes
        else
            ScanAuto();
        SetScales(true);
        PlotFrame.Prepare(config_, layout_);
        if (!live)
            PlotFrame.TakeSeries(cast_, config_);
        PlotVisible = true;
    });
}

bool TPlotScene::SetPlotA() {
    return Guard({"Error in TPlotMainFrame.SetPlotA", "Plotting data"}, [&] {
        ResolvePlotList();
        // The copy first: whether a curve left its range is read from it.
        PlotFrame.TakeSeries(cast_, config_);
        const TGenConfig& gen = config_.GenCfg;
        const std::uint64_t now = Clock().TickMs();
        // Ranges from no row at all are no ranges: they wait for the first row.
        if ((gen.DrawAutoX || gen.DrawAutoY) && !PlotFrame.series.vertical.empty() &&
            (!liveAutoDone_ || now - liveAutoAt_ >= LiveAutoGapMs)) {
            // On the cast's first computation no sides are checked: left stays all zero and the
            // test below passes through !liveAutoDone_.
            const TLeftSides left = liveAutoDone_ ? LeftSides() : TLeftSides{};
            const bool any = std::any_of(left.begin(), left.end(), [](auto l) { return l != 0; });
            if (!liveAutoDone_ || any) {
                // The ranges shown before the rescan are kept so WidenLiveRanges can measure
                // against them; entries without a parameter keep a default range.
                TShownRanges shown{};
                for (int k = 0; k < EntryCount(); ++k)
                    if (config_.PlotParaPtr[static_cast<std::size_t>(k)])
                        shown[static_cast<std::size_t>(k)] = {config_.ScaleMin(k),
                                                              config_.ScaleMax(k)};
                ScanAuto();
                WidenLiveRanges(liveAutoDone_ ? &shown : nullptr, left);
                liveAutoDone_ = true;
                liveAutoAt_ = now;
            }
        }
        // show false: frames hidden or shown by the last full rebuild stay as they were.
        SetScales(false);
        PlotFrame.Prepare(config_, layout_);
    });
}

bool TPlotScene::SetPlotB() {
    return Guard({"Error in TPlotMainFrame.SetPlot"}, [&] {
        SetPlot();
        // The overlay starts empty: curves come with each DrawCurves, on these axes.
        CurvesRequested = false;
        // The axis factors SetPlot prepared are remembered, then Prepared is cleared so nothing is
        // drawn until PrepareOverlay restores it.
        overlayAxes_ = PlotFrame.Prepared;
        PlotFrame.Prepared = false;
    });
}

bool TPlotScene::PrepareOverlay() {
    // The axes are the ones drawn: another cast's automatic ranges must not move its curve.
    PlotFrame.Prepared = overlayAxes_;
    // False when SetPlotB had no prepared axes, or when TakeSeries returns false.
    return overlayAxes_ && PlotFrame.TakeSeries(cast_, config_);
}

void TPlotScene::ResolvePlotList() {
    config_.SetParaPtr(config_.GenCfg.ParaPlotList, config_.PlotParaPtr,
                       TConfigCollections(cast_, ProbeParamCol()));
}

void TPlotScene::ScanAuto() {
    const TGenConfig& gen = config_.GenCfg;
    // Nothing is scanned when neither automatic mode is on, which leaves the parameters' earlier
    // AutoMin and AutoMax in place.
    if (gen.DrawAutoX || gen.DrawAutoY)
        ScanForAuto(config_, cast_, gen.DrawAutoY != 0, gen.DrawAutoX != 0,
                    &PlotFrame.DerivedColumns());
}

void TPlotScene::WidenLiveRanges(const TShownRanges* shown, const TLeftSides& left) {
    const TGenConfig& gen = config_.GenCfg;
    const int n = EntryCount();
    std::array<TParameter*, MaxPlotEntries> para{};
    TShownRanges fresh{};
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        TParameter* p = config_.PlotParaPtr[i];
        // Entry 0 follows Auto Y; a horizontal entry follows Auto X only when its parameter's
        // EnableXAutoScale is 0.
        const bool automatic = k == 0
                                   ? gen.DrawAutoY != 0
                                   : gen.DrawAutoX != 0 && p && p->ParaScale.EnableXAutoScale == 0;
        if (!p || !automatic)
            continue;
        para[i] = p;
        fresh[i] = {p->ParaScale.AutoMin.ToLongDouble(), p->ParaScale.AutoMax.ToLongDouble()};
    }
    const auto same = [](const TAxisRange& a, const TAxisRange& b) {
        return a.min == b.min && a.max == b.max;
    };
    for (std::size_t i = 0; i < para.size(); ++i) {
        TParameter* p = para[i];
        // A parameter on two axes keeps one range: widened twice it would grow at each refresh.
        if (!p || std::find(para.begin(), para.begin() + static_cast<std::ptrdiff_t>(i), p) !=
                      para.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        // Axes that shared a range (one family of sensors) go on sharing it: the sides any of
        // them left count for all.
        std::uint8_t sides = 0;
        // Example: entries 1 and 2 have the same fresh range 0..10 and the same shown range; if
        // entry 1 left above and entry 2 left below, both sides are widened.
        for (std::size_t j = 0; j < para.size(); ++j)
            if (para[j] && same(fresh[j], fresh[i]) && (!shown || same((*shown)[j], (*shown)[i])))
                sides |= left[j];
        // The result is written back into the parameter's automatic range; entries skipped above
        // as duplicates share that same parameter.
        const TAxisRange live = LiveAutoRange(fresh[i], shown ? &(*shown)[i] : nullptr, sides);
        p->ParaScale.AutoMin = TExtended::FromLongDouble(live.min);
        p->ParaScale.AutoMax = TExtended::FromLongDouble(live.max);
    }
}

TPlotScene::TLeftSides TPlotScene::LeftSides() {
    const TGenConfig& gen = config_.GenCfg;
    const TSeriesCopy& s = PlotFrame.series;
    TLeftSides left{};
    // Without a vertical parameter, every side reads as none.
    if (!config_.PlotParaPtr[0])
        return left;
    const auto side = [](const TFlaggedValue& v, long double a, long double b) -> std::uint8_t {
        // Flagged or non-finite values never count as leaving a range; min and max let either
        // bound be the larger, so with a = 10 and b = 0 a value of -1 is LeftBelow.
        if (v.flag != 0 || !std::isfinite(v.value))
            return LeftNone;
        return v.value < std::min(a, b)   ? LeftBelow
               : v.value > std::max(a, b) ? LeftAbove
                                          : LeftNone;
    };
    const long double y0 = config_.ScaleMin(0), y1 = config_.ScaleMax(0);
    if (gen.DrawAutoY)
        for (const TFlaggedValue& v : s.vertical)
            left[0] |= side(v, y0, y1);
    if (!gen.DrawAutoX)
        return left;
    for (int k = 1; k < EntryCount(); ++k) {
        const auto i = static_cast<std::size_t>(k);
        const TParameter* p = config_.PlotParaPtr[i];
        const auto& h = s.horizontal[i];
        // A manual-only axis keeps its range whatever the data.
        if (!p || p->ParaScale.EnableXAutoScale != 0 || h.size() != s.vertical.size())
            continue;
        const long double x0 = config_.ScaleMin(k), x1 = config_.ScaleMax(k);
        // The rows drawn once the ranges are computed again: all of them when the vertical
        // range is automatic, else those inside it.
        for (std::size_t r = 0; r < h.size(); ++r)
            if (s.vertical[r].flag == 0 &&
                (gen.DrawAutoY || side(s.vertical[r], y0, y1) == LeftNone))
                left[i] |= side(h[r], x0, x1);
    }
    return left;
}

bool TPlotScene::AddScale() {
    const int n = EntryCount();
    TParaList& list = config_.GenCfg.ParaPlotList;
    // The list count must equal the clamped count, so an overlong list beeps instead of growing.
    if (n < 2 || n > MaxXScales || list.count != n) {
        Operator().Beep();
        return false;
    }
    return Guard({"Error in TPlotForm.AddScale"}, [&] {
        // The new entry takes parameter number 101, and Avail records whether the cast holds it.
        list.List[n] = 101;
        list.Avail[n] = cast_.ExistParaNb(101);
        ++list.count;
        config_.SetParaPtr(list, config_.PlotParaPtr, TConfigCollections(cast_, ProbeParamCol()));
        // The calculation list is rebuilt only when the cast holds parameters.
        if (cast_.Count() > 0)
            cast_.BuildCalcList();
        // myresize redoes the layout for the extra frame and runs a full SetPlot; the new frame n
        // is then the only selected one.
        myresize(layout_.width, layout_.height);
        DeSelectScale();
        XScaleFrames[n].ShowActive = true;
    });
}

bool TPlotScene::RemoveScale(int k) {
    // Entry 0 (vertical) cannot be removed, and at least two entries must remain: with three
    // entries, k may be 1 or 2.
    if (!HasData() || EntryCount() <= 2 || k < 1 || k >= EntryCount()) {
        Operator().Beep();
        return false;
    }
    return Guard({"Error in TPlotMainFrame.RemoveScale"}, [&] {
        config_.RemoveScale(k);
        myresize(layout_.width, layout_.height);
    });
}

void TPlotScene::DeSelectScale() {
    YScaleFrame.ShowActive = false;
    for (auto& f : XScaleFrames)
        f.ShowActive = false;
}

int TPlotScene::HitTest(std::int32_t x, std::int32_t y) const {
    // Horizontal frames are tested first, then the plot area, then the vertical frame, so where
    // rectangles overlap the earlier test wins.
    for (int k = 1; k <= MaxXScales; ++k)
        if (XScaleFrames[k].Visible && layout_.XFrame(k).Contains(x, y))
            return k;
    if (PlotVisible && layout_.Area().Contains(x, y))
        return -1;
    // The vertical frame's rectangle depends on whether its scale has been set.
    if (YScaleFrame.Visible && layout_.YFrame(YScaleFrame.theScale.SetScaleDone()).Contains(x, y))
        return 0;
    return -2;
}

} // namespace marevo
