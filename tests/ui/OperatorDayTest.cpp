// An operator's working day through the real main window on an X display (Xvfb), against the
// simulated instruments (probe with a sequential rosette and memory casts, GPS, PAR sensor,
// depth display) connected through Ports.map as on a ship: the first start on an empty data
// root, a new cruise, two logger recordings imported from the window, the casts opened and
// browsed, the plot list changed in the scale dialogs with the automatic ranges on, the
// configuration edited (1 dbar bins, an alarm limit, automatic firing levels), a real-time cast
// from the record button with two bottles by hand, the automatic firing and an alarm switched on
// while it runs, a second cast aborted, an upload of two memory casts while the cast with
// bottles is shown, a batch over the casts, the plot printed to PDF, the cast exported as NetCDF,
// and the program closed and started again. The dialogs are the program's own, answered by
// mouse and keyboard events; each step checks the files and the windows and leaves a picture of
// the screen in the build folder's operator-day/ (MAREVO_DAY_DIR).

#include "ui/BatchDialogs.h"
#include "ui/BottlesForm.h"
#include "ui/MainForm.h"
#include "ui/PlotForm.h"
#include "ui/QtSeams.h"
#include "ui/SettingsForm.h"
#include "ui/UploadDialog.h"

#include "display/PlotScene.h"
#include "foundation/Runtime.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "shell/Application.h"
#include "storage/CruiseFile.h"
#include "ui/OperatorHands.h"
#include "ui/SimulatedProbe.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QToolButton>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>

namespace marevo {
namespace {

namespace fs = std::filesystem;
using test::LabelledField;
using test::Press;
using test::Type;

const fs::path DayDir = MAREVO_DAY_DIR;
const std::string Cli = MAREVO_CLI;
const std::string Cruise = "DAY1";

// What the command-line tool prints (standard output), and whether it ended well.
std::pair<bool, std::string> RunCli(const std::string& args) {
    std::string out;
    FILE* p = ::popen((Cli + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return {false, out};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, out};
}

// Serves the event loop (and the workers' hand-offs) until done holds, for at most that many
// seconds of wall time.
bool Until(const std::function<bool()>& done, int seconds = 60) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < seconds * 1000LL) {
        ServeGuiSteps(5);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return done();
}
void Serve(int ms) {
    QElapsedTimer t;
    t.start();
    Until([&] { return t.elapsed() >= ms; }, ms / 1000 + 2);
}

// Every event-log line of the data root.
std::string EventLogText(const fs::path& root) {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().starts_with("log_")) {
            std::ifstream in(e.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
    return all;
}

// The binned pressures of a cast as `marevo-cli show` prints them (first column).
std::vector<double> BinnedPressures(const fs::path& root, int cast) {
    const auto [ok, out] =
        RunCli("--data-root " + root.string() + " -q show " + Cruise + " " + std::to_string(cast) + " --all");
    std::vector<double> pressures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        double p = 0;
        if (words >> p && words.eof() == false)
            pressures.push_back(p);
    }
    return ok ? pressures : std::vector<double>{};
}

struct TBottleRow {
    int position;
    int status;
};
std::vector<TBottleRow> StoredBottles(const fs::path& root, int cast) {
    TCruisefile cruise;
    std::vector<TBottleRow> rows;
    if (!cruise.OpenCruiseFile(root / Cruise / (Cruise + ".cru")) || !cruise.ReadCastNb1(cast))
        return rows;
    const TBottlesCollection& b = cruise.CastInfoc.Bottles;
    for (int i = 0; i < b.Count(); ++i)
        rows.push_back({b.Items(i).BottleNb, static_cast<int>(b.Items(i).BtlStatus)});
    return rows;
}

// One run of the desktop program over the data root, set up as main() sets it up.
class TDesktop {
public:
    explicit TDesktop(const fs::path& root)
        : app(root),
          op(nullptr, [this](const std::string& t) { if (form) form->ShowStatusText(t); },
             [this](int pos) { if (form) form->ShowProgress(pos); }),
          scope({nullptr, &op, &mainThread, nullptr}) {
        form = std::make_unique<TMainForm>(app);
        op.SetParent(form.get());
    }
    ~TDesktop() {
        form.reset();
    }
    bool Start() {
        if (!form->StartUp())
            return false;
        form->show();
        form->FirstShow();
        form->WaitLongWork();
        return true;
    }

