// A real-time cast through the main window's own actions, off screen, against the simulated
// probe on a pseudo-terminal: the acquisition mode while it runs, the link indicator and the live
// values handed over by the worker, Continue, then Save and Exit back to the normal mode with the
// cast stored in the cruise and shown.

#include "ui/MainForm.h"

#include "foundation/Runtime.h"
#include "platform/Clock.h"
#include "probelink/FileComm.h"
#include "probelink/RawStream.h"
#include "records/Environ.h"
#include "support/AppEnv.h"
#include "support/Cruises.h"
#include "parameters/ParaNumbers.h"
#include "parameters/Parameter.h"
#include "processing/ParamCollection.h"
#include "ui/PlotForm.h"
#include "ui/SettingsForm.h"
#include "ui/QtSeams.h"
#include "ui/OperatorHands.h"
#include "ui/SimulatedProbe.h"
#include "storage/CruiseFile.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace marevo {
namespace {

namespace fs = std::filesystem;

using test::OpenDevice;
using test::RunUntil;

// Every drawn point of the plot's series copy inside the ranges of its axes.
bool CurvesInsideTheirRanges(const TPlotFrame& f) {
    const auto in = [](const TFlaggedValue& v, long double a, long double b) {
        return v.value >= std::min(a, b) && v.value <= std::max(a, b);
    };
    for (int k = 1; k < f.n; ++k) {
        const auto& h = f.series.horizontal[static_cast<std::size_t>(k)];
        if (h.size() != f.series.vertical.size())
            return false;
        for (std::size_t i = 0; i < h.size(); ++i) {
            const TFlaggedValue v = f.series.vertical[i];
            if (v.flag == 0 && (!in(v, f.smin[0], f.smax[0]) ||
                                (h[i].flag == 0 && !in(h[i], f.smin[k], f.smax[k]))))
                return false;
        }
    }
    return true;
}

struct TAcquiUiTest : ::testing::Test {
    TAcquiUiTest() {
        form.OpenDataDialog = [] { return std::nullopt; };
        // "No Rosette connected" unless a test fires bottles.
        form.FirstBottleBox = [](const TRosetteInfo&) { return std::optional<std::int32_t>(); };
        form.NewCruiseDialog = [](TCastInfo& c) {
            c.InfoStr[1].Set("CR");
            c.InfoStr[2].Set("CR");
            return true;
        };
    }
    bool Enabled(const char* name) const { return form.Action(name)->isEnabled(); }
    // The program started on an empty root with its plot on the screen, and a new cruise "CR".
    void StartOnANewCruise() {
        ASSERT_TRUE(form.StartUp());
        form.PlotWindow()->resize(600, 500);
        form.PlotWindow()->show();
        form.Action("FileNew")->trigger();
        env.config.GenCfg.CruiseName.Set("CR");
    }

    test::TAppEnv env;
    // The probe answers in real time; the worker hands its steps to the GUI thread.
    TSystemClock wallClock;
    TQtMainThread mainThread;
    TRuntimeScope scope{{&wallClock, nullptr, &mainThread, nullptr}};
    TMainForm form{env};
};

TEST_F(TAcquiUiTest, ACastFromTheRecordButtonToSaveAndExit) {
    test::TSimulatorProcess sim{{"--rate", "32", "--bottom", "20", "--duration", "120"}};
    ASSERT_FALSE(sim.device.empty()) << "the simulator gave no probe device";
    ASSERT_NO_FATAL_FAILURE(StartOnANewCruise());
    form.NewCastDialog = [] { return true; };
    // Whether the GUI thread opened the port to wake and identify the probe.
    std::atomic<int> opens{0}, onGuiThread{0};
    form.PrepareCast = [&](TRTCast& cast) {
        cast.OpenProbePort = [&] {
            ++opens;
            onGuiThread += QThread::currentThread() == QCoreApplication::instance()->thread();
            return OpenDevice(sim.device);
        };
        cast.OpenSource = [&](const fs::path& raw, TParamCollection& col, bool& isOpen) {
            TRawStream::TPorts ports;
            ports.probe = OpenDevice(sim.device);
            return TRawStream::CreateOnPorts(std::move(ports), isOpen, raw, &col);
        };
    };
    std::deque<TCloseAnswer> answers{TCloseAnswer::Continue, TCloseAnswer::SaveAndExit};
    form.CloseAcquisitionDialog = [&] {
        const TCloseAnswer a = answers.front();
        answers.pop_front();
        return a;
    };

    form.Action("StartCast")->trigger();
    // The probe is woken and identified on the long-work worker: the window is free meanwhile
    // (the mode changes it hands over are served by the event loop).
    EXPECT_TRUE(form.LongWorkRunning());
    EXPECT_FALSE(form.CastRunning());
    form.WaitLongWork();
    ASSERT_TRUE(form.CastRunning()) << ::testing::PrintToString(env.LogMessages());
    EXPECT_GT(opens, 0);
    EXPECT_EQ(onGuiThread, 0);
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Acquisition);
    EXPECT_TRUE(form.RecordButtonDown());
    EXPECT_FALSE(Enabled("StartCast"));
    EXPECT_TRUE(Enabled("StopCast"));
    EXPECT_FALSE(Enabled("FileMenu"));
    // Frames come: the values handed over and the probe's indicator green.
    ASSERT_TRUE(RunUntil([&] { return form.LastLive().frames > 64 && form.LinkState(0) == 1; }))
        << "frames " << form.LastLive().frames << ", CTD " << form.LinkState(0);
    // The plot's refresh takes the rows extracted so far: the profile grows while the cast runs.
    const TPlotScene& scene = form.PlotWindow()->PlotMainFrame->Scene();
    EXPECT_TRUE(scene.PlotVisible && scene.YScaleFrame.Visible);
    const TPlotFrame& plotted = scene.PlotFrame;
    EXPECT_TRUE(RunUntil(
        [&] { return plotted.Prepared && plotted.series.last > plotted.series.first; }))
        << "rows " << plotted.series.first << ".." << plotted.series.last << " "
        << ::testing::PrintToString(env.LogMessages());

