// The main window off screen on a temporary data root: the first start, the modes on the real
// actions, an import as long work with its progress bar, the open-data dialog, one instance per
// data root and the manual.

#include "ui/MainForm.h"

#include "foundation/FileNames.h"
#include "foundation/Runtime.h"
#include "support/AppEnv.h"
#include "support/Cruises.h"
#include "ui/DataDialogs.h"
#include "ui/HelpViewer.h"
#include "ui/Instance.h"
#include "ui/PlotForm.h"
#include "ui/PrintDialogs.h"
#include "ui/QtSeams.h"
#include "ui/BottlesForm.h"
#include "ui/ValuesForm.h"
#include "processing/Collections.h"
#include "records/Config.h"
#include "records/Environ.h"

#include <QMenuBar>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

namespace marevo {
namespace {

namespace fs = std::filesystem;

struct TMainFormTest : ::testing::Test {
    TMainFormTest() {
        // Any prompt to open data returns nothing, so it counts as cancelled and no modal dialog
        // blocks a test.
        form.OpenDataDialog = [] { return std::nullopt; };
        // Fills info strings 1 and 2 with "CR" and accepts; the FileNew test checks that the
        // configuration's cruise name then becomes "CR".
        form.NewCruiseDialog = [](TCastInfo& c) {
            c.InfoStr[1].Set("CR");
            c.InfoStr[2].Set("CR");
            return true;
        };
    }
    // Looks the action up by its name in the main form and reads its enabled state; the mode
    // tables rely on this.
    bool Enabled(const char* name) const { return form.Action(name)->isEnabled(); }
    // The window started on a new cruise CR holding one imported logger cast, shown.
    void ImportOneCast() {
        // ASSERT in a void helper only leaves the helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(form.StartUp());
        form.Action("FileNew")->trigger();
        env.config.GenCfg.CruiseName.Set("CR");
        const auto raws = test::LoggerCopies(env.dir / "logger", 1);
        // Captures the list by value: the form keeps this dialog after the helper returns, when
        // the local list is gone.
        form.LoggerFilesDialog = [raws] { return raws; };
        form.Action("ImportLoggersTool")->trigger();
        // The import runs as long work, so the cast count can only be checked after the wait.
        form.WaitLongWork();
        ASSERT_EQ(form.Shell().LoadedCastNumber(), 1);
    }

