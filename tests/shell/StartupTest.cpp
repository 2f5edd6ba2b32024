/*
 * Checks the start-up of the settings files under a data root. The first run creates the
 * environment, parameter collection and configuration files with their folders, and a later run
 * reads them without changing a byte. An invalid file stops the start with a message and no write,
 * and a missing configuration is created again. Recovery copies are offered and then used, dropped
 * or kept. The tests compare whole folders through SettingsFiles and drive the operator's
 * questions through the test environment's scripted answers and recorded events.
 */
#include "shell/Startup.h"

#include "acquisition/RTCast.h"
#include "foundation/SafeFiles.h"

#include "support/AppEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace marevo {
namespace {

using test::ReadFileBytes;
using test::TAppEnv;
namespace fs = std::filesystem;

// Truncates and writes in binary mode, so the file holds exactly the given bytes; used to plant
// altered files and copies.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every settings file under root with its bytes (the event logs left out).
std::map<fs::path, std::string> SettingsFiles(const fs::path& root) {
    // Keyed by full path, so two snapshots are equal only when the same set of files holds the
    // same bytes.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "Txt")
            files[entry.path()] = ReadFileBytes(entry.path());
    return files;
}

// The start-up as the command-line "init" runs it.
TStartSettingsResult Start(TAppEnv&) {
    // The environment argument is not used; the start acts on the environment in the current
    // scope, with writing a missing environment file turned on.
    return StartSettings({.writeMissingEnviron = true});
}

TEST(StartSettings, FirstStartCreatesEverythingAndASecondChangesNoByte) {
    TAppEnv env;
    const fs::path root = env.dir / "data";
    const TStartSettingsResult first = Start(env);
    // On failure, the log messages are printed to show why the start did not complete.
    ASSERT_TRUE(first.completed) << ::testing::PrintToString(env.LogMessages());
    EXPECT_FALSE(first.environRead);
    EXPECT_TRUE(first.environWritten);
    EXPECT_TRUE(first.paramColCreated);
    EXPECT_TRUE(first.configCreated);
    EXPECT_EQ(first.environFile, root / "Cfg" / "Environ.env");
    EXPECT_EQ(first.paramColFile, root / "Cfg" / "Param.col");
    EXPECT_EQ(first.configFile, root / "Cfg" / "qvtst.cfg");
    for (const char* folder : {"Txt", "Cfg"})
        EXPECT_TRUE(fs::is_directory(root / folder));
    EXPECT_EQ(env.log.FileName().parent_path(), root / "Txt");
    EXPECT_EQ(env.environ.LastType, FileTypeNone);
    EXPECT_EQ(env.config.GenCfg.FileType, FileTypeNone);
    EXPECT_EQ(env.probe.Count(), 211);
    const auto files = SettingsFiles(root);
    // Three files: the environment, the parameter collection and the configuration.
    EXPECT_EQ(files.size(), 3u);
    // A clean first start neither asks nor shows anything to the operator.
    EXPECT_TRUE(env.op.Events().empty());

    TAppEnv again;
    // The same default data root as the first run.
    TEnviron environ(root);
    // The scope hands this fresh environment, built on the first run's data root, to
    // StartSettings, so the second start reads the files the first one wrote.
    TAppScope scope({.environ = &environ});
    const TStartSettingsResult second = StartSettings({.writeMissingEnviron = true});
    ASSERT_TRUE(second.completed);
    EXPECT_TRUE(second.environRead);
    EXPECT_FALSE(second.environWritten);
    EXPECT_FALSE(second.paramColCreated);
    EXPECT_FALSE(second.configCreated);
    // Equality covers content, not timestamps, so a rewrite with identical bytes would still pass
    // here.
    EXPECT_EQ(SettingsFiles(root), files);
}

// One settings file to corrupt: its name under Cfg, the kind the result must report, and the first
// line of the refusal message.
struct TInvalid {
    const char* name;
    const char* file; // below the configuration folder
    TSettingsFile kind;
    const char* firstLine;
};

TEST(StartSettings, InvalidFileStopsWithTheMessageAndOverwritesNothing) {
    const TInvalid cases[] = {
        {"environment", "Environ.env", TSettingsFile::Environment, "Invalid environment file!"},
        {"parameter collection", "Param.col", TSettingsFile::ParamCollection,
         "Invalid parameter collection file!"},
        {"configuration", "qvtst.cfg", TSettingsFile::Configuration, "Invalid configuration file!"},
    };
    for (const TInvalid& c : cases) {
        SCOPED_TRACE(c.name);
        TAppEnv env;
        const fs::path root = env.dir / "data";
        ASSERT_TRUE(Start(env).completed);
        // Each case starts from a completed first run, then changes one byte of the chosen file so
        // it no longer reads as valid.
        std::string bytes = ReadFileBytes(root / "Cfg" / c.file);
        bytes[4] = '4'; // version "1.24"
        WriteBytes(root / "Cfg" / c.file, bytes);
        const auto before = SettingsFiles(root);
        // The operator events are cleared so the checks below see only what the second start
        // showed.
        env.op.Clear();

        const TStartSettingsResult r = Start(env);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.invalidFile, c.kind);
        const fs::path cfg = root / "Cfg";
        // Whichever file was bad, the message lists all three to delete, with \n\r between lines,
        // and ends with the closing notice.
        const std::string message =
            std::string(c.firstLine) + "\n\rDelete file " + (cfg / "Environ.env").string() +
            "!\n\rDelete file " + (cfg / "Param.col").string() + "!\n\rDelete all *.cfg files in " +
            cfg.string() + "!\n\rThe application will be closed";
        EXPECT_EQ(r.invalidMessage, message);
        ASSERT_FALSE(env.op.Events().empty());
        EXPECT_EQ(env.op.Events().back(), "Message Warning [Warning]: " + message);
        // A refused start writes nothing, not even the files that were valid.
        EXPECT_EQ(SettingsFiles(root), before);
    }
}

