/*
 * Implements the upload verb: it wakes the probe on a serial port, reads its cast list, selects
 * casts by number and runs TUploadMemoryThread to store them in a cruise. Control stays on this
 * thread. TQueuedMainThread serves the worker's queued steps in a polling loop, and the same loop
 * turns SIGINT or SIGTERM into a single Abort and each "skip" line on standard input into Skip.
 * TConsoleUploadHost receives the worker's results, prints them and collects the skipped and
 * failed casts. It sets ended when the dialog is reset, and that ends the loop. Bad arguments and
 * unknown cast numbers return 2 before any transfer.
 */
#include "UploadCommand.h"

#include "CliApp.h"

#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Runtime.h"
#include "probelink/FileComm.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "records/Environ.h"
#include "shell/MainShell.h"
#include "shell/Upload.h"

#include <fmt/core.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <poll.h>
#include <set>
#include <unistd.h>

namespace marevo::cli {

namespace fs = std::filesystem;

namespace {

// Last signal number received; zero means none. It is atomic because the handler writes it and the
// polling loop reads it.
std::atomic<int> abortSignal{0};

extern "C" void OnAbortSignal(int signal) {
    // The handler only records the signal; the loop decides what to do, and calls Abort once.
    abortSignal = signal;
}

// A "skip" line on standard input; the lines read so far are kept between calls.
bool SkipTyped(std::string& pending) {
    // A zero timeout makes poll return at once, so the loop is never held up waiting for the
    // keyboard.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
        char buffer[256];
        // At most 256 bytes per call. An incomplete line stays in pending until its newline
        // arrives. End of input or an error (n <= 0) adds nothing.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            pending.append(buffer, std::size_t(n));
    }
    // Consumes complete lines in order and returns on the first one containing "skip" anywhere,
    // leaving later lines for the next call. For example, "x\nskip\nab" drops "x", returns true on
    // "skip" and keeps "ab".
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        if (line.find("skip") != std::string::npos)
            return true;
    }
    return false;
}

// "2,4" as cast numbers; nothing for "all"; false for anything else.
bool ParseCasts(const std::string& text, std::optional<std::set<int>>& casts) {
    if (text == "all") {
        casts.reset();
        return true;
    }
    std::set<int> numbers;
    // Trace for "2,4": at 0 the comma is at 1, giving 2; at 2 there is no comma, so the end is 3,
    // giving 4; at becomes 4 > 3 and the loop stops. An empty segment ("", "2,", "2,,4"), trailing
    // junk, zero or a negative number fails, and casts is left untouched.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        int n = 0;
        const char* b = text.data() + at;
        const char* e = text.data() + comma;
        const auto [end, ec] = std::from_chars(b, e, n);
        if (b == e || ec != std::errc() || end != e || n <= 0)
            return false;
        // Duplicates such as "2,2" collapse into one entry.
        numbers.insert(n);
        at = comma + 1;
    }
    casts = numbers;
    return true;
}

// The dialog on the console: the progress line, one line per cast, the end.
class TConsoleUploadHost final : public TShellUploadHost {
public:
    // items are the cast list lines; CastResult's index selects from them, so it must be within
    // the list.
    TConsoleUploadHost(TMainShell& shell, std::vector<std::string> items, bool quiet)
        : TShellUploadHost(shell), items_(std::move(items)), quiet_(quiet) {}
    void ShowResult(const std::string& text) override {
        if (quiet_)
            return;
        std::string line = text;
        // Only the first "\r\n" becomes ", ", so a two-line progress text prints as one line.
        if (const std::size_t eol = line.find("\r\n"); eol != std::string::npos)
            line.replace(eol, 2, ", ");
        fmt::print("{}\n", line);
        // Flushed so progress shows at once even when standard output is a pipe or file.
        std::fflush(stdout);
    }
    void CastResult(int index, TUploadResult result, const fs::path& raw) override {
        const std::string cast = ItemCastText(items_[static_cast<std::size_t>(index)]);
        switch (result) {
        case TUploadResult::Completed:
            fmt::print("cast {}: stored as {} ({} bytes)\n", cast, raw.stem().string(),
                       fs::exists(raw) ? fs::file_size(raw) : 0);
            break;
        case TUploadResult::Skipped:
            fmt::print("cast {}: skipped\n", cast);
            skipped.push_back(cast);
            break;
        case TUploadResult::Failed: {
            // worker is assigned after construction; until then, or if it has no reason, the
            // failure is printed bare.
            const std::string why = worker ? worker->FailureReason() : std::string();
            if (why.empty()) {
                fmt::print("cast {}: failed\n", cast);
                failed.push_back(cast);
            } else {
                fmt::print("cast {}: failed, {}; not stored, the sets received kept in {}.partial\n",
                           cast, why, raw.filename().string());
                failed.push_back(cast + " (" + why + ")");
            }
            break;
        }
        }
        std::fflush(stdout);
    }
    // The loop in RunUpload runs until this is set.
    void ResetDialog() override { ended = true; }

    bool ended = false;
    std::vector<std::string> skipped, failed;
    // Not owned; points at the upload object in RunUpload, which outlives the host's use.
    const TUploadMemoryThread* worker = nullptr;

private:
    std::vector<std::string> items_;
    bool quiet_;
};

} // namespace