    // Declared before the form, so it is built first and outlives the form, which takes it in its
    // constructor.
    test::TAppEnv env;
    TMainForm form{env};
};

TEST_F(TMainFormTest, FirstStartOnAnEmptyRootShowsTheCaptionAndPanels) {
    // On failure the log messages of the environment are printed to show why the start-up failed.
    ASSERT_TRUE(form.StartUp()) << ::testing::PrintToString(env.LogMessages());
    form.FirstShow();
    // FirstShow may start long work; the panels and the title are read only once it has ended.
    form.WaitLongWork();
    EXPECT_EQ(form.windowTitle().toStdString(), TMainShell::Caption());
    EXPECT_TRUE(fs::exists(env.dir / "data" / "Cfg" / "Param.col"));
    EXPECT_EQ(env.environ.LastFile.Get(), "");
    // The panels alternate caption and value: the captions sit at even indices 0 to 12, each
    // followed by its value. For example, index 5 follows "Config" at index 4 and must show the
    // configuration name.
    const char* captions[] = {"Cruise", "No", "Config", "Bottle", "Duplic", "Alarm", "Status"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(form.PanelText(2 * i).toStdString(), captions[i]);
    EXPECT_EQ(form.PanelText(5), QString::fromStdString(env.environ.ConfigName.Get()));
    EXPECT_FALSE(form.ProgressShown());
    // Normal mode: the save button waits for a raw file, the links are offline.
    EXPECT_FALSE(form.Action("SaveTool")->isVisible());
    EXPECT_EQ(form.LinkState(0), 0);
}

TEST_F(TMainFormTest, ModesSwitchTheRealActions) {
    ASSERT_TRUE(form.StartUp());
    // Batch leaves the items of the menus it turns off (and the imports) as they were.
    struct TRow {
        const char* action;
        bool normal, acquisition, batch;
    } rows[] = {
        {"FileMenu", true, false, false},     {"ViewMenu", true, true, false},
        {"StartCast", true, false, true},    {"StopCast", false, true, false},
        {"OpenConfig", true, false, true},   {"BatchMenu", true, false, true},
        {"FileOpen", true, false, false},     {"PrecTool", true, false, false},
        {"FireTool", false, false, false},    {"ImportRawTool", true, false, true},
        {"RemoteMenu", true, false, false},   {"AlarmSet", false, false, false},
    };
    // The windows' own commands the modes switch.
    const struct {
        // These actions belong to the child windows, not to the form's named set, so they are held
        // as pointers with a label for the failure message.
        const char* name;
        QAction* action;
        bool normal, acquisition, batch;
    } windowRows[] = {
        {"Show Extracted only", form.ValuesWindow()->ExtractedAction, false, true, false},
        {"bottles Print", form.BottlesWindow()->PrintAction, true, false, true},
        {"bottles Export As Text", form.BottlesWindow()->ExportAction, true, false, true},
    };
    TMainShell& shell = form.Shell();
    // Runs every row of both tables against one mode column; the failure message names the action
    // and the column.
    const auto check = [&](int column) {
        for (const TRow& r : rows) {
            const bool want = column == 0 ? r.normal : column == 1 ? r.acquisition : r.batch;
            EXPECT_EQ(Enabled(r.action), want) << r.action << " in mode " << column;
        }
        for (const auto& r : windowRows) {
            const bool want = column == 0 ? r.normal : column == 1 ? r.acquisition : r.batch;
            EXPECT_EQ(r.action->isEnabled(), want) << r.name << " in mode " << column;
        }
    };
    check(0);
    shell.SetAcquiEnv();
    check(1);
    // Turning the filter on in acquisition and then going back to normal shows that the mode
    // switch also unchecks it, not only greys it.
    form.ValuesWindow()->ExtractedAction->trigger();
    EXPECT_TRUE(form.ValuesWindow()->ExtractedAction->isChecked());
    shell.SetNormalEnv();
    check(0);
    EXPECT_FALSE(form.ValuesWindow()->ExtractedAction->isChecked());
    // Batch then normal again: normal must restore every state that batch changed, whatever the
    // batch column held.
    shell.SetBatchEnv();
    check(2);
    shell.SetNormalEnv();
    check(0);
}

TEST_F(TMainFormTest, TheValuesWindowShowsTheViewTheConfigurationStores) {
    ASSERT_TRUE(form.StartUp());
    // Starts in scroll mode, so the sequence normal, scroll, normal tests both directions of the
    // switch.
    ASSERT_TRUE(form.ValuesWindow()->ScrollMode()); // the default: the table
    int round = 0;
    for (const TValueMode mode : {vm_normal, vm_scroll, vm_normal}) {
        TConfig stored;
        // A copy of the configuration in use, so the saved file differs only in its view mode.
        stored.Assign(env.config);
        stored.GenCfg.ValueMode = mode;
        // Another file each time: the one in use may be written back when the next is opened.
        const fs::path file = env.environ.ConfigFolder() / ("view" + std::to_string(++round) + ".cfg");
        ASSERT_TRUE(stored.SaveToFile(file, InstalledCollections()));
        ASSERT_TRUE(form.Shell().OpenConfig(file));
        // The enum is cast to int so that a failure prints its number.
        EXPECT_EQ(form.ValuesWindow()->ScrollMode(), mode == vm_scroll) << int(mode);
        EXPECT_EQ(form.ValuesWindow()->ScrollAction->isChecked(), mode == vm_scroll);
    }
}

// Reports each progress step and whether the window showed its bar then.
class TBarOperator final : public IOperator {
public:
    // Installed as the runtime operator by the test below. Each progress report reads the bar's
    // state on the GUI thread and counts the step. The counters are atomic because the reporting
    // thread writes them while the test thread reads them after the wait.
    explicit TBarOperator(TMainForm& form) : form_(form) {}
    void Message(std::string_view, std::string_view, TMessageKind) override {}
    // Every question is answered yes, so none halts the import.
    bool Confirm(std::string_view, std::string_view) override { return true; }
    void ShowStatus(std::string_view) override {}
    void ClearStatus() override {}
    void Beep(int, int) override {}
    bool Progress(std::string_view, std::int64_t, std::int64_t) override {
        bool shown = false;
        RunOnGuiThread([&] { shown = form_.ProgressShown(); });
        ++steps;
        // Once any step finds the bar hidden, the flag stays false for the rest of the import.
        barShownAtEveryStep = barShownAtEveryStep && shown;
        return true;
    }
    std::atomic<int> steps{0};
    std::atomic<bool> barShownAtEveryStep{true};

private:
    TMainForm& form_;
};

TEST_F(TMainFormTest, AnImportRunsAsLongWorkWithTheBarThenShowsItsCast) {
    ASSERT_TRUE(form.StartUp());
    form.Action("FileNew")->trigger();
    env.config.GenCfg.CruiseName.Set("CR");
    const auto raws = test::LoggerCopies(env.dir / "logger", 2);
    form.LoggerFilesDialog = [&] { return raws; };

    TBarOperator op(form);
    // Only the operator slot is filled, so the progress reports of this import reach op until the
    // scope ends with the test.
    TRuntimeScope scope({nullptr, &op, nullptr, nullptr});
    form.Action("ImportLoggersTool")->trigger();
    // trigger returns while the import still runs; the menu bar stays disabled until the work
    // ends.
    EXPECT_TRUE(form.LongWorkRunning());
    EXPECT_FALSE(form.menuBar()->isEnabled()); // the commands are off meanwhile
    form.WaitLongWork();

    EXPECT_GT(op.steps, 0);
    EXPECT_TRUE(op.barShownAtEveryStep);
    // After the wait the bar is hidden again.
    EXPECT_FALSE(form.ProgressShown());
    EXPECT_EQ(form.Shell().LoadedCastNumber(), 2);
    // Of the two imported recordings, the last, cast 2, is the one shown.
    EXPECT_EQ(form.PlotWindow()->windowTitle(), QStringLiteral("Cast: CR002.bin"));
    // Index 3 is the value beside the "No" caption at index 2, so it shows the cast number.
    EXPECT_EQ(form.PanelText(3), QStringLiteral("2"));
    // The values and bottles windows show the cast opened.
    EXPECT_TRUE(form.ValuesWindow()->windowTitle().startsWith(QStringLiteral("Extracted Cast Values")));
    EXPECT_EQ(form.BottlesWindow()->windowTitle(), QStringLiteral("Bottles - Cruise : CR - Cast No: 2"));
}

// File › New makes the new cruise the current one: the logger recordings imported from the
// window go into it, and the cast they show is walked from both ways from the tool bar, whatever
// the arrows said before it was shown.
TEST_F(TMainFormTest, ANewCruiseTakesTheImportAndItsCastsAreWalkedBothWays) {
    ASSERT_TRUE(form.StartUp());
    // "OLD" is set first so the check shows that FileNew replaces it with the dialog's "CR".
    env.config.GenCfg.CruiseName.Set("OLD");
    form.Action("FileNew")->trigger();
    EXPECT_EQ(env.config.GenCfg.CruiseName.Get(), "CR");
    EXPECT_EQ(form.PanelText(1), QStringLiteral("CR"));
    // Nothing shown yet: both arrows are refused and go grey.
    for (const char* tool : {"NextTool", "PrecTool"}) {
        form.Action(tool)->trigger();
        form.WaitLongWork();
        EXPECT_FALSE(Enabled(tool)) << tool;
    }
    const auto raws = test::LoggerCopies(env.dir / "logger", 2);
    form.LoggerFilesDialog = [&] { return raws; };
    form.Action("ImportLoggersTool")->trigger();
    form.WaitLongWork();
    ASSERT_EQ(form.Shell().LoadedCastNumber(), 2) << ::testing::PrintToString(env.LogMessages());
    // Events recorded by the environment's own operator, which reports the end of the import.
    const auto events = env.op.Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& e) {
        return e.find("All files successfully imported!") != std::string::npos;
    })) << ::testing::PrintToString(events);