TEST(StartSettings, MissingConfigurationIsCreatedBesideAnExistingEnvironment) {
    TAppEnv env;
    const fs::path root = env.dir / "data";
    ASSERT_TRUE(Start(env).completed);
    // Only the configuration is removed; the environment file stays in place.
    fs::remove(root / "Cfg" / "qvtst.cfg");
    const std::string environ = ReadFileBytes(root / "Cfg" / "Environ.env");
    const TStartSettingsResult r = Start(env);
    ASSERT_TRUE(r.completed);
    EXPECT_TRUE(r.configCreated);
    EXPECT_TRUE(fs::exists(root / "Cfg" / "qvtst.cfg"));
    // Creating the configuration does not rewrite the existing environment file.
    EXPECT_EQ(ReadFileBytes(root / "Cfg" / "Environ.env"), environ);
}

TEST(StartSettings, RecoveryCopiesAnsweredOkAndCancel) {
    // Runs once answering OK to both questions and once answering Cancel; either way, both copies
    // are gone afterwards.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TAppEnv env;
        const fs::path cfg = env.dir / "data" / "Cfg";
        ASSERT_TRUE(Start(env).completed);
        const std::string environ = ReadFileBytes(cfg / "Environ.env");
        const std::string config = ReadFileBytes(cfg / "qvtst.cfg");

        // Copies as a cast leaves them: a batch list in the environment, another cruise in the
        // configuration.
        env.environ.BatchFileList = {"X001"};
        // The changed environment is saved to the live file, moved aside as Environ.bak, and the
        // original bytes are put back under the live name. The copy and the live file then differ
        // by the batch list.
        ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
        fs::rename(cfg / "Environ.env", cfg / "Environ.bak");
        WriteBytes(cfg / "Environ.env", environ);
        env.config.GenCfg.CruiseName.Set("other");
        // The configuration copy is written straight to qvtst.bak with the other cruise name,
        // leaving qvtst.cfg as it was.
        ASSERT_TRUE(env.config.SaveToFile(cfg / "qvtst.bak", InstalledCollections()));
        const std::string environBak = ReadFileBytes(cfg / "Environ.bak");
        const std::string configBak = ReadFileBytes(cfg / "qvtst.bak");
        env.op.Clear();
        // Two scripted answers, one for each question; the events show the environment is asked
        // first and the configuration second.
        env.op.ScriptAnswers({ok, ok});

        const TStartSettingsResult r = Start(env);
        ASSERT_TRUE(r.completed);
        EXPECT_TRUE(r.environBackupFound);
        EXPECT_TRUE(r.configBackupFound);
        EXPECT_EQ(r.environBackupUsed, ok);
        EXPECT_EQ(r.configBackupUsed, ok);
        const std::string answer = ok ? " -> OK" : " -> Cancel";
        EXPECT_EQ(env.op.Events(),
                  (std::vector<std::string>{
                      "Confirm [Warning]: A saved copy of Environment file exists. Would you like "
                      "to use it? " +
                          answer,
                      "Confirm [Warning]: A saved copy of Configuration file: " +
                          (cfg / "qvtst.bak").string() + " exists. Would you like to use it? " +
                          answer}));
        EXPECT_FALSE(fs::exists(cfg / "Environ.bak"));
        EXPECT_FALSE(fs::exists(cfg / "qvtst.bak"));
        // OK puts the copy's bytes in place and loads them. Cancel keeps the live files, so the
        // batch list is empty and the cruise name stays qvtst.
        EXPECT_EQ(ReadFileBytes(cfg / "Environ.env"), ok ? environBak : environ);
        EXPECT_EQ(ReadFileBytes(cfg / "qvtst.cfg"), ok ? configBak : config);
        EXPECT_EQ(env.environ.BatchFileList,
                  ok ? std::vector<std::string>{"X001"} : std::vector<std::string>{});
        EXPECT_EQ(env.config.GenCfg.CruiseName.Get(), ok ? "other" : "qvtst");
    }
}