// --cruise and --probe-port are required. The --casts default shown in the help is whatever
// o.casts holds on entry.
void AddUploadCommand(CLI::App& app, TUploadOptions& o) {
    o.upload = app.add_subcommand(
        "upload", "Upload casts recorded in the probe's memory into a cruise; Ctrl-C aborts, "
                  "\"skip\" on standard input skips the cast in transfer");
    o.upload->add_option("--cruise", o.cruise, "Cruise that takes the casts")->required();
    o.upload->add_option("--probe-port", o.probePort, "Serial device of the probe")->required();
    o.upload->add_flag("--list", o.list, "Print the probe's cast list only");
    o.upload->add_option("--casts", o.casts, "Cast numbers to upload (2,4) or all")
        ->capture_default_str();
}

int RunUpload(const TUploadOptions& o, const fs::path& dataRoot, bool quiet) {
    // Checked before any settings or ports are opened, and returns 2 like the other argument
    // errors.
    if (!CruiseNameOk(o.cruise))
        return 2;
    std::optional<std::set<int>> chosen;
    if (!ParseCasts(o.casts, chosen)) {
        fmt::print(stderr, "marevo-cli: --casts takes cast numbers (2,4) or all, not {}\n",
                   o.casts);
        return 2;
    }
    TCliApp app(dataRoot);
    if (!app.Start() || !UseCruise(app, o.cruise))
        return 1;
    const fs::path cruisePath = DefaultCruiseName(app.environ.DataRootPath(), o.cruise);
    const TEnviron& env = app.environ;
    // Captures the options and environment by reference. Each call opens the device anew, and the
    // wake-up, the cast list, the worker and each raw stream all use it.
    const auto open = [&] { return OpenDevice(o.probePort, env.ProbeCommPort, "CTD"); };

    // The menu command: wake the probe, then list its casts.
    TQvlUtil qvl(&app.cast);
    qvl.SetDelay(env.CommDelay);
    qvl.OpenProbePort = open;
    if (!qvl.WakeUp())
        return Fail("the probe on " + o.probePort + " cannot be woken up");
    const TUploadList list = UpdateListBox(qvl, open);
    app.cast.Acqui.ProbeOnLine = false;
    if (!list.filled)
        return Fail("no cast list");
    if (o.list) {
        for (const std::string& item : list.items)
            fmt::print("{}\n", item);
        return 0;
    }
    // An item is selected only if a cast number can be read from it and, when numbers were given,
    // that number is among them. Items without a number are never selected.
    std::vector<bool> selected(list.items.size(), false);
    std::set<int> found;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const std::optional<std::int32_t> n = ItemCastNumber(list.items[i]);
        if (n && (!chosen || chosen->contains(*n))) {
            selected[i] = true;
            found.insert(*n);
        }
    }
    // Every requested number must appear in the list. For example, --casts 2,9 with casts 1 to 4
    // listed stops on 9 with exit code 2.
    if (chosen)
        for (int n : *chosen)
            if (!found.contains(n)) {
                fmt::print(stderr, "marevo-cli: the probe holds no cast {}\n", n);
                return 2;
            }

    // The worker's steps are run here, between the checks of the operator's requests.
    TQueuedMainThread mainThread;
    // The scope routes work queued for the main thread to mainThread until RunUpload returns.
    TRuntimeScope runtime({nullptr, nullptr, &mainThread, nullptr});
    IShellView view; // no windows
    TMainShell shell(app, view);
    shell.AttachCast();
    TConsoleUploadHost host(shell, list.items, quiet);
    TUploadMemoryThread upload(shell.CruiseFile(), host);
    // Set before Start, so failure reasons can be read for every cast.
    host.worker = &upload;
    upload.OpenProbePort = open;
    // Each raw file gets a fresh probe port and a raw stream built on it, tied to the given
    // parameter collection.
    upload.OpenSource = [&](const fs::path& raw, TParamCollection& col, bool& isOpen) {
        TRawStream::TPorts ports;
        ports.probe = open();
        return TRawStream::CreateOnPorts(std::move(ports), isOpen, raw, &col);
    };
    // Installed before the transfer starts, so Ctrl-C during it is caught; the handlers remain for
    // the rest of the process.
    std::signal(SIGINT, OnAbortSignal);
    std::signal(SIGTERM, OnAbortSignal);
    upload.SetList(list.items, selected);
    upload.Run();
    upload.Start();
    std::string typed;
    bool aborted = false;
    while (!host.ended) {
        mainThread.Serve(50);
        // Abort is requested only once. Standard input is not read for a skip in the same round as
        // the abort, or afterwards.
        if (abortSignal && !aborted) {
            aborted = true;
            upload.Abort();
        } else if (SkipTyped(typed)) {
            upload.Skip();
        }
    }
    upload.ExitThread();
    // Waits through mainThread so that steps the worker still queues keep being served while it
    // finishes.
    upload.WaitFor(mainThread);
    if (aborted) {
        fmt::print(stderr, "marevo-cli: upload aborted\n");
        return 1;
    }
    // A cast not stored is still only in the probe: nothing here may suggest clearing it.
    if (!host.failed.empty())
        return Fail("cast " + host.failed.front() +
                    " failed; it is not stored and the probe's memory still holds it");
    const int stored = upload.CastsAppended();
    fmt::print("{} cast{} stored in {}\n", stored, stored == 1 ? "" : "s", cruisePath.string());
    // Casts were stored, but any skipped cast makes the exit code 1.
    return host.skipped.empty() ? 0 : 1;
}

} // namespace marevo::cli
