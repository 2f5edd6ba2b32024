/*
 * Reads the start-up settings in a fixed order: the environment, the probe parameter collection,
 * the configuration, then the collection's time units and duplicates, and optionally a first
 * environment file. Before the environment and the configuration are read, a .bak recovery copy
 * beside each may be offered to the operator and put in place. Each step fills a field of the
 * result, so the caller sees what was found, used, created or written. The first unreadable file
 * stops the sequence, sets invalidFile and shows a message naming the files to delete; completed
 * is set only when every step passed.
 */
#include "shell/Startup.h"

#include "acquisition/RTCast.h"
#include "app/AppContext.h"
#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "foundation/Stream.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/Environ.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// When the recovery copy `backup` exists, asks whether to use it; OK puts it in place of `file`
// (whole or not at all). The copy is then deleted in either case; a failed copy raises and keeps
// it, since it may be the only good one. Without the question (ask false) the copy stays.
void OfferRecoveryCopy(const fs::path& backup, const fs::path& file, const std::string& question,
                       bool ask, bool& found, bool& used, bool& kept) {
    std::error_code ec;
    // An error while checking counts as no copy.
    found = fs::exists(backup, ec);
    if (!found)
        return;
    // Without the question, found and kept both end true and used stays false.
    if (!ask) {
        kept = true;
        WriteLog("The recovery copy " + backup.string() + " is left in place");
        return;
    }
    if (Operator().Confirm(question, "Warning")) {
        std::ifstream in(backup, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        // Reading to the end sets eof, which is expected; a stream that failed any other way, such
        // as one that never opened, raises before anything replaces file.
        if (!in.good() && !in.eof())
            Raise("cannot read " + backup.string());
        WriteFileAtomically(file, [&](TStream& out) {
            TRecordWriter(out, "recovery copy: write error - ")
                .PutBytes(bytes.data(), bytes.size(), file.filename().string());
        });
        used = true;
    }
    fs::remove(backup, ec);
}

} // namespace

std::string InvalidFileMessage(TSettingsFile file, const fs::path& environFile,
                               const fs::path& paramColFile) {
    // For the configuration, the text begins "Invalid configuration file!" and then asks for the
    // environment file, the collection file and every *.cfg in the collection file's folder to be
    // deleted, with lines split by "\n\r".
    const char* first = file == TSettingsFile::Environment ? "Invalid environment file!"
                        : file == TSettingsFile::ParamCollection
                            ? "Invalid parameter collection file!"
                            : "Invalid configuration file!";
    // The files by their real names and folders, so the operator deletes the right ones.
    return std::string(first) + "\n\rDelete file " + environFile.string() + "!\n\rDelete file " +
           paramColFile.string() + "!\n\rDelete all *.cfg files in " +
           paramColFile.parent_path().string() + "!\n\rThe application will be closed";
}

TStartSettingsResult StartSettings(const TStartSettingsOptions& options) {
    TStartSettingsResult result;
    // Records which file failed and shows the message; used in a return, it ends the guarded
    // sequence with completed still false.
    const auto invalid = [&](TSettingsFile file) {
        result.invalidFile = file;
        result.invalidMessage = InvalidFileMessage(file, result.environFile, result.paramColFile);
        Operator().Message(result.invalidMessage, "Warning", TMessageKind::Warning);
    };
    Guard({"Error in TMainForm.FormCreate ", "Creating the application window"}, [&] {
        TEnviron& env = Environ();
        // Without defaults nothing else is read, and only defaultsFailed tells the caller.
        if (!env.SetDefault()) {
            result.defaultsFailed = true;
            return;
        }

        // Looked for under the default data root: the folders are known only after reading it.
        result.environFile = env.DefaultEnvironFileName();
        result.paramColFile = env.ParamColFileName();
        result.configFile = env.ConfigFileName();
        // The copies of a cast running now are that cast's: nobody answers for them here.
        result.castRunning = CastRunsIn(env.DataRootPath());
        // While a cast runs in the data root no question is asked, so that cast's recovery copies
        // stay.
        const bool ask = options.askRecovery && !result.castRunning;
        // The copy has the environment file's name with the extension .bak.
        result.environBackup = fs::path(result.environFile).replace_extension(".bak");
        OfferRecoveryCopy(result.environBackup, result.environFile,
                          "A saved copy of Environment file exists. Would you like to use it? ",
                          ask, result.environBackupFound, result.environBackupUsed,
                          result.environBackupKept);
        // A missing environment file is no error: the defaults stay and environRead remains false.
        if (fs::exists(result.environFile)) {
            if (!env.FileToEnv())
                return invalid(TSettingsFile::Environment);
            result.environRead = true;
        }

        TParamCollection& probe = ProbeParamCol();
        // Defaults come first, so a missing collection file is created from them and then read
        // back like an existing one.
        probe.DefaultParamCol();
        // Asked again, since reading the environment may have changed the folders.
        result.paramColFile = env.ParamColFileName();
        if (!fs::exists(result.paramColFile)) {
            if (!probe.SaveToStreamName(result.paramColFile))
                return invalid(TSettingsFile::ParamCollection);
            result.paramColCreated = true;
        }
        if (!probe.ReadFromStreamName(result.paramColFile))
            return invalid(TSettingsFile::ParamCollection);

        TConfig& cfg = Config();
        cfg.SetDefault();
        result.configFile = env.ConfigFileName();
        // An empty name raises rather than marking the file invalid.
        if (result.configFile.empty())
            Raise("the configuration name cannot be a file name: " + env.ConfigName.Get());
        const fs::path cfgBackup = fs::path(result.configFile).replace_extension(".bak");
        result.configBackup = cfgBackup;
        OfferRecoveryCopy(cfgBackup, result.configFile,
                          "A saved copy of Configuration file: " + cfgBackup.string() +
                              " exists. Would you like to use it? ",
                          ask, result.configBackupFound, result.configBackupUsed,
                          result.configBackupKept);
        if (fs::exists(result.configFile)) {
            if (!cfg.ReadFromFile(result.configFile, InstalledCollections()))
                return invalid(TSettingsFile::Configuration);
        } else {
            // A missing configuration is saved from defaults and read back; the new one has no
            // file type, and the environment's last type is cleared to match.
            cfg.SetDefault();
            if (!cfg.SaveToFile(result.configFile, InstalledCollections()) ||
                !cfg.ReadFromFile(result.configFile, InstalledCollections()))
                return invalid(TSettingsFile::Configuration);
            result.configCreated = true;
            cfg.GenCfg.FileType = FileTypeNone;
            env.LastType = FileTypeNone;
        }

        // Runs only once both the probe collection and the configuration are in place.
        probe.UpdateTimeUnit();
        probe.UpdateDup();

        if (options.writeMissingEnviron && !result.environRead) {
            // A failed write ends the sequence without completed and without an invalid-file
            // message.
            if (!env.EnvToFile(CastParamCol().Loaded.FileLoaded))
                return;
            result.environWritten = true;
        }
        result.completed = true;
    });
    return result;
}

} // namespace marevo
