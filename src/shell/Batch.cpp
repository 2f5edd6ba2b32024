/*
 * Holds a batch list of command codes and a list of cast file names, edits the command list, saves
 * and loads it as its raw record, and runs it. Execute finds the BEGIN LOOP and END LOOP positions
 * and runs the display-open and configuration commands before the loop once. It then runs the
 * commands between the two markers for each file name and collects failures in a TBatchRunResult.
 * FromEnviron, CmdToEnviron and FilesToEnviron copy both lists from and to the environment.
 */
#include "shell/Batch.h"

#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "foundation/Stream.h"
#include "platform/Operator.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/ConfigCheck.h"
#include "records/OutputFiles.h"
#include "shell/DataFiles.h"
#include "shell/MainShell.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

namespace marevo {

namespace fs = std::filesystem;

// Indexed by command code: a name's position is its code, which IndexOfCmd and the failure
// messages in ExecuteLoop rely on.
const std::array<std::string_view, BatchCommandCount> BatchCommandNames = {
    "Display Clear", "Display Open", "Display Draw",       "Display Close", "Read Raw",
    "Read Bin",      "Read Text",    "Save As Bin",        "Save As Text",  "Save Bottle As Text",
    "Load Cfg1",     "Load Cfg2",    "Load Cfg3",          "Print Plot",    "Print Bottle",
    "Pause",         "BEGIN LOOP",   "END LOOP"};

namespace {

constexpr std::string_view ProgressActivity = "Batch";

// Folds case byte by byte, so file stems and cruise names can be compared without regard to case.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

// Five codes have no case in Run and are reported unavailable. Every other in-range code is
// available, the loop markers included; -1 or BatchCommandCount give false.
bool BatchCommandAvailable(int code) {
    switch (code) {
    case Bc_DisplayClear:
    case Bc_DisplayClose:
    case Bc_ReadText:
    case Bc_PrintPlot:
    case Bc_PrintBottle:
        return false;
    default:
        return code >= 0 && code < BatchCommandCount;
    }
}

// Applied to lists from outside, namely the environment and loaded files. A count outside
// 0..MaxBatchCommands, or any used code at or above BatchCommandCount, rejects the list. Codes
// past count are not looked at.
bool ValidBatchList(const TBatchCmdArray& list) {
    if (list.count < 0 || list.count > MaxBatchCommands)
        return false;
    return std::all_of(list.Codes, list.Codes + list.count,
                       [](std::uint8_t c) { return c < BatchCommandCount; });
}

TBatchCmdArray DefaultBatchList() {
    TBatchCmdArray list;
    // Zeroed first so that unused codes are zero in a saved image. The two loop markers alone make
    // a loop with no commands.
    std::memset(&list, 0, sizeof list);
    list.Codes[0] = Bc_BeginLoop;
    list.Codes[1] = Bc_EndLoop;
    list.count = 2;
    return list;
}

std::string TBatchRunResult::Summary() const {
    return "Batch: " + std::to_string(entries) + " casts, " + std::to_string(failed.size()) +
           " failed";
}

TBatchTool::TBatchTool(TMainShell& shell) : shell_(shell) { Create(); }

// The environment's file names replace the three built-in ones only when it has some; Savedlist
// starts zeroed.
void TBatchTool::Create() {
    list = DefaultBatchList();
    std::memset(&Savedlist, 0, sizeof Savedlist);
    FileList = {"qvtst001", "qvtst002", "qvtst003"};
    if (!shell_.App().environ.BatchFileList.empty())
        FileList = shell_.App().environ.BatchFileList;
}

void TBatchTool::FromEnviron() {
    const TEnviron& env = shell_.App().environ;
    if (ValidBatchList(env.BatchCmdList)) {
        list = env.BatchCmdList;
    } else {
        WriteLog("the environment's batch command list holds an unknown command; the default "
                 "list is used");
        list = DefaultBatchList();
    }
    // Unlike Create, this takes the environment's file list even when it is empty.
    FileList = env.BatchFileList;
}

void TBatchTool::CmdToEnviron() { shell_.App().environ.BatchCmdList = list; }

void TBatchTool::FilesToEnviron() { shell_.App().environ.BatchFileList = FileList; }

// ---- Editing ---------------------------------------------------------------------------------------

bool TBatchTool::Add(int code) {
    // Beeps and refuses when the list is full or the code is out of range; otherwise the code is
    // appended after the last used entry.
    if (list.count >= MaxBatchCommands || code < 0 || code >= BatchCommandCount) {
        Operator().Beep();
        return false;
    }
    list.Codes[list.count++] = static_cast<std::uint8_t>(code);
    return true;
}

bool TBatchTool::insert(int position, int code) {
    return Guard({"FUNC: TBatchList insert ", "Batch function"}, [&] {
        // position may equal count, which appends the code.
        if (position < 0 || position > list.count || code < 0 || code >= BatchCommandCount)
            Raise("Position out of bounds");
        if (list.count >= MaxBatchCommands)
            Raise("Position out of bounds: the list holds " + std::to_string(MaxBatchCommands) +
                  " commands");
        // Moves count - position codes up by one. For example, with count 4 and position 1, codes
        // 1..3 move to 2..4.
        std::memmove(list.Codes + position + 1, list.Codes + position,
                     static_cast<std::size_t>(list.count - position));
        list.Codes[position] = static_cast<std::uint8_t>(code);
        ++list.count;
    });
}

bool TBatchTool::Delete(int position) {
    return Guard({"FUNC: TBatchList Delete ", "Batch function"}, [&] {
        if (position < 0 || position >= list.count)
            Raise("Position out of bounds");
        // Moves count - position - 1 codes down. The freed last slot is zeroed so entries past
        // count stay zero.
        std::memmove(list.Codes + position, list.Codes + position + 1,
                     static_cast<std::size_t>(list.count - position - 1));
        --list.count;
        list.Codes[list.count] = 0;
    });
}

bool TBatchTool::SaveCmd(const fs::path& file) {
    return Guard({"FUNC: TBatchList SaveCmd ", "Save Batch list"}, [&] {
        // The record is written whole, unused codes included, so a saved file has exactly the size
        // LoadCmd demands.
        const TBatchCmdArray image = list;
        WriteOutputFile(file, [&](TStream& out) {
            if (out.Write(&image, sizeof image) != sizeof image)
                Raise("write error - " + file.string());
        });
    });
}

bool TBatchTool::LoadCmd(const fs::path& file) {
    return Guard({"FUNC: TBatchList LoadCmd ", "Open Batch File"}, [&] {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (ec || !fs::is_regular_file(file, ec))
            Raise("cannot read " + file.string());
        if (size != sizeof(TBatchCmdArray))
            Raise(file.string() + " is no batch file: " + std::to_string(size) +
                  " bytes instead of " + std::to_string(sizeof(TBatchCmdArray)));
        TBatchCmdArray read;
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(&read), sizeof read))
            Raise("cannot read " + file.string());
        // list is replaced only after the whole record has been read and validated, so any refusal
        // leaves it unchanged.
        if (!ValidBatchList(read))
            Raise(file.string() + " is no batch file: its count or a command code is out of "
                                  "range");
        list = read;
    });
}