    // Continue: the cast goes on, the button stays down.
    form.Action("StopCast")->trigger();
    EXPECT_TRUE(form.CastRunning());
    EXPECT_TRUE(form.RecordButtonDown());
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Acquisition);

    // Save and Exit: the probe stopped and the cast stored on the long-work worker, then the
    // normal mode and the cast shown.
    form.Action("StopCast")->trigger();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(form.LongWorkRunning());
    form.WaitLongWork();
    EXPECT_FALSE(form.CastRunning());
    EXPECT_FALSE(form.RecordButtonDown());
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Normal);
    EXPECT_TRUE(Enabled("StartCast"));
    EXPECT_FALSE(Enabled("StopCast"));
    const fs::path cruise = env.environ.DataRootPath() / "CR";
    EXPECT_TRUE(fs::exists(cruise / "bin" / "CR001.bin"));
    EXPECT_GT(fs::file_size(cruise / "raw" / "CR001.raw"), 40u * 64);
    EXPECT_EQ(form.Shell().Casts("CR").size(), 1u);
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 1);
    EXPECT_EQ(form.PlotWindow()->windowTitle(), QStringLiteral("Cast: CR001.bin"));
    EXPECT_EQ(form.LinkState(0), 0);
}

// A stored cast shown (the plot list resolved against its parameters) with Auto X and Auto Y
// on, then a real-time cast: its start rebuilds the collection. The live plot names the new
// cast's parameters and, once rows come, draws every curve inside ranges computed from them.
TEST_F(TAcquiUiTest, TheLivePlotAfterAStoredCastDrawsInsideItsAutomaticRanges) {
    test::TSimulatorProcess sim{{"--rate", "32", "--bottom", "20", "--duration", "120"}};
    ASSERT_FALSE(sim.device.empty()) << "the simulator gave no probe device";
    ASSERT_NO_FATAL_FAILURE(StartOnANewCruise());
    const auto raws = test::LoggerCopies(env.dir / "logger", 1);
    form.LoggerFilesDialog = [raws] { return raws; };
    form.Action("ImportLoggersTool")->trigger();
    form.WaitLongWork();
    ASSERT_EQ(form.Shell().LoadedCastNumber(), 1);
    form.Action("AutoXTool")->trigger();
    form.Action("AutoYTool")->trigger();
    ASSERT_TRUE(env.config.GenCfg.DrawAutoX && env.config.GenCfg.DrawAutoY);

    form.NewCastDialog = [] { return true; };
    form.PrepareCast = [&](TRTCast& cast) { test::UseProbeDevice(cast, sim.device); };
    form.CloseAcquisitionDialog = [] { return TCloseAnswer::SaveAndExit; };
    form.Action("StartCast")->trigger();
    form.WaitLongWork();
    ASSERT_TRUE(form.CastRunning()) << ::testing::PrintToString(env.LogMessages());

    const TPlotScene& scene = form.PlotWindow()->PlotMainFrame->Scene();
    const TPlotFrame& f = scene.PlotFrame;
    const TParaList& list = env.config.GenCfg.ParaPlotList;
    const auto title = [&](int k) {
        const TParameter* p = env.cast.FindPara(list.List[k]);
        return p ? p->ParaText.ParaStr[4].Get() + " [" + p->ParaText.ParaStr[txt_Unit].Get() + "]"
                 : std::string();
    };
    // Every curve inside its range, with rows on it, and each range fitted to the values
    // received (their span or the smallest span of the parameter, with margins, the room given
    // while the probe moves and round ends): not the definitions' 0..100.
    const auto fitted = [&](int k, long double lo, long double hi) {
        const TParameter* p = env.cast.FindPara(list.List[k]);
        const long double minExt = p ? p->ParaGeneral.MinExt.ToLongDouble() : 0;
        const long double width = std::fabs(f.smax[k] - f.smin[k]);
        return lo <= hi && width <= 2.5L * (hi - lo + minExt) + 1e-6L;
    };
    const auto inside = [&] {
        if (!f.Prepared || f.series.last - f.series.first < 8)
            return false;
        const long double y0 = std::min(f.smin[0], f.smax[0]), y1 = std::max(f.smin[0], f.smax[0]);
        long double vlo = 1e30L, vhi = -1e30L;
        for (const TFlaggedValue& v : f.series.vertical)
            if (v.flag == 0) {
                vlo = std::min<long double>(vlo, v.value);
                vhi = std::max<long double>(vhi, v.value);
            }
        if (vlo < y0 || vhi > y1 || !fitted(0, vlo, vhi))
            return false;
        for (int k = 1; k < f.n; ++k) {
            const auto& h = f.series.horizontal[static_cast<std::size_t>(k)];
            if (h.size() != f.series.vertical.size())
                return false;
            long double lo = 1e30L, hi = -1e30L;
            for (std::size_t i = 0; i < h.size(); ++i)
                if (f.series.vertical[i].flag == 0 && h[i].flag == 0) {
                    lo = std::min<long double>(lo, h[i].value);
                    hi = std::max<long double>(hi, h[i].value);
                }
            if (lo < std::min(f.smin[k], f.smax[k]) || hi > std::max(f.smin[k], f.smax[k]) ||
                !fitted(k, lo, hi))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(RunUntil(inside)) << "rows " << f.series.first << ".." << f.series.last;
    ASSERT_GE(f.n, 2);
    EXPECT_EQ(scene.YScaleFrame.theScale.Info().title, title(0));
    for (int k = 1; k < f.n; ++k)
        EXPECT_EQ(scene.XScaleFrames[static_cast<std::size_t>(k)].theScale.Info().title, title(k));
    for (const std::string& line : env.LogMessages())
        EXPECT_EQ(line.find("Error in TPlotFrame.Prepare"), std::string::npos) << line;

    form.Action("StopCast")->trigger();
    form.WaitLongWork();
    EXPECT_FALSE(form.CastRunning());
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 2);
}

// A live cast drawn against pressure with Auto X and Auto Y, the plot refreshed several times a
// second: pressure grows downwards, every curve stays inside its range, the deep end follows the
// probe down and the curve fills most of the axis; the axis moves when the probe passes its end,
// each time with room beyond it, not at every refresh.
TEST_F(TAcquiUiTest, ALiveCastsPlotRangesFollowTheProbeDown) {
    test::TSimulatorProcess sim{
        {"--rate", "32", "--soak", "3", "--bottom", "60", "--duration", "120"}};
    ASSERT_FALSE(sim.device.empty()) << "the simulator gave no probe device";
    ASSERT_NO_FATAL_FAILURE(StartOnANewCruise());
    SetParaListNumbers(env.config.GenCfg.ParaPlotList,
                       {PressurePara, TemperaturePara, ConductivityPara});
    // Auto X and Auto Y as a configuration read holds them (the buttons refuse without data).
    env.config.GenCfg.DrawAutoX = env.config.GenCfg.DrawAutoY = 1;
    form.Shell().SetToolBar();
    env.environ.RefreshRate[0] = 0.1; // s between plot refreshes

    form.NewCastDialog = [] { return true; };
    form.PrepareCast = [&](TRTCast& cast) { test::UseProbeDevice(cast, sim.device); };
    form.CloseAcquisitionDialog = [] { return TCloseAnswer::SaveAndExit; };
    form.Action("StartCast")->trigger();
    form.WaitLongWork();
    ASSERT_TRUE(form.CastRunning()) << ::testing::PrintToString(env.LogMessages());

    const TPlotFrame& f = form.PlotWindow()->PlotMainFrame->Scene().PlotFrame;
    std::vector<long double> deepEnds; // the vertical axis's ScaleMin, each new one
    long double deepest = 0;
    const auto followed = [&] {
        if (!f.Prepared || f.n != 3)
            return false;
        if (deepEnds.empty() || deepEnds.back() != f.smin[0])
            deepEnds.push_back(f.smin[0]);
        deepest = 0;
        for (const TFlaggedValue& v : f.series.vertical)
            if (v.flag == 0)
                deepest = std::max<long double>(deepest, v.value);
        return deepest >= 25 && CurvesInsideTheirRanges(f);
    };
    EXPECT_TRUE(RunUntil(followed, 8000)) << "deepest " << deepest;
    EXPECT_GT(f.smin[0], f.smax[0]) << "pressure grows downwards";
    EXPECT_GE(deepest, 0.6L * f.smin[0]) << "the curve fills the axis";
    // From a few dbar to 25: some moves, each by a quarter of the span at least.
    EXPECT_GE(deepEnds.size(), 3u);
    EXPECT_LE(deepEnds.size(), 14u) << ::testing::PrintToString(deepEnds);

    form.Action("StopCast")->trigger();
    form.WaitLongWork();
    EXPECT_FALSE(form.CastRunning());
}

TEST_F(TAcquiUiTest, ANewCastWindowCancelledLeavesTheButtonUpInNormalMode) {
    ASSERT_TRUE(form.StartUp());
    form.NewCastDialog = [&] {
        EXPECT_EQ(form.Shell().Mode(), TShellMode::Acquisition);
        return false;
    };
    form.Action("StartStopTool")->trigger();
    EXPECT_FALSE(form.CastRunning());
    EXPECT_FALSE(form.RecordButtonDown());
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Normal);
}