    TApplication app;
    TQtOperator op;
    TQtMainThread mainThread;
    TRuntimeScope scope;
    std::unique_ptr<TMainForm> form;
};

class TOperatorDay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "the operator's day runs on an X display (xvfb-run)";
        fs::remove_all(DayDir);
        fs::create_directories(DayDir);
        root = DayDir / "MarevoData";
    }

    // A picture of the whole screen, numbered in the order of the day.
    void Shot(const std::string& name) {
        Serve(300);
        char file[64];
        std::snprintf(file, sizeof file, "%02d-%s.png", ++shots, name.c_str());
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(screen.save(QString::fromStdString((DayDir / file).string()))) << file;
    }
    // The dialogs of a step all answered, none unexpected.
    void Answered(const char* step) {
        EXPECT_TRUE(Until([&] { return hands.AllAnswered(); }, 30))
            << step << ": still waiting for \"" << hands.Pending() << "\"";
        EXPECT_EQ(hands.Unexpected(), std::vector<std::string>{}) << step;
        hands.Reset();
    }
    void NoPlotErrors(const char* step) {
        const std::string log = EventLogText(root);
        EXPECT_EQ(log.find("Error in TPlotFrame"), std::string::npos) << step;
        EXPECT_EQ(log.find("Set_Scale"), std::string::npos) << step;
    }

    fs::path root;
    test::TOperatorHands hands;
    int shots = 0;
};

// A file dialog answered: the name typed, then its button (Open or Save) pressed. The dialog
// reads its folder in the background (the name field is set anew when it has) and offers the
// names typed in a completer's pop-up, which would take the click: the name is typed again when
// it went, the pop-up closed, and the button pressed until the dialog has gone.
void ChooseFile(QWidget* d, const QString& name, const QString& button) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr) << "not the program's own file dialog";
    for (int i = 0; i < 50 && d->isVisible(); ++i) {
        QTest::qWait(100);
        if (edit->text() != name)
            Type(edit, name);
        if (QCompleter* c = edit->completer(); c && c->popup()->isVisible())
            c->popup()->hide();
        Press(d, button);
    }
    EXPECT_FALSE(d->isVisible()) << "the file dialog took no " << button.toStdString() << " for \""
                                 << edit->text().toStdString() << "\"";
}