int TBatchTool::IndexOfCmd(std::string_view name) {
    // An exact, case-sensitive match; an unknown name gives -1.
    const auto at = std::find(BatchCommandNames.begin(), BatchCommandNames.end(), name);
    return at == BatchCommandNames.end() ? -1
                                         : static_cast<int>(at - BatchCommandNames.begin());
}

int TBatchTool::Occurrences(int code) const {
    return static_cast<int>(std::count(list.Codes, list.Codes + std::clamp(list.count, 0, 51),
                                       static_cast<std::uint8_t>(code)));
}

// ---- Entries ---------------------------------------------------------------------------------------

std::optional<TBatchEntry> TBatchTool::Entry(int i) const {
    if (i < 0 || i >= static_cast<int>(FileList.size()))
        return std::nullopt;
    // Only cruise + three digits, an extension allowed: never a folder of its own.
    std::string base = Trimmed(FileList[static_cast<std::size_t>(i)]);
    // Everything from the first dot on is dropped, so " c005.bin " becomes c005.
    base = base.substr(0, base.find('.'));
    const std::optional<TCastName> name = LastFileCast(base);
    // An entry that LastFileCast does not split, or whose cruise file is missing under the data
    // root, gives no entry.
    if (!name)
        return std::nullopt;
    const fs::path root = shell_.DataRoot();
    std::error_code ec;
    if (!fs::is_regular_file(FindIgnoringCase(DefaultCruiseName(root, name->cruise)), ec))
        return std::nullopt;
    TBatchEntry e;
    e.base = base;
    e.cruise = name->cruise;
    e.cast = name->cast;
    // The cruise's own folders; the names as the files stand there, whatever their case.
    e.raw = FindIgnoringCase(root / name->cruise / "raw" / (base + ".raw"));
    e.bin = FindIgnoringCase(root / name->cruise / "bin" / (base + ".bin"));
    return e;
}