    // Each step gives the arrow pressed, the cast expected after it and the expected states of the
    // previous and next arrows. The import leaves cast 2 shown, so the walk is 2 → 1 → 2 → 1, with
    // previous off at cast 1 and next off at cast 2.
    struct TStep {
        const char* tool;
        int shown;
        bool prec, next;
    } steps[] = {{"PrecTool", 1, false, true}, {"NextTool", 2, true, false},
                 {"PrecTool", 1, false, true}};
    for (const TStep& s : steps) {
        // The arrows greyed before the import must be enabled again once a cast is shown.
        ASSERT_TRUE(Enabled(s.tool)) << s.tool << " before showing " << s.shown;
        form.Action(s.tool)->trigger();
        form.WaitLongWork();
        EXPECT_EQ(form.Shell().LoadedCastNumber(), s.shown) << s.tool;
        EXPECT_EQ(Enabled("PrecTool"), s.prec) << s.tool << " to " << s.shown;
        EXPECT_EQ(Enabled("NextTool"), s.next) << s.tool << " to " << s.shown;
    }
}

TEST_F(TMainFormTest, ParameterDialogsOfTheValuesAndBottlesWindows) {
    ASSERT_TRUE(form.StartUp());
    std::vector<QString> titles;
    // Records each dialog title; any title other than the values window's counts as cancelled.
    form.ParaListDialog = [&](const QString& title, TParaList& list) {
        titles.push_back(title);
        if (title != QStringLiteral("Values Window"))
            return false; // the bottles' dialog is cancelled
        // The accepted list holds one parameter, 101.
        list.count = 1;
        list.List[0] = 101;
        return true;
    };
    const TParaList bottlesBefore = env.config.GenCfg.BottleParaList;
    // The main menu's item and the values window's own action open the same dialog, hence the two
    // "Values Window" titles.
    form.Action("ValuesParameters")->trigger();
    form.ValuesWindow()->ParameterAction->trigger();
    form.Action("BottlesParameters")->trigger();
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Values Window"),
                                            QStringLiteral("Values Window"),
                                            QStringLiteral("Bottles Window")}));
    EXPECT_EQ(form.ValuesWindow()->Content().EntryCount(), 1);
    // The cancelled bottles dialog leaves the bottle parameter list as it was.
    EXPECT_EQ(env.config.GenCfg.BottleParaList.count, bottlesBefore.count);
}

