// The main window's logic without widgets, on a temporary data root: start-up and closing, a
// cruise of four imported casts to open, walk, save and export, the configuration commands.

#include "shell/CruiseEditor.h"
#include "shell/MainShell.h"

#include "foundation/FileNames.h"
#include "support/AppEnv.h"
#include "support/Cruises.h"

#include "acquisition/RTCast.h"
#include "foundation/SafeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

namespace marevo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// What the shell asked of its windows, one word per call.
struct TRecordingView : IShellView {
    void ClearDataWindows() override { calls.push_back("clear"); }
    // The caption is kept as last set, not added to the calls.
    void SetPlotCaption(const std::string& c) override { caption = c; }
    void RebuildPlot() override { calls.push_back("plot"); }
    // The rows flag is told apart, so tests can see whether rows were refreshed too.
    void RefreshValues(bool rows) override { calls.push_back(rows ? "values+rows" : "values"); }
    std::vector<std::string> calls;
    std::string caption;
};

// Every file under root with a hash of its bytes, the event logs left out.
std::map<std::string, std::size_t> Files(const fs::path& root) {
    // Comparing two such maps shows any file added, removed or rewritten between snapshots.
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.path().filename().string().starts_with("log_"))
            files[e.path().string()] = std::hash<std::string>{}(ReadFileBytes(e.path()));
    return files;
}

struct TMainShellTest : ::testing::Test {
    fs::path Root() const { return env.dir / "data"; }
    // CastNumberText pads the number, so Bin(4) is data/CR/bin/CR004.bin.
    fs::path Bin(int k) const { return Root() / "CR" / "bin" / ("CR" + CastNumberText(k) + ".bin"); }
    fs::path CruisePath() const { return Root() / "CR" / "CR.cru"; }

    // Cruise CR with four casts of the same recording: cast 2 marked invalid, cast 3 without
    // its binary file.
    void MakeCruise() {
        // Builds cruise CR from four imports of one recording; the events are printed if this
        // fails.
        ASSERT_TRUE(test::MakeImportedCruise(shell, env, 4))
            << ::testing::PrintToString(env.op.Events());
        TCruisefile file;
        ASSERT_TRUE(file.OpenCruiseFile(CruisePath()));
        // Cast 2's header is read, marked invalid and written back through the cruise file.
        ASSERT_TRUE(file.ReadCastNb1(2));
        file.CastInfoc.Cast.InvalidCast = 1;
        ASSERT_TRUE(file.WriteCastNb());
        file.CloseCruiseFile();
        fs::remove(Bin(3));
        // Events from building the cruise are dropped, so the checks see only their own.
        env.op.Clear();
    }

    // Matches any event that contains the given text anywhere in it.
    bool Shown(const std::string& event) const {
        const auto e = env.op.Events();
        return std::any_of(e.begin(), e.end(),
                           [&](const std::string& s) { return s.find(event) != std::string::npos; });
    }

    test::TAppEnv env;
    TRecordingView view;
    // Declared after env and view, so the shell is built after them and destroyed before them.
    TMainShell shell{env, view};
};

TEST_F(TMainShellTest, FirstStartOnAnEmptyRootThenCloseKeepsTheLastCast) {
    const TStartUpResult start = shell.StartUp();
    ASSERT_TRUE(start.completed) << ::testing::PrintToString(env.LogMessages());
    // The first start on an empty root creates the parameter collection and a configuration.
    EXPECT_TRUE(start.settings.paramColCreated);
    EXPECT_TRUE(start.settings.configCreated);
    EXPECT_TRUE(fs::exists(Root() / "Cfg" / "Param.col"));
    EXPECT_EQ(TMainShell::Caption().rfind("MAREVO ", 0), 0u);
    shell.FirstShow();
    // With nothing opened before, no last file is recorded.
    EXPECT_EQ(env.environ.LastFile.Get(), "");
    const auto panels = shell.Panels();
    EXPECT_EQ(panels[0], "Cruise");
    EXPECT_EQ(panels[5], env.environ.ConfigName.Get());

    MakeCruise();
    ASSERT_TRUE(shell.OpenCast("CR", 4));
    EXPECT_EQ(view.caption, "Cast: CR004.bin");
    EXPECT_EQ(shell.Panels()[3], "4");
    // Closing records the loaded cast as LastFile, which the next start reads.
    shell.Close();

    // The next start reopens cast 4.
    TRecordingView view2;
    // The second shell shares the same environment, so it sees what Close stored.
    TMainShell next(env, view2);
    ASSERT_TRUE(next.StartUp().completed);
    EXPECT_EQ(env.environ.LastFile.Get(), "CR004");
    next.FirstShow();
    EXPECT_EQ(next.LoadedCastNumber(), 4);
}