// Holds only when a cast is loaded whose file stem and configuration cruise name match the entry,
// case aside. This keeps commands that act on the loaded cast from acting on another entry's cast.
bool TBatchTool::LoadedIs(int i) const {
    const std::optional<TBatchEntry> e = Entry(i);
    const TParamCollection& cast = shell_.App().cast;
    return e && shell_.CastLoaded() &&
           Lower(cast.Loaded.FileLoaded.stem().string()) == Lower(e->base) &&
           Lower(shell_.App().config.GenCfg.CruiseName.Get()) == Lower(e->cruise);
}

// ---- Commands --------------------------------------------------------------------------------------

bool TBatchTool::BDisplayOpen() {
    // Without a plot attached, display-open does nothing and still succeeds.
    if (plot_)
        plot_->DisplayOpen();
    return true;
}

bool TBatchTool::BDrawPlot(int i) {
    if (!LoadedIs(i))
        return false;
    if (plot_)
        plot_->DrawPlot();
    return true;
}

bool TBatchTool::BReadRaw(int i) {
    const std::optional<TBatchEntry> e = Entry(i);
    if (!e)
        return false;
    // Under a configuration that bins no cast, no replay is worth its time.
    if (const std::string problem = ConfigProblem(shell_.App().config); !problem.empty()) {
        WriteLog(e->raw.string() + " is not replayed: " + problem);
        return false;
    }
    if (!shell_.OpenDataFile(e->raw, FileTypeRaw))
        return false;
    // A raw file that gives no frame or no row would replace the cast by an empty one.
    const TParamCollection& cast = shell_.App().cast;
    if (const std::string why = cast.EmptyTableReason(); !why.empty()) {
        WriteLog(e->raw.string() + " gives no row: " + why);
        return false;
    }
    return true;
}

bool TBatchTool::BReadBin(int i) {
    const std::optional<TBatchEntry> e = Entry(i);
    return e && shell_.OpenDataFile(e->bin, FileTypeBinary);
}

bool TBatchTool::BSaveAsBin(int i) {
    if (!LoadedIs(i))
        return false;
    // e is set, since LoadedIs(i) already required Entry(i).
    const std::optional<TBatchEntry> e = Entry(i);
    // The cast's block is rewritten only over a binary file that was written.
    if (shell_.App().cast.BinSave(e->bin) != ParaOk)
        return false;
    // The cruise file is updated only after the binary file was saved.
    return shell_.CruiseFile().UpdateLast();
}

bool TBatchTool::BSaveAsText(int i) {
    return LoadedIs(i) && shell_.ExportCastText(shell_.ProposedCastText());
}

bool TBatchTool::BSaveBottleAsText(int i) {
    return LoadedIs(i) && shell_.ExportBottleText(shell_.ProposedBottleText());
}

bool TBatchTool::BLoadCfg(const std::string& name) {
    const TEnviron& env = shell_.App().environ;
    const fs::path folder = env.ConfigFolder();
    // The configured extension is tried first, then .cfg. The message box names whichever file was
    // tried last.
    fs::path file = FindIgnoringCase(folder / (name + "." + env.Ext[FileTypeConfig].Get()));
    if (!fs::exists(file))
        file = FindIgnoringCase(folder / (name + ".cfg"));
    const std::string box = "Invalid configuration file: " + file.string() +
                            "\n\rThe current configuration will be reloaded!";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        Operator().Message(box, "Error", TMessageKind::Error);
        return false;
    }
    // OpenConfig gets the same box text for its own failures.
    return shell_.OpenConfig(file, box);
}

bool TBatchTool::BPause() {
    Operator().Beep(4100, 1000);
    Operator().Message("Pause", "", TMessageKind::Information);
    return true;
}

bool TBatchTool::Run(int code, int i) {
    // Codes without a case, the loop markers and the unavailable commands, succeed without action.
    switch (code) {
    case Bc_DisplayOpen:
        return BDisplayOpen();
    case Bc_DisplayDraw:
        return BDrawPlot(i);
    case Bc_ReadRaw:
        return BReadRaw(i);
    case Bc_ReadBin:
        return BReadBin(i);
    case Bc_SaveAsBin:
        return BSaveAsBin(i);
    case Bc_SaveAsText:
        return BSaveAsText(i);
    case Bc_SaveBottleAsText:
        return BSaveBottleAsText(i);
    case Bc_LoadCfg1:
    case Bc_LoadCfg2:
    case Bc_LoadCfg3:
        // Codes LoadCfg1..3 load Marevo5Cfg1..3. A failure sets configFailed_, which ExecuteStart
        // and ExecuteLoop use to stop the run.
        if (!BLoadCfg("Marevo5Cfg" + std::to_string(code - Bc_LoadCfg1 + 1))) {
            configFailed_ = true;
            return false;
        }
        return true;
    case Bc_Pause:
        return BPause();
    default: // stored and shown, nothing to run
        return true;
    }
}