TEST_F(TMainFormTest, PrintWithoutAQueueOffersAPdfInTheCruiseTextFolder) {
    // With a print queue present the page would be printed, not saved, so the test is skipped.
    if (PrinterReady())
        GTEST_SKIP() << "a print queue exists: the page would go to paper";
    ASSERT_NO_FATAL_FAILURE(ImportOneCast());

    fs::path proposed;
    const fs::path chosen = env.dir / "page.pdf";
    // Stands in for the save dialog: it checks that the dialog is a save, records the path offered
    // and answers with a fixed file.
    form.FileDialog = [&](bool save, const QString&, const fs::path& p, const QString&) {
        EXPECT_TRUE(save);
        proposed = p;
        return chosen;
    };
    ASSERT_TRUE(form.Action("PrintPlotTool")->isEnabled());
    form.Action("PrintPlotTool")->trigger();
    // The offered name is the cruise plus the three-digit cast number, CR001, with a .pdf
    // extension, in the cruise's text folder.
    EXPECT_EQ(proposed, form.Shell().CruiseTextFolder() / "CR001.pdf");
    ASSERT_TRUE(fs::exists(chosen));
    // A PDF file begins with "%PDF-".
    EXPECT_EQ(test::ReadFileBytes(chosen).substr(0, 5), "%PDF-");
}

TEST_F(TMainFormTest, ExtractCastDataWritesTheFormatOfTheChosenFilter) {
    ASSERT_NO_FATAL_FAILURE(ImportOneCast());

    // Every case expects the dialog to be offered this same path.
    const fs::path proposed = form.Shell().ProposedCastText();
    // NetCDF chosen without an extension gets ".nc" appended. ODV writes CR001_odv.txt beside the
    // proposed file. Text writes the chosen path as it is. Each file's first bytes are compared
    // with the expected header.
    const struct {
        TExportFormat format;
        fs::path chosen, written;
        const char* magic;
    } cases[] = {
        {TExportFormat::NetCdf, env.dir / "out" / "cast", env.dir / "out" / "cast.nc",
         "\x89HDF"},
        {TExportFormat::Odv, proposed, proposed.parent_path() / "CR001_odv.txt", "//ODV"},
        {TExportFormat::Text, proposed, proposed, "Cast 1"},
    };
    for (const auto& c : cases) {
        fs::path offered;
        // Captures the case by reference, so each trigger answers with that round's path and
        // format.
        form.ExportCastDialog = [&](const fs::path& p) {
            offered = p;
            return std::optional{std::pair{c.chosen, c.format}};
        };
        form.Action("ExportCast")->trigger();
        form.WaitLongWork();
        EXPECT_EQ(offered, proposed);
        ASSERT_TRUE(fs::exists(c.written)) << c.written;
        const std::string magic = c.magic;
        EXPECT_TRUE(test::ReadFileBytes(c.written).starts_with(magic)) << c.written;
    }
}