TEST_F(TMainShellTest, NavigationSkipsInvalidCastsAndMissingFiles) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    ASSERT_TRUE(shell.OpenCast("CR", 1));
    // Next from cast 1 passes over cast 2, which is invalid, and cast 3, which has no binary file.
    shell.Next();
    EXPECT_EQ(shell.LoadedCastNumber(), 4);
    EXPECT_FALSE(shell.Tools().nextEnabled);
    shell.Previous(); // 3 has no binary file, 2 is invalid
    EXPECT_EQ(shell.LoadedCastNumber(), 1);
    EXPECT_FALSE(shell.Tools().precEnabled);
    env.op.Clear();
    shell.Previous();
    // At the first usable cast, Previous only beeps and keeps the cast loaded.
    EXPECT_EQ(env.op.Events(), std::vector<std::string>{"Beep 0 0"});
    EXPECT_EQ(shell.LoadedCastNumber(), 1);
}

TEST_F(TMainShellTest, CruiseEditorWritesHeadersAndCheckMarksBackAndRestoresTheCruise) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    // A different current cruise name shows that the editor leaves it as it found it.
    env.config.GenCfg.CruiseName.Set("ELSEWHERE");
    {
        TCruiseEditor editor(env);
        EXPECT_EQ(editor.Cruises(), std::vector<std::string>{"CR"});
        EXPECT_EQ(editor.Cruise(), "CR");
        EXPECT_EQ(editor.ShownCast(), 0);
        std::vector<bool> checks;
        for (const TCastListItem& c : editor.Casts())
            checks.push_back(c.checked);
        // The rows are the cruise header followed by casts 1 to 4. Cast 2 is unchecked because it
        // is marked invalid.
        EXPECT_EQ(checks, (std::vector<bool>{true, true, false, true, true}));
        EXPECT_EQ(editor.Casts()[0].text.rfind("Cruise : ", 0), 0u);

        EXPECT_FALSE(editor.SetChecked(0, false)); // the cruise header stays checked
        // Checking a cast clears its invalid mark and unchecking sets it, as the reads below
        // confirm.
        EXPECT_TRUE(editor.SetChecked(2, true));
        EXPECT_TRUE(editor.SetChecked(4, false));
        ASSERT_TRUE(editor.SelectCast(1));
        editor.Header().InfoStr[1].Set("Station 7");
        editor.Header().comment.Set("calm sea");
        // Selecting another row writes the edited cast's header back to the file.
        ASSERT_TRUE(editor.SelectCast(0)); // writes cast 1 back
        editor.Header().InfoStr[3].Set("RV Test");
    } // closing writes the cruise header back
    EXPECT_EQ(env.config.GenCfg.CruiseName.Get(), "ELSEWHERE");

    TCruisefile file;
    ASSERT_TRUE(file.OpenCruiseFile(CruisePath()));
    const auto read = [&](int k) {
        EXPECT_TRUE(file.ReadCastNb1(k));
        return file.CastInfoc.Cast;
    };
    EXPECT_EQ(read(0).InfoStr[3].Get(), "RV Test");
    EXPECT_EQ(read(1).InfoStr[1].Get(), "Station 7");
    EXPECT_EQ(read(1).comment.Get(), "calm sea");
    EXPECT_EQ(read(2).InvalidCast, 0);
    EXPECT_EQ(read(4).InvalidCast, 1);
    file.CloseCruiseFile();

    // The main window's navigation follows the marks: 2 is back, 4 is left out.
    env.config.GenCfg.CruiseName.Set("CR");
    // A binary file for cast 3 lets navigation reach it. From cast 1, Next now stops at 2, and
    // from 3 it stays at 3 because cast 4 is left out.
    fs::copy_file(Bin(2), Bin(3));
    ASSERT_TRUE(shell.OpenCast("CR", 1));
    shell.Next();
    EXPECT_EQ(shell.LoadedCastNumber(), 2);
    ASSERT_TRUE(shell.OpenCast("CR", 3));
    shell.Next();
    EXPECT_EQ(shell.LoadedCastNumber(), 3);
}