// ---- The run ---------------------------------------------------------------------------------------

void TBatchTool::SetLoop() {
    // The last BEGIN LOOP and the last END LOOP found win. With neither, both stay 0 and the loop
    // runs no command. For example, codes [Display Open, BEGIN LOOP, Read Bin, Display Draw, END
    // LOOP] give BeginPos 1 and EndPos 4, so positions 2 and 3 run for each file.
    BeginPos = EndPos = 0;
    for (int p = 0; p < std::clamp(list.count, 0, MaxBatchCommands); ++p) {
        if (list.Codes[p] == Bc_BeginLoop)
            BeginPos = p;
        else if (list.Codes[p] == Bc_EndLoop)
            EndPos = p;
    }
}

bool TBatchTool::ExecuteStart() {
    configFailed_ = false;
    // Only display-open and configuration loads before BEGIN LOOP run; other commands there are
    // skipped. A failed display-open does not stop the run, since only a load sets configFailed_.
    for (int p = 0; p < BeginPos; ++p) {
        const int code = list.Codes[p];
        if (code == Bc_DisplayOpen || code == Bc_LoadCfg1 || code == Bc_LoadCfg2 ||
            code == Bc_LoadCfg3) {
            // Every cast would be processed under the wrong configuration: nothing runs.
            if (!Run(code, -1) && configFailed_)
                return false;
        }
    }
    return true;
}

void TBatchTool::Fail(TBatchRunResult& result, const std::string& entry, const std::string& why) {
    // The entry goes to the result and the reason goes to the log.
    result.failed.push_back(entry);
    WriteLog("Batch: " + entry + " failed: " + why);
}

void TBatchTool::ExecuteLoop(TBatchRunResult& result) {
    const int n = static_cast<int>(FileList.size());
    for (int i = 0; i < n; ++i) {
        const std::string name = Trimmed(FileList[static_cast<std::size_t>(i)]);
        // Progress is asked before each entry. A refusal, or cancel_, marks this entry and every
        // later one failed.
        if (!Operator().Progress(ProgressActivity, i, n) || cancel_) {
            result.cancelled = true;
            for (int k = i; k < n; ++k)
                Fail(result, Trimmed(FileList[static_cast<std::size_t>(k)]), "cancelled");
            return;
        }
        if (!Entry(i)) {
            Fail(result, name, "no cast of a cruise of " + shell_.DataRoot().string());
            continue;
        }
        // Runs the commands strictly between the two markers.
        for (int p = BeginPos + 1; p < EndPos; ++p) {
            const int code = list.Codes[p];
            if (Run(code, i))
                continue;
            // The entry's later commands would act on another cast.
            Fail(result, name, std::string(BatchCommandNames[static_cast<std::size_t>(code)]));
            break;
        }
        // EntryDone is called for every entry that reached its commands, failed or not.
        if (EntryDone)
            EntryDone(i);
        // A failed configuration load inside the loop ends the run after this entry, and every
        // later entry is marked failed.
        if (configFailed_) {
            for (int k = i + 1; k < n; ++k)
                Fail(result, Trimmed(FileList[static_cast<std::size_t>(k)]),
                     "not processed: no configuration");
            return;
        }
    }
    // Reports completion only when the loop ran to its end.
    Operator().Progress(ProgressActivity, n, n);
}

TBatchRunResult TBatchTool::Execute() {
    cancel_ = false;
    TBatchRunResult result;
    // Counts every file name, whether or not it turns into a cast.
    result.entries = static_cast<int>(FileList.size());
    SetLoop();
    result.started = ExecuteStart();
    // When a start command fails, every file name is marked failed and ExecuteEnd is not run.
    if (!result.started) {
        for (const std::string& e : FileList)
            result.failed.push_back(Trimmed(e));
        WriteLog("Batch: stopped before its first cast, a configuration could not be loaded");
    } else {
        ExecuteLoop(result);
        ExecuteEnd();
    }
    StatusMessage(result.Summary());
    return result;
}

bool TBatchTool::Overlay() {
    // Needs at least two files. The user's list is saved, replaced by a fixed list that opens the
    // display once and then reads and draws each file's binary cast, and restored after the run.
    if (FileList.size() < 2)
        return false;
    SaveBatch();
    std::memset(&list, 0, sizeof list);
    for (int code : {Bc_DisplayOpen, Bc_BeginLoop, Bc_ReadBin, Bc_DisplayDraw, Bc_EndLoop})
        list.Codes[list.count++] = static_cast<std::uint8_t>(code);
    const TBatchRunResult result = Execute();
    RestoreBatch();
    return result.Ok();
}

} // namespace marevo