// The cast export's file dialog offers the three formats; with MAREVO_SCREENSHOT_DIR set it is
// saved there as the manual's picture (docs/manual/make-export-screenshots.sh).
TEST(ExportCastDialog, OffersTheThreeFormats) {
    // The folder's layout of cruise and "txt" matches what the dialog is shown; the whole tree is
    // removed at the end.
    const fs::path dir = fs::temp_directory_path() / "marevo-export-dialog" / "CR" / "txt";
    fs::create_directories(dir);
    // Existing files with both extensions for the dialog to list.
    for (const char* name : {"CR001.txt", "CR002.nc", "CR003.nc"})
        std::ofstream(dir / name) << "x";
    const std::unique_ptr<QFileDialog> dialog = NewExportCastDialog(nullptr, dir / "CR004.txt");
    // Qt's own widget dialog rather than the platform's, so its filters can be read and it can be
    // grabbed as a picture.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Two filters share *.txt, so the chosen filter, not the extension, tells text from ODV.
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("NetCDF (*.nc)"),
                           QStringLiteral("ODV spreadsheet (*.txt)")}));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    if (const char* shots = std::getenv("MAREVO_SCREENSHOT_DIR")) {
        dialog->selectNameFilter(QStringLiteral("NetCDF (*.nc)"));
        dialog->selectFile(QStringLiteral("CR004.nc"));
        dialog->resize(760, 420);
        dialog->show();
        // Lets the shown dialog lay itself out and read its folder before it is grabbed.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(dialog->grab().save(
            QString::fromStdString((fs::path(shots) / "export-formats.png").string())));
    }
    fs::remove_all(dir.parent_path().parent_path());
}

TEST(OpenDataDialog, InvalidCastsCannotBeChosen) {
    // The second entry has both flags false and is the one that cannot be chosen.
    const std::vector<TCastListItem> casts = {
        {"001 : A", true, true}, {"002 : B", false, false}, {"003 : C", true, true}};
    // Cruise "cr" and cast 3 are the preselection; the function gives the casts of a cruise.
    TOpenDataDialog dialog({"AA", "CR"}, [&](const std::string&) { return casts; }, "cr", 3);
    EXPECT_EQ(dialog.Cruise(), "CR"); // matched without regard to case
    EXPECT_EQ(dialog.Cast(), 3);
    dialog.CastList()->setCurrentRow(1);
    // Selecting the disabled row leaves no cast chosen, reported as 0.
    EXPECT_EQ(dialog.Cast(), 0);
    EXPECT_FALSE(dialog.CastList()->item(1)->flags() & Qt::ItemIsEnabled);
}

TEST(InstanceLock, OnePerDataRoot) {
    const fs::path root = fs::temp_directory_path() / "marevo-instance-test";
    // Two locks on the same root and one on a folder inside it.
    TInstanceLock first(root), second(root), other(root / "other");
    ASSERT_TRUE(first.TryLock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_TRUE(other.TryLock());
    // The root was never created, so the lock does not live in the data root.
    EXPECT_FALSE(fs::exists(root)); // nothing is written in the data root
}

TEST(Manual, TheContentsAndAChapterOpen) {
    const fs::path folder = ManualFolder();
    ASSERT_FALSE(folder.empty());
    THelpViewer viewer(folder);
    // The contents page is shown as soon as the viewer is built.
    EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QStringLiteral("Marevo")));
    viewer.ShowChapter(QStringLiteral("import.md"));
    EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QStringLiteral("Import")));
}

} // namespace
} // namespace marevo