// The plot's horizontal scale k (1..) clicked as the operator does.
void ClickScale(TPlotForm& plot, int k) {
    TPlotMainFrame& frame = *plot.PlotMainFrame;
    const TPlotLayout& l = frame.Scene().Layout();
    const TRect r = k == 0 ? l.YFrame(true) : l.XFrame(k);
    QTest::mouseClick(&frame, Qt::LeftButton, {},
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// The field of a settings form with its page brought to the front, as the operator clicks the
// page's tab before the field.
template <class T>
T* ShownField(QWidget* d, const QString& label) {
    auto* form = static_cast<TSettingsForm*>(d);
    QWidget* field = form->Field(label);
    for (QTabWidget* pages : d->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(field))
                pages->setCurrentIndex(i);
    Serve(100);
    return qobject_cast<T*>(field);
}

// A scale dialog answered: the parameter of that number chosen in its list.
test::TOperatorHands::TAct ChooseScale(int number) {
    return [number](QWidget* d) {
        auto* parameter = qobject_cast<QComboBox*>(LabelledField(d, QStringLiteral("Parameter")));
        ASSERT_NE(parameter, nullptr);
        const int found = parameter->findData(number);
        ASSERT_GE(found, 0) << number;
        parameter->setCurrentIndex(found);
        Press(d, QStringLiteral("OK"));
    };
}

// Pressure against temperature and salinity: the parameters the curves show, and whether each
// curve lies inside its axis.
struct TPlotCheck {
    std::vector<int> list;
    bool inside = true;
    std::string why;
};
// fill: the part of its axis a curve must span at least (during a cast the ranges grow and are
// not narrowed again, so that the axes do not jump).
TPlotCheck CheckPlot(TMainForm& form, double fill = 0.2) {
    TPlotCheck c;
    const TGenConfig& g = form.Shell().App().config.GenCfg;
    for (int k = 0; k < g.ParaPlotList.count; ++k)
        c.list.push_back(g.ParaPlotList.List[k]);
    const TPlotScene& scene = form.PlotWindow()->PlotMainFrame->Scene();
    const TPlotFrame& f = scene.PlotFrame;
    if (!scene.PlotVisible || !f.Prepared || f.series.last <= f.series.first) {
        c.inside = false;
        c.why = "no curves";
        return c;
    }
    // Inside its axis and spanning at least fill of it.
    const auto axis = [&](int entry, const std::vector<TFlaggedValue>& values) {
        const double lo = static_cast<double>(std::min(f.smin[entry], f.smax[entry]));
        const double hi = static_cast<double>(std::max(f.smin[entry], f.smax[entry]));
        double seenLo = 1e30, seenHi = -1e30;
        for (const TFlaggedValue& v : values)
            if (v.flag == 0) {
                seenLo = std::min(seenLo, static_cast<double>(v.value));
                seenHi = std::max(seenHi, static_cast<double>(v.value));
            }
        if (seenLo > seenHi || seenLo < lo || seenHi > hi || seenHi - seenLo < fill * (hi - lo)) {
            c.inside = false;
            c.why += "entry " + std::to_string(entry) + ": data " + std::to_string(seenLo) + ".." +
                     std::to_string(seenHi) + " on axis " + std::to_string(lo) + ".." +
                     std::to_string(hi) + "; ";
        }
    };
    axis(0, f.series.vertical);
    for (int k = 1; k < f.n; ++k)
        axis(k, f.series.horizontal[static_cast<std::size_t>(k)]);
    return c;
}

TEST_F(TOperatorDay, FromTheFirstStartToTheRestart) {
    // ---- First start on an empty data root --------------------------------------------------
    {
        TDesktop first(root);
        ASSERT_TRUE(first.Start());
        EXPECT_TRUE(fs::exists(root / "Cfg" / "Param.col"));
        Shot("first-start");
        first.form->close();
    }
    EXPECT_TRUE(fs::exists(root / "Cfg" / "Environ.env"));
    // The instruments are connected as on a ship: the probe with a sequential rosette of twelve
    // positions and two casts in its memory, the GPS, the PAR sensor and the depth display.
    test::TSimulatorProcess sim({"--rate", "24", "--rosette", "2", "--positions", "12", "--close-seconds", "1",
                      "--soak", "5", "--bottom", "60", "--winch-speed", "1", "--bottom-stay", "5",
                      "--memory-casts", "2", "--memory-sets", "30", "--duration", "0"});
    ASSERT_EQ(sim.devices.size(), 4u);
    ASSERT_TRUE(RunCli("--data-root " + root.string() + " -q config ports --probe " +
                       sim.devices["probe"] + " --gps " + sim.devices["gps"] + " --ext " +
                       sim.devices["par"] + " --rdr " + sim.devices["display"])
                    .first);
    // Two logger recordings waiting in uMvo/.
    for (const char* name : {"LOG001", "LOG002"})
        ASSERT_TRUE(RunCli("--data-root " + root.string() + " -q simulate " +
                           (root / "uMvo" / name).string() + ".raw --seconds 120 --bottom 80")
                        .first)
            << name;

    TDesktop day(root);
    TMainForm& form = *day.form;
    TConfig& config = day.app.config;
    ASSERT_TRUE(day.Start());

    // ---- The GPS items on, in the environment ---------------------------------------------------
    hands.Expect("Environment", [](QWidget* d) {
        auto* pages = d->findChild<QTabWidget*>();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("GPS and external"))
                pages->setCurrentIndex(i);
        Serve(200);
        for (const char* item : {"Latitude, Longitude, GPS Quality", "Longitude", "GPS Quality"})
            for (QCheckBox* box : d->findChildren<QCheckBox*>())
                if (box->text() == QString::fromLatin1(item) && !box->isChecked())
                    test::Tick(box);
        Press(d, QStringLiteral("OK"));
    });
    form.Action("Environment")->trigger();
    Answered("environment");
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(day.app.environ.NMEAParaArray[i], 0) << "GPS item " << i;

    // ---- New Cruise -----------------------------------------------------------------------------
    hands.Expect("New Cruise", [](QWidget* d) {
        Type(qobject_cast<QLineEdit*>(LabelledField(d, QStringLiteral("File name"))), QString::fromStdString(Cruise));
        Type(qobject_cast<QLineEdit*>(LabelledField(d, QStringLiteral("Cruise name"))), QStringLiteral("Operator day"));
        Type(qobject_cast<QLineEdit*>(LabelledField(d, QStringLiteral("Vessel"))), QStringLiteral("RV Example"));
        Press(d, QStringLiteral("OK"));
    });
    form.Action("FileNew")->trigger();
    Answered("new cruise");
    EXPECT_TRUE(fs::exists(root / Cruise / (Cruise + ".cru")));
    EXPECT_EQ(config.GenCfg.CruiseName.Get(), Cruise) << "the new cruise is the current one";
    Shot("new-cruise");

    // ---- Two recordings imported from the window ----------------------------------------------
    hands.Expect("MicroMarevo", [](QWidget* d) {
        ChooseFile(d, QStringLiteral("\"LOG001.raw\" \"LOG002.raw\""), QStringLiteral("Open"));
    });
    hands.Expect("Success", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
    form.Action("ImportLoggers")->trigger();
    ASSERT_TRUE(Until([&] { return !form.LongWorkRunning(); }, 300));
    Answered("import");
    EXPECT_EQ(form.Shell().Casts(Cruise).size(), 2u);
    EXPECT_FALSE(fs::exists(root / "uMvo" / "LOG001.raw")) << "an imported recording goes";
    Shot("imported");

    // ---- Open, next, previous ---------------------------------------------------------------
    hands.Expect("Open Data", [](QWidget* d) {
        auto lists = d->findChildren<QListWidget*>();
        ASSERT_EQ(lists.size(), 2);
        lists[1]->setCurrentRow(0);
        Press(d, QStringLiteral("OK"));
    });
    form.Action("FileOpen")->trigger();
    Answered("open");
    form.WaitLongWork();
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 1);
    ASSERT_TRUE(form.Action("NextTool")->isEnabled());
    form.Action("NextTool")->trigger();
    form.WaitLongWork();
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 2);
    EXPECT_TRUE(form.Action("PrecTool")->isEnabled());
    form.Action("PrecTool")->trigger();
    form.WaitLongWork();
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 1);
    Shot("browsed");

    // ---- The plot: pressure against temperature and salinity, automatic ranges --------------
    TPlotForm& plot = *form.PlotWindow();
    plot.show();
    plot.raise();
    while (plot.PlotMainFrame->Scene().EntryCount() > 3)
        plot.PlotMainFrame->RemoveScale(plot.PlotMainFrame->Scene().EntryCount() - 1);
    hands.Expect("Vertical scale", ChooseScale(101));
    ClickScale(plot, 0);
    Answered("vertical scale");
    hands.Expect("Horizontal scale", ChooseScale(401));
    ClickScale(plot, 1);
    Answered("first horizontal scale");
    hands.Expect("Horizontal scale", ChooseScale(404));
    ClickScale(plot, 2);
    Answered("second horizontal scale");
    for (const char* tool : {"AutoXTool", "AutoYTool"})
        if (!form.Action(tool)->isChecked())
            form.Action(tool)->trigger();
    Serve(500);
    TPlotCheck stored = CheckPlot(form);
    EXPECT_EQ(stored.list, (std::vector<int>{101, 401, 404}));
    EXPECT_TRUE(stored.inside) << stored.why;
    NoPlotErrors("plot list");
    Shot("plot-list");

    // ---- Configuration: 1 dbar bins, the down alarm's limit, automatic firing levels -----------
    hands.Expect("Configuration", [](QWidget* d) {
        auto* form = static_cast<TSettingsForm*>(d);
        ShownField<QComboBox>(d, QStringLiteral("Extraction mode"))->setCurrentIndex(0);
        Type(ShownField<QLineEdit>(d, QStringLiteral("Vertical step")), QStringLiteral("1"));
        Type(ShownField<QLineEdit>(d, QStringLiteral("Down [dbar] limit")), QStringLiteral("30"));
        // The rosette: automatic firing at 40 and 20 dbar for positions 3 and 5, no waiting.
        QTabWidget* pages = form->Pages();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("Rosette"))
                pages->setCurrentIndex(i);
        Serve(200);
        QWidget* rosette = d->findChild<QWidget*>(QStringLiteral("RosetteConfigFrame"));
        auto* installed = rosette->findChild<QListWidget*>(QStringLiteral("InstalledLB"));
        for (int k = 0; k < 12; ++k)
            installed->item(k)->setCheckState(Qt::Checked);
        const auto choose = [&](const char* group, const QString& text) {
            for (QRadioButton* b : rosette->findChild<QGroupBox*>(QString::fromLatin1(group))
                                       ->findChildren<QRadioButton*>())
                if (b->text() == text)
                    test::Tick(b);
            Serve(100);
        };
        choose("SamplingTypeRG", QStringLiteral("Automatic"));
        choose("OperatorAuthRG", QStringLiteral("No"));
        Type(rosette->findChild<QLineEdit*>(QStringLiteral("WaitOnSamplingEd")), QStringLiteral("0"));
        Type(rosette->findChild<QLineEdit*>(QStringLiteral("StartPressEd")), QStringLiteral("50"));
        const std::pair<int, const char*> levels[] = {{3, "40"}, {5, "20"}};
        for (const auto& [k, level] : levels) {
            test::Tick(rosette->findChild<QCheckBox*>(QStringLiteral("bottle%1CB").arg(k)));
            Type(rosette->findChild<QLineEdit*>(QStringLiteral("bottle%1PressEd").arg(k)),
                 QString::fromLatin1(level));
        }
        Press(d, QStringLiteral("OK"));
    });
    form.Action("Configuration")->trigger();
    Answered("configuration");
    EXPECT_EQ(config.AcquiCfg.VertStep.ToLongDouble(), 1.0L);
    EXPECT_EQ(config.GenCfg.AlarmLimit[1].ToLongDouble(), 30.0L);
    EXPECT_EQ(config.Rosette.SamplingType, 1);
    EXPECT_EQ(config.Rosette.OperatorAuth, 1) << "automatic firings go ahead without the operator";
    EXPECT_EQ(config.Rosette.WaitOnSampling.ToLongDouble(), 0.0L);
    EXPECT_TRUE(form.Action("AutoXTool")->isChecked() && form.Action("AutoYTool")->isChecked());
    stored = CheckPlot(form);
    EXPECT_TRUE(stored.inside) << "after the configuration's OK: " << stored.why;
    Shot("configured");

    // ---- A real-time cast from the record button ------------------------------------------------
    hands.Expect("NewCastWindow", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
    hands.Expect("ROSETTE: first bottle number", [](QWidget* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("InstalledLB"));
        if (list && list->count() > 0)
            list->setCurrentRow(0);
        Press(d, QStringLiteral("OK"));
    });
    form.Action("StartStopTool")->trigger();
    ASSERT_TRUE(Until([&] { return form.CastRunning(); }, 120))
        << "the cast did not start: " << EventLogText(root).substr(0, 4000);
    Answered("cast start");
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Acquisition);
    ASSERT_TRUE(Until([&] { return form.LastLive().frames > 24 * 5; }, 60));
    Shot("cast-started");

    // Two bottles by hand on the way down.
    for (int k = 0; k < 2; ++k) {
        hands.Expect("", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
        ASSERT_TRUE(Until([&] { return form.Action("FireTool")->isEnabled(); }, 30));
        form.Action("FireTool")->trigger();
        Answered("fire by hand");
        ASSERT_TRUE(Until([&] { return form.Action("FireTool")->isEnabled() &&
                                       !form.Action("FireTool")->isChecked(); }, 30));
    }
    // The down alarm switched on while the cast runs: it fires below 30 dbar.
    hands.Expect("Configuration", [](QWidget* d) {
        auto* box = ShownField<QCheckBox>(d, QStringLiteral("Down [dbar] alarm"));
        ASSERT_NE(box, nullptr);
        if (!box->isChecked())
            test::Tick(box);
        Press(d, QStringLiteral("OK"));
    });
    form.Action("Configuration")->trigger();
    Answered("alarm on during the cast");
    EXPECT_TRUE(Until([&] { return form.PanelText(11).contains(QStringLiteral("DOWN")); }, 90))
        << "alarm panel \"" << form.PanelText(11).toStdString() << "\"";
    EXPECT_TRUE(form.findChild<QToolButton*>(QStringLiteral("AlarmButton"))->isEnabled());
    // The live plot follows the data inside its automatic ranges.
    TPlotCheck live = CheckPlot(form, 0.05);
    EXPECT_TRUE(live.inside) << "live: " << live.why;
    EXPECT_EQ(live.list, (std::vector<int>{101, 401, 404}));
    Shot("live-cast");

    // Up again: the automatic firing closes one bottle at each of the two levels.
    hands.Expect("Close Acquisition Dialog", [](QWidget* d) { Press(d, QStringLiteral("Save and Exit")); });
    const auto pressure = [&] { return form.LastLive().pres.Valid() ? form.LastLive().pres.value : 0.0f; };
    ASSERT_TRUE(Until([&] { return pressure() > 55; }, 240)) << "the bottom was not reached";
    ASSERT_TRUE(Until([&] { return pressure() < 15; }, 240)) << "the probe did not come up";
    Shot("up-cast");
    form.Action("StartStopTool")->trigger();
    Answered("save and exit");
    ASSERT_TRUE(Until([&] { return !form.CastRunning() && !form.LongWorkRunning(); }, 120));
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Normal);
    EXPECT_EQ(form.Shell().Casts(Cruise).size(), 3u);
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 3);
    const std::vector<TBottleRow> bottles = StoredBottles(root, 3);
    std::vector<int> positions;
    for (const TBottleRow& b : bottles) {
        positions.push_back(b.position);
        EXPECT_EQ(b.status, static_cast<int>(btl_Closed)) << "bottle " << b.position;
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4}))
        << "two by hand, one at each of the two automatic levels, each once";
    EXPECT_EQ(EventLogText(root).find("corrupt"), std::string::npos);
    // The GPS gave the cast its place.
    const auto [shown, cruiseText] = RunCli("--data-root " + root.string() + " -q cruise show " + Cruise);
    EXPECT_TRUE(shown);
    const std::size_t line = cruiseText.find("\n003 ");
    ASSERT_NE(line, std::string::npos) << cruiseText;
    const std::string castLine = cruiseText.substr(line, 90);
    EXPECT_EQ(castLine.find("unknown"), std::string::npos) << castLine;
    NoPlotErrors("real-time cast");
    stored = CheckPlot(form);
    EXPECT_TRUE(stored.inside) << "stored cast: " << stored.why;
    Shot("stored-cast");

    // ---- Another cast, aborted ---------------------------------------------------------------
    hands.Expect("NewCastWindow", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
    hands.Expect("ROSETTE: first bottle number", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
    form.Action("StartStopTool")->trigger();
    ASSERT_TRUE(Until([&] { return form.CastRunning(); }, 120));
    Answered("second cast start");
    ASSERT_TRUE(Until([&] { return form.LastLive().frames > 24 * 3; }, 60));
    hands.Expect("Close Acquisition Dialog", [](QWidget* d) { Press(d, QStringLiteral("Abort Cast")); });
    hands.Expect("", [](QWidget* d) { Press(d, QStringLiteral("OK")); }); // are you sure?
    form.Action("StartStopTool")->trigger();
    ASSERT_TRUE(Until([&] { return !form.CastRunning() && !form.LongWorkRunning(); }, 120));
    Answered("abort");
    Shot("aborted");

    // ---- The cast with bottles shown, two casts uploaded from the probe's memory ------------
    ASSERT_TRUE(form.OpenCast(Cruise, 3));
    form.WaitLongWork();
    EXPECT_GT(form.BottlesWindow()->findChild<QWidget*>(QStringLiteral("BottlesGrid")) != nullptr, 0);
    const std::size_t before = form.Shell().Casts(Cruise).size();
    form.Action("UploadCast")->trigger();
    ASSERT_TRUE(Until([&] { return form.UploadDialog() && form.UploadDialog()->isVisible(); }, 120));
    TUploadDialog& upload = *form.UploadDialog();
    auto* listBox = upload.findChild<QListWidget*>(QStringLiteral("ListBox1"));
    ASSERT_TRUE(Until([&] { return listBox->count() == 2; }, 30));
    listBox->item(0)->setSelected(true);
    listBox->item(1)->setSelected(true);
    Shot("upload-list");
    // The new-cast window asks which cruise takes the uploaded casts.
    hands.Expect("NewCastWindow", [](QWidget* d) { Press(d, QStringLiteral("OK")); });
    QTest::mouseClick(upload.findChild<QPushButton*>(QStringLiteral("UploadBtn")), Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return !listBox->isEnabled(); }, 30));
    ASSERT_TRUE(Until([&] { return listBox->isEnabled(); }, 600));
    Answered("upload");
    Shot("uploaded");
    upload.close();
    const std::size_t after = form.Shell().Casts(Cruise).size();
    EXPECT_EQ(after, before + 2);
    for (std::size_t c = before + 1; c <= after; ++c) {
        const std::vector<double> p = BinnedPressures(root, static_cast<int>(c));
        ASSERT_GT(p.size(), 5u) << "uploaded cast " << c;
        EXPECT_NEAR(p[2] - p[1], 1.0, 1e-6) << "uploaded cast " << c << " in 1 dbar bins";
    }

    // ---- A batch over the casts: read each binary file and draw it ---------------------------
    hands.Expect("Data File", [](QWidget* d) { // "Open Binary Data File": the batch's cast list
        auto* dialog = static_cast<TBatchFileDialog*>(d);
        dialog->Casts()->selectAll();
        dialog->AddSelectedCasts();
        Press(d, QStringLiteral("OK"));
    });
    form.Action("BatchCastList")->trigger();
    Answered("batch casts");
    hands.Expect("Batch Command List", [](QWidget* d) {
        auto* dialog = static_cast<TBatchCommandDlg*>(d);
        for (const char* name : {"Read Bin", "Display Draw"}) {
            const auto items = dialog->Commands()->findItems(QString::fromLatin1(name), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << name;
            dialog->Commands()->setCurrentItem(items[0]);
            dialog->DropAt(dialog->List()->count());
        }
        Press(d, QStringLiteral("OK"));
    });
    form.Action("BatchCommandList")->trigger();
    Answered("batch commands");
    form.Action("BatchExecute")->trigger();
    ASSERT_TRUE(Until([&] { return !form.BatchRunning() && !form.LongWorkRunning(); }, 300));
    Answered("batch");
    EXPECT_EQ(form.Shell().Mode(), TShellMode::Normal);
    stored = CheckPlot(form);
    EXPECT_TRUE(stored.inside) << "after the batch: " << stored.why;
    Shot("batch");

    // ---- Print to PDF, export NetCDF ---------------------------------------------------------
    const fs::path pdf = DayDir / "plot.pdf";
    hands.Expect("Save as PDF", [&](QWidget* d) {
        ChooseFile(d, QString::fromStdString(pdf.string()), QStringLiteral("Save"));
    });
    form.Action("PrintPlotItem")->trigger();
    Answered("print");
    ASSERT_TRUE(Until([&] { return !form.LongWorkRunning() && fs::exists(pdf); }, 60));
    EXPECT_GT(fs::file_size(pdf), 1000u);

    ASSERT_TRUE(form.OpenCast(Cruise, 3));
    form.WaitLongWork();
    const fs::path nc = DayDir / "cast3.nc";
    hands.Expect("", [&](QWidget* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter(QStringLiteral("NetCDF (*.nc)"));
        ChooseFile(d, QString::fromStdString(nc.string()), QStringLiteral("Save"));
    });
    form.Action("ExportCast")->trigger();
    Answered("export");
    ASSERT_TRUE(Until([&] { return !form.LongWorkRunning() && fs::exists(nc); }, 60));
    std::ifstream ncFile(nc, std::ios::binary);
    char magic[4] = {};
    ncFile.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "HDF") << "a NetCDF-4 file";
    Shot("printed-exported");

    // ---- Quit and start again ---------------------------------------------------------------
    form.close();
    EXPECT_FALSE(form.isVisible());
    NoPlotErrors("the day");
    day.form.reset();
    {
        TDesktop again(root);
        ASSERT_TRUE(again.Start());
        EXPECT_EQ(again.app.config.GenCfg.CruiseName.Get(), Cruise);
        EXPECT_EQ(again.form->Shell().LoadedCastNumber(), 3) << "the last cast reopened";
        TPlotCheck restarted = CheckPlot(*again.form);
        EXPECT_EQ(restarted.list, (std::vector<int>{101, 401, 404}));
        EXPECT_TRUE(restarted.inside) << "after the restart: " << restarted.why;
        Shot("restarted");
        again.form->close();
    }
}

} // namespace
} // namespace marevo