// The new-cast window asks what the operator knows at the station; the header of the cast it
// starts holds it, a start position typed in the header pane while the cast runs (no GPS: the
// position is unknown) is stored with it, and the next window proposes the next station.
TEST_F(TAcquiUiTest, TheStationEnteredInTheNewCastWindowIsStoredAndTheNextOneProposed) {
    test::TSimulatorProcess sim{{"--rate", "32", "--bottom", "20", "--duration", "120"}};
    ASSERT_FALSE(sim.device.empty());
    ASSERT_TRUE(form.StartUp());
    form.NewCruiseDialog = [](TCastInfo& c) {
        c.InfoStr[1].Set("CR");
        c.InfoStr[2].Set("CR");
        c.InfoStr[4].Set("A. Roe");
        return true;
    };
    form.Action("FileNew")->trigger();
    form.PrepareCast = [&](TRTCast& cast) { test::UseProbeDevice(cast, sim.device); };
    form.CloseAcquisitionDialog = [] { return TCloseAnswer::SaveAndExit; };
    const auto field = [](QWidget* d, const char* name) {
        return d->findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    const auto texts = [&](QWidget* d) {
        std::vector<std::string> t;
        for (const char* name : {"NextCast", "Station", "Operator", "SeaBedDepth", "Comment"})
            t.push_back(field(d, name)->text().toStdString());
        return t;
    };
    std::vector<std::string> first, second;
    std::vector<std::string> refusals;
    bool stayedOpen = false;
    test::TOperatorHands hands;
    hands.Expect("NewCastWindow", [&](QWidget* d) {
        first = texts(d);
        test::Type(field(d, "Station"), QStringLiteral("Station 12"));
        test::Type(field(d, "Operator"), QStringLiteral("J. Doe"));
        test::Type(field(d, "SeaBedDepth"), QStringLiteral("12,5"));
        test::Press(d, QStringLiteral("OK"));
        stayedOpen = d->isVisible();
        refusals = env.op.Events();
        test::Type(field(d, "SeaBedDepth"), QStringLiteral("1234.5"));
        test::Type(field(d, "Comment"), QStringLiteral("calm sea, slack tide"));
        if (const char* dir = std::getenv("MAREVO_SCREENSHOT_DIR"))
            d->grab().save(QString::fromStdString((fs::path(dir) / "new-cast-window.png").string()));
        test::Press(d, QStringLiteral("OK"));
    });
    form.Action("StartCast")->trigger();
    form.WaitLongWork();
    ASSERT_TRUE(form.CastRunning()) << ::testing::PrintToString(env.LogMessages());
    EXPECT_EQ(first, (std::vector<std::string>{"CR001", "Cast 1", "A. Roe", "", ""}));
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(refusals.empty());
    EXPECT_NE(refusals.back().find("Sea-bed depth [m]"), std::string::npos) << refusals.back();

    // The header pane shows the station; the start position, unknown, is typed in.
    const auto pane = [&](const char* name) {
        return form.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    ASSERT_TRUE(RunUntil([&] { return form.LastLive().frames > 32; }));
    EXPECT_EQ(pane("Name")->text(), QStringLiteral("Station 12"));
    EXPECT_EQ(pane("Sea-bed depth [m]")->text(), QStringLiteral("1234.5"));
    EXPECT_EQ(pane("Start latitude")->text(), QString());
    ASSERT_FALSE(pane("Start latitude")->isReadOnly());
    test::Type(pane("Start latitude"), QStringLiteral("43.5"));
    test::Type(pane("Start longitude"), QStringLiteral("-9.25"));
    form.Action("StopCast")->trigger();
    form.WaitLongWork();
    ASSERT_FALSE(form.CastRunning());

    TCruisefile file;
    ASSERT_TRUE(file.OpenCruiseFile(env.environ.DataRootPath() / "CR" / "CR.cru"));
    ASSERT_TRUE(file.ReadCastNb1(1));
    const TCastInfo& h = file.CastInfoc.Cast;
    EXPECT_EQ(h.InfoStr[1].Get(), "Station 12");
    EXPECT_EQ(h.InfoStr[4].Get(), "J. Doe");
    EXPECT_EQ(h.comment.Get(), "calm sea, slack tide");
    EXPECT_EQ(h.BottomValue[3], (TFlaggedValue{1234.5f, 0, {0, 0, 0}}));
    EXPECT_EQ(h.latitude[0].ToLongDouble(), TExtended::FromDouble(43.5).ToLongDouble());
    EXPECT_EQ(h.longitude[0].ToLongDouble(), TExtended::FromDouble(-9.25).ToLongDouble());
    file.CloseCruiseFile();

    // The next cast's window proposes the next station by the same operator.
    hands.Expect("NewCastWindow", [&](QWidget* d) {
        second = texts(d);
        test::Press(d, QStringLiteral("Cancel"));
    });
    form.Action("StartCast")->trigger();
    EXPECT_FALSE(form.CastRunning());
    EXPECT_EQ(second, (std::vector<std::string>{"CR002", "Station 13", "J. Doe", "", ""}));
    EXPECT_TRUE(hands.AllAnswered());
    EXPECT_TRUE(hands.Unexpected().empty()) << ::testing::PrintToString(hands.Unexpected());
}

// An alarm switched on in the configuration while the cast runs reaches the worker: it is
// evaluated from then on and the alarm button is offered.
TEST_F(TAcquiUiTest, AnAlarmSwitchedOnDuringTheCastIsRaised) {
    test::TSimulatorProcess sim{{"--rate", "32", "--bottom", "20", "--duration", "120"}};
    ASSERT_FALSE(sim.device.empty());
    ASSERT_TRUE(form.StartUp());
    form.Action("FileNew")->trigger();
    form.NewCastDialog = [] { return true; };
    form.PrepareCast = [&](TRTCast& cast) { test::UseProbeDevice(cast, sim.device); };
    form.CloseAcquisitionDialog = [] { return TCloseAnswer::SaveAndExit; };
    std::fill(std::begin(env.config.GenCfg.AlarmChecked), std::end(env.config.GenCfg.AlarmChecked),
              0);
    form.Action("StartCast")->trigger();
    form.WaitLongWork();
    ASSERT_TRUE(form.CastRunning()) << ::testing::PrintToString(env.LogMessages());
    ASSERT_TRUE(RunUntil([&] { return form.LastLive().frames > 64; }));
    EXPECT_FALSE(form.RTCast()->Worker()->ALarmIsOn());
    EXPECT_FALSE(Enabled("AlarmStop"));

    form.RunDialog = [](QDialog& d) {
        auto& f = dynamic_cast<TSettingsForm&>(d);
        static_cast<QLineEdit*>(f.Field("Time limit"))->setText(QStringLiteral("0"));
        static_cast<QCheckBox*>(f.Field("Time alarm"))->setChecked(true);
        f.accept();
        return f.result() == QDialog::Accepted;
    };
    form.Action("Configuration")->trigger();
    EXPECT_TRUE(RunUntil([&] { return form.RTCast()->Worker()->ALarmIsOn(); }, 500));
    EXPECT_TRUE(Enabled("AlarmStop"));
    form.Action("StopCast")->trigger();
    form.WaitLongWork();
    EXPECT_FALSE(form.CastRunning());
}

} // namespace
} // namespace marevo