// A start that cannot ask (the command-line tool without --yes), or one while a cast of the data
// root runs (the copies are that cast's): the copies stay as they are, nothing is asked, the
// settings read are the files in place.
struct TKeptCase {
    const char* name;
    bool ask;
    bool castRunning;
};

TEST(StartSettings, RecoveryCopiesStayWhenNobodyCanAskOrACastRuns) {
    for (const TKeptCase c : {TKeptCase{"cannot ask", false, false},
                              TKeptCase{"cast running", true, true},
                              TKeptCase{"both", false, true}}) {
        SCOPED_TRACE(c.name);
        TAppEnv env;
        const fs::path root = env.dir / "data";
        const fs::path cfg = root / "Cfg";
        ASSERT_TRUE(Start(env).completed);
        // The copies hold arbitrary bytes; since neither is read in these cases, their content
        // never matters.
        WriteBytes(cfg / "Environ.bak", "environment copy");
        WriteBytes(cfg / "qvtst.bak", "configuration copy");
        const std::map<fs::path, std::string> before = SettingsFiles(root);
        TFileLock cast;
        std::string why;
        if (c.castRunning) {
            // Holding the data root's cast lock is what the start reports as a running cast; why
            // carries the reason if the lock cannot be taken.
            ASSERT_TRUE(cast.Acquire(CastLockFile(env.environ.DataRootPath()), 0, why)) << why;
        }
        env.op.Clear();
        env.op.SetDefaultAnswer(true); // an answer would use the copies

        const TStartSettingsResult r =
            StartSettings({.writeMissingEnviron = true, .askRecovery = c.ask});
        ASSERT_TRUE(r.completed);
        EXPECT_TRUE(env.op.Events().empty());
        EXPECT_TRUE(r.environBackupFound && r.environBackupKept);
        EXPECT_TRUE(r.configBackupFound && r.configBackupKept);
        EXPECT_FALSE(r.environBackupUsed || r.configBackupUsed);
        EXPECT_EQ(r.castRunning, c.castRunning);
        EXPECT_EQ(r.environBackup, cfg / "Environ.bak");
        std::map<fs::path, std::string> after = SettingsFiles(root);
        // The lock file exists only in the passes with a cast running, so it is dropped from the
        // snapshot before comparing.
        after.erase(CastLockFile(env.environ.DataRootPath()));
        EXPECT_EQ(after, before);
    }
}

} // namespace
} // namespace marevo
