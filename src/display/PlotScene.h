#pragma once
// The profile plot as a whole, without its windows: the layout of its frame, the vertical scale,
// the eight horizontal scale frames and the plot area, rebuilt from the configuration's plot list
// and the cast collection (the application's ConfigObj and CastParamCol). The window
// (ui/PlotForm.h) and the file renderer (display/PlotRender.h) paint it with the same function.

#include "display/LiveRange.h"
#include "display/PlotFrame.h"
#include "display/PlotLayout.h"
#include "display/Scale.h"

#include <array>
#include <cstdint>

namespace marevo {

class IPlotHost;
class TConfig;
class TParamCollection;

struct TXScaleFrame {
    TScale theScale;
    int ScaleIndex = 0;     // its plot entry
    bool ShowActive = false; // selected
    bool Enabled = true;     // its parameter is present in the cast
    bool Visible = false;
};

struct TYScaleFrame {
    TScale theScale;
    bool ShowActive = false;
    bool Visible = false;
};

class TPlotScene {
public:
    TPlotScene(TConfig& config, TParamCollection& cast, IPlotHost& host);

    // Layout for a frame of width x height pixels, then SetPlot.
    void myresize(std::int32_t width, std::int32_t height);
    // Full rebuild: the plot list resolved, automatic ranges (Auto X / Auto Y) from the whole
    // cast, scales, axis factors and the series copy. During acquisition no series is read (the
    // worker extends them): the ranges of the new cast come with the next SetPlotA.
    bool SetPlot();
    // Refresh in the acquisition worker's display hand-off: series copy, automatic ranges from
    // the data received so far when a curve has left its range (or none was computed for this
    // cast yet), widened with room and to round numbers (LiveAutoRange), scales, axis factors.
    bool SetPlotA();
    // Rebuild for a batch overlay: as SetPlot, but curves are drawn only on request.
    bool SetPlotB();
    // Batch overlay: the series copy of the cast in hand, drawn on the axes SetPlotB drew.
    bool PrepareOverlay();

    // Appends a horizontal scale of pressure; false (with the beep) when the plot has no
    // vertical axis and one horizontal one yet, or already eight horizontal ones.
    bool AddScale();
    // Removes plot entry k; false (with the beep) without data or with one horizontal scale left.
    bool RemoveScale(int k);
    void DeSelectScale();

    // Plot entries in use: the plot list's count, at most nine.
    int EntryCount() const;
    bool HasData() const;
    // Which scale frame (0 the vertical, 1..8 horizontal) or the plot area (-1) holds a point of
    // the frame; -2 elsewhere.
    int HitTest(std::int32_t x, std::int32_t y) const;

    const TPlotLayout& Layout() const { return layout_; }
    TConfig& Config() { return config_; }
    TParamCollection& Cast() { return cast_; }
    IPlotHost& Host() { return host_; }

    TYScaleFrame YScaleFrame;
    std::array<TXScaleFrame, MaxXScales + 1> XScaleFrames; // 1..8 used
    TPlotFrame PlotFrame;
    bool PlotVisible = false;
    bool MenuEnabled = false;       // the context menu's items
    bool RemoveScaleEnabled = false; // "Remove Scale" of the context menu
    // Batch overlays: the curves are drawn only after an explicit DrawCurves.
    bool CurvesRequested = true;
    int ScaleSelected = 0;

    // Least time between two computations of the automatic ranges during a cast.
    static constexpr std::uint64_t LiveAutoGapMs = 250;

private:
    bool SetScales(bool show);
    void LayoutNow();
    // The configuration's plot list resolved against the cast drawn and the probe collection.
    // Done before every reading of the scales: the collections are rebuilt behind the plot's
    // back (a cast starting, a cast read, a reprocess, a batch), and the configuration's
    // resolved entries would point at the parameters they freed.
    void ResolvePlotList();
    void ScanAuto();
    using TLeftSides = std::array<std::uint8_t, MaxPlotEntries>;
    using TShownRanges = std::array<TAxisRange, MaxPlotEntries>;
    // Per plot entry, the sides of its automatic range that a drawn point of the series copy
    // lies beyond (TLeftSide bits).
    TLeftSides LeftSides();
    // During a cast: the automatic ranges ScanAuto made from the rows so far, turned into the
    // ranges shown (LiveAutoRange) against those shown before (none for the cast's first).
    void WidenLiveRanges(const TShownRanges* shown, const TLeftSides& left);

    TConfig& config_;
    TParamCollection& cast_;
    IPlotHost& host_;
    TPlotLayout layout_;
    bool overlongListLogged_ = false;
    bool liveAutoDone_ = false; // automatic ranges computed for the cast being acquired
    std::uint64_t liveAutoAt_ = 0;
    bool overlayAxes_ = false; // SetPlotB's axis factors hold
};

} // namespace marevo