TEST_F(TMainShellTest, ALastFileThatDoesNotOpenOrNamesNoCastIsCleared) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    struct TCase {
        const char* lastFile;
        bool failStatus;
    } cases[] = {{"CR003", true}, {"CR009", true}, {"../x/CR001", false}, {"CR001.bin", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lastFile);
        env.environ.LastFile.Set(c.lastFile);
        env.environ.LastType = FileTypeBinary;
        env.op.Clear();
        shell.FirstShow();
        EXPECT_EQ(env.environ.LastFile.Get(), "");
        // Every case clears both the file and its type, and no cast stays loaded.
        EXPECT_EQ(env.environ.LastType, FileTypeNone);
        EXPECT_FALSE(shell.CastLoaded());
        EXPECT_EQ(env.op.Status() == "Fail to open last data file", c.failStatus);
    }
}

TEST_F(TMainShellTest, SaveRewritesTheCastOnlyOverAWrittenFile) {
    ASSERT_TRUE(shell.StartUp().completed);
    // With no cast loaded, Save refuses and says so.
    EXPECT_FALSE(shell.Save());
    EXPECT_TRUE(Shown("No Data Loaded!"));
    MakeCruise();
    // A raw open shows the save button.
    ASSERT_TRUE(shell.OpenRawCast("CR", 1));
    EXPECT_TRUE(shell.Tools().saveVisible);

    // The binary file cannot be replaced (a folder stands in its place).
    fs::remove(Bin(1));
    // A folder at the binary file's path makes the write fail after the user confirms.
    fs::create_directory(Bin(1));
    const std::string cruiseBefore = ReadFileBytes(CruisePath());
    env.op.SetDefaultAnswer(true);
    EXPECT_FALSE(shell.Save());
    EXPECT_TRUE(Shown("Confirm [Save As Binary File]: Save Current Data as: CR001.BIN"));
    // The failed save leaves the cruise file as it was and keeps the save button shown.
    EXPECT_EQ(ReadFileBytes(CruisePath()), cruiseBefore);
    EXPECT_TRUE(shell.Tools().saveVisible);

    fs::remove(Bin(1));
    // Once the path is free, the save writes the binary file and hides the button.
    EXPECT_TRUE(shell.Save());
    EXPECT_TRUE(fs::is_regular_file(Bin(1)));
    EXPECT_FALSE(shell.Tools().saveVisible);
}

TEST_F(TMainShellTest, ARawFileOfACastTheCruiseLacksIsNotReplayed) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    const fs::path raw = Root() / "CR" / "raw" / "CR007.RAW";
    fs::copy_file(Root() / "CR" / "raw" / "CR001.raw", raw);
    ASSERT_TRUE(shell.OpenCast("CR", 1));
    // The raw file belongs to cast 7, which the cruise lacks, so it is not replayed: nothing is
    // loaded and RawIndex stays 0.
    EXPECT_FALSE(shell.OpenDataFile(fs::path(raw).replace_extension(".raw"), FileTypeRaw));
    EXPECT_FALSE(shell.CastLoaded());
    EXPECT_EQ(env.cast.Acqui.RawIndex, 0);
}

TEST_F(TMainShellTest, ExportsProposeTheCruisesTextFolderAndRefuseItsData) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    ASSERT_TRUE(shell.OpenCast("CR", 4));
    const fs::path txt = Root() / "CR" / "txt";
    // All three proposals lie in the cruise's txt folder, named after the cruise and cast:
    // CR004_btl.txt, CR.txt and CR004.txt.
    EXPECT_EQ(shell.ProposedBottleText(), txt / "CR004_btl.txt");
    EXPECT_EQ(shell.ProposedHeaderText(), txt / "CR.txt");
    EXPECT_EQ(shell.ProposedCastText(), txt / "CR004.txt");
    EXPECT_TRUE(shell.ExportCastText(shell.ProposedCastText()));
    EXPECT_TRUE(shell.ExportHeaderText(shell.ProposedHeaderText()));
    EXPECT_GT(fs::file_size(txt / "CR004.txt"), 0u);
    EXPECT_GT(fs::file_size(txt / "CR.txt"), 0u);
    const std::string cruise = ReadFileBytes(CruisePath());
    // Exporting onto the cruise file itself is refused, and the file keeps its bytes.
    EXPECT_FALSE(shell.ExportHeaderText(CruisePath()));
    EXPECT_EQ(ReadFileBytes(CruisePath()), cruise);
}

TEST_F(TMainShellTest, AnUnreadableConfigurationKeepsTheCurrentOneAndChangesNoFile) {
    ASSERT_TRUE(shell.StartUp().completed);
    const fs::path cfg = Root() / "Cfg";
    std::ofstream(cfg / "Bad.cfg", std::ios::binary) << "not a configuration";
    env.environ.Preferences.AutoCfgCheck = 0;
    // The configuration is changed in memory only. The file is read again after the refusal, which
    // puts it back to 0.
    env.config.GenCfg.DrawAutoX = 1; // a change not saved
    // The snapshot is taken after the test's own Bad.cfg exists, so any later difference comes
    // from the shell.
    const auto before = Files(Root());
    const std::string name = env.environ.ConfigName.Get();

    EXPECT_FALSE(shell.OpenConfig(cfg / "Bad.cfg"));
    EXPECT_TRUE(Shown("[Error]: Invalid configuration file!\n\rThe current configuration will be "
                      "reloaded"));
    EXPECT_EQ(env.environ.ConfigName.Get(), name);
    EXPECT_EQ(Files(Root()), before);
    EXPECT_EQ(env.config.GenCfg.DrawAutoX, 0); // the file read again

    // Outside the configuration folder: refused, naming the folder.
    env.op.Clear();
    // Saving outside the Cfg folder is refused, with a message naming the folder, and no file
    // changes.
    EXPECT_FALSE(shell.SaveConfigAs(env.dir / "elsewhere.cfg"));
    EXPECT_TRUE(Shown(cfg.string()));
    EXPECT_EQ(Files(Root()), before);

    EXPECT_TRUE(shell.SaveConfigAs(cfg / "Deep.cfg"));
    // The configuration name becomes the file's stem.
    EXPECT_EQ(env.environ.ConfigName.Get(), "Deep");
    EXPECT_TRUE(shell.OpenConfig(cfg / "Deep.cfg"));
}

// The copies an interrupted cast leaves beside the environment, the configuration and the cruise
// file: OK puts the copy in place, Cancel keeps the file, the copy goes either way.
TEST_F(TMainShellTest, RecoveryCopiesOfTheThreeFiles) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    shell.Close();
    const fs::path environ = Root() / "Cfg" / "Environ.env";
    const fs::path config = env.environ.ConfigFileName();
    // Each change increases round, so no two versions are alike. For instance, the first
    // environment change gives 1 % 9 + 1 = 2, that is "CR002".
    int round = 0; // each change gives another version
    struct TCase {
        fs::path file;
        std::function<void()> change; // a valid other version of the file
    } files[] = {
        {environ, [&] {
             env.environ.LastFile.Set("CR00" + std::to_string(++round % 9 + 1));
             env.environ.EnvToFile({});
         }},
        {config, [&] {
             env.config.GenCfg.DrawAutoX = ++round % 2;
             env.config.SaveToFile(config, env.Collections());
         }},
        {CruisePath(), [&] {
             TCruisefile f;
             ASSERT_TRUE(f.OpenCruiseFile(CruisePath()));
             f.CastInfoc.Cast = f.CastInfoc.Cruise;
             f.CastInfoc.Cast.comment.Set("changed " + std::to_string(++round));
             ASSERT_TRUE(f.WriteCastNb());
             f.CloseCruiseFile();
         }},
    };
    // The first pass answers OK to each recovery question, which puts the .bak copy in place. The
    // second answers Cancel, which keeps the changed file.
    for (const bool ok : {true, false}) {
        for (TCase& c : files) {
            SCOPED_TRACE(c.file.string() + (ok ? " OK" : " Cancel"));
            const std::string before = ReadFileBytes(c.file);
            c.change();
            const std::string changed = ReadFileBytes(c.file);
            ASSERT_TRUE(changed != before);
            const fs::path copy = fs::path(c.file).replace_extension(".bak");
            // The .bak holds the version from before the change, as a cut-off cast would leave it.
            std::ofstream(copy, std::ios::binary) << before;

            TRecordingView view2;
            TMainShell next(env, view2);
            env.op.SetDefaultAnswer(ok);
            ASSERT_TRUE(next.StartUp().completed);
            ASSERT_TRUE(next.OpenCast("CR", 1));
            EXPECT_EQ(ReadFileBytes(c.file) == before, ok);
            EXPECT_EQ(ReadFileBytes(c.file) == changed, !ok);
            EXPECT_FALSE(fs::exists(copy));
            // The next case starts from what is there now.
            if (ok)
                std::ofstream(c.file, std::ios::binary | std::ios::trunc) << changed;
        }
    }
}

// While a cast of the data root runs (here its lock held as another program would), the copies
// are that cast's: a start-up and the opening of a cast leave all three as they are, unasked.
TEST_F(TMainShellTest, RecoveryCopiesOfARunningCastAreNotTouched) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    shell.Close();
    const std::vector<fs::path> files{Root() / "Cfg" / "Environ.env",
                                      env.environ.ConfigFileName(), CruisePath()};
    for (const fs::path& f : files)
        fs::copy_file(f, fs::path(f).replace_extension(".bak"));
    TFileLock cast;
    std::string why;
    // The lock of the data root's cast is taken directly, so the shell sees a running cast.
    ASSERT_TRUE(cast.Acquire(CastLockFile(env.environ.DataRootPath()), 0, why)) << why;
    std::map<fs::path, std::string> before;
    for (const fs::path& f : files)
        before[f] = ReadFileBytes(f);
    env.op.Clear();
    env.op.SetDefaultAnswer(true);
    TRecordingView view2;
    TMainShell next(env, view2);
    ASSERT_TRUE(next.StartUp().completed);
    ASSERT_TRUE(next.OpenCast("CR", 1));
    // No question or message about a saved copy appears.
    for (const std::string& e : env.op.Events())
        EXPECT_EQ(e.find("saved copy"), std::string::npos) << e;
    for (const fs::path& f : files)
        EXPECT_TRUE(ReadFileBytes(fs::path(f).replace_extension(".bak")) == before.at(f)) << f;
}

TEST_F(TMainShellTest, ToolButtonsNeedACastAndSmoothingEnoughRows) {
    ASSERT_TRUE(shell.StartUp().completed);
    // Without a cast each button is released with a beep.
    for (const auto& press : std::vector<std::function<void()>>{
             [&] { shell.SetAutoScale(true, true); }, [&] { shell.SetAutoScale(false, true); },
             [&] { shell.SetSmooth(true); }, [&] { shell.SetShowCursor(true); }}) {
        env.op.Clear();
        press();
        // Without a cast, each button only beeps.
        EXPECT_EQ(env.op.Events(), std::vector<std::string>{"Beep 0 0"});
    }
    const TToolState& t = shell.Tools();
    EXPECT_FALSE(t.autoX || t.autoY || t.smooth || t.cursor);

    MakeCruise();
    ASSERT_TRUE(shell.OpenCast("CR", 1));
    // MaxIndex is the last row's index, so the row count is one more.
    const int rows = env.cast.Bin.SortInfo.MaxIndex + 1;
    ASSERT_GT(rows, 2);
    ASSERT_TRUE(env.config.CurParaPtr[0]);
    TParaSmooth& smooth = env.config.CurParaPtr[0]->ParaSmooth;
    smooth.SmoothType = Smo_Mean;
    // A filter longer than the rows makes smoothing inapplicable, so it stays off with a warning.
    // A length equal to the rows is accepted and sets DrawSmooth.
    smooth.FilterLength(Smo_Mean) = rows + 1;
    shell.SetSmooth(true);
    EXPECT_FALSE(t.smooth);
    EXPECT_TRUE(Shown("[Warning]: Smoothing not applicable on some parameter"));
    smooth.FilterLength(Smo_Mean) = rows;
    shell.SetSmooth(true);
    EXPECT_TRUE(t.smooth);
    EXPECT_EQ(env.config.GenCfg.DrawSmooth, 1);
}

TEST_F(TMainShellTest, RebuildTakesOnlyACruiseOfTheDataRoot) {
    ASSERT_TRUE(shell.StartUp().completed);
    MakeCruise();
    const fs::path elsewhere = env.dir / "CR.cru";
    fs::copy_file(CruisePath(), elsewhere);
    // A cruise file outside the data root's cruise folders is refused.
    EXPECT_EQ(shell.RebuildCruise(elsewhere).outcome, TRebuildOutcome::Failed);
    EXPECT_TRUE(Shown("[Rebuild cruise file]: Only the cruise file of a cruise folder"));
    const TRebuildResult r = shell.RebuildCruise(CruisePath());
    EXPECT_EQ(r.outcome, TRebuildOutcome::Rebuilt);
    // Rebuilding the data root's own cruise counts all four casts.
    EXPECT_EQ(r.casts, 4);
}

TEST_F(TMainShellTest, ClosingAfterAFailedStartWritesNothing) {
    fs::create_directories(Root() / "Cfg");
    // Sixty-four filler bytes make an environment file that cannot be read, so the start fails.
    std::ofstream(Root() / "Cfg" / "Environ.env", std::ios::binary) << std::string(64, 'x');
    const auto before = Files(Root());
    EXPECT_FALSE(shell.StartUp().completed);
    shell.Close();
    // After the failed start, closing writes and removes nothing apart from the logs.
    EXPECT_EQ(Files(Root()), before);
}

} // namespace
} // namespace marevo
