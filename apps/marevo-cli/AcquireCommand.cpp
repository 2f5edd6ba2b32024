/*
 * Runs a real-time cast from the command line and sends one-off commands to the probe. RunAcquire
 * builds a TRTCast from the options and gives it a console host; the host prints live lines and
 * passes bottle firing to TConsoleFiring. RunAcquire then serves the worker's queued main-thread
 * steps in a loop until a stop condition is met. After that it ends the remote depth repeater,
 * terminates and waits for the worker, stores the cast with Save and Exit, and prints the end
 * report. The atomic stopSignal is the only state shared with the signal handler; the typed-line
 * buffer persists between LinesTyped calls.
 */
#include "AcquireCommand.h"

#include "CliApp.h"
#include "FireCommands.h"

#include "acquisition/ProbeCommands.h"
#include "acquisition/RTCast.h"
#include "acquisition/RemoteDepth.h"
#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Runtime.h"
#include "probelink/FileComm.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "records/Environ.h"
#include "records/Station.h"
#include "storage/CruiseFile.h"

#include <fmt/core.h>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace marevo::cli {

namespace fs = std::filesystem;

namespace {

// Zero means no stop was asked; otherwise it holds the last SIGINT or SIGTERM number received. The
// value is atomic because the handler writes it while the acquire loop reads it.
std::atomic<int> stopSignal{0};

// Only records the signal; the acquire loop reads stopSignal at each pass and turns it into the
// end reason.
extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}

// The console's windows: a live line per value period, the link changes, the status changes.
class TConsoleHost final : public ICastHost, public IAcquiView {
public:
    // The firing object is held by reference, so it must outlive the host; in RunAcquire both live
    // in the same scope.
    TConsoleHost(bool quiet, TConsoleFiring& firing) : quiet_(quiet), firing_(firing) {}
    IAcquiView& View() override { return *this; }
    std::optional<std::int32_t> FirstBottleDialog(const TRosetteInfo& rosette) override {
        return firing_.FirstBottle(rosette);
    }
    void ShowOperatorDialog(const std::string& label, int bottle) override {
        // cast is set only after the TRTCast is built on this host (the cast needs the host
        // first), so an operator dialog asked for before then is dropped.
        if (cast)
            firing_.ShowOperatorDialog(*cast, label, bottle);
    }
    void BottleFired(int bottle, int status) override { firing_.BottleFired(bottle, status); }
    TRTCast* cast = nullptr;
    // Keeps the latest live values even when quiet, so a caller can still read them through last.
    void UpdateCurValue(const TAcquiLive& live) override {
        last = live;
        if (quiet_)
            return;
        // An invalid pressure prints as a dash padded to the 8 columns of the {:8.2f} field, so
        // the columns stay aligned.
        const std::string pres =
            live.pres.Valid() ? fmt::format("{:8.2f}", live.pres.value) : std::string("       -");
        fmt::print("{:<8} P {} dbar  frames {:>7}  CTD {} GPS {} EXT {}{}\n",
                   RTStatusName(live.status), pres, live.frames, LinkStatusName(live.links[0]),
                   LinkStatusName(live.links[1]), LinkStatusName(live.links[2]),
                   live.alarmOn ? "  ALARM " + live.alarmText : std::string());
        std::fflush(stdout);
    }
    void ShowLinks(const TLinkStates& links) override {
        // linkLost is set only on the CTD link (index 0) reaching ls_linkoff, and it is never
        // cleared afterwards.
        if (links[0] == ls_linkoff)
            linkLost = true;
        if (quiet_)
            return;
        fmt::print("links: CTD {} GPS {} EXT {}\n", LinkStatusName(links[0]),
                   LinkStatusName(links[1]), LinkStatusName(links[2]));
    }
    TAcquiLive last;
    bool linkLost = false; // the probe link was lost at some moment

private:
    bool quiet_;
    TConsoleFiring& firing_;
};

// The whole lines typed on standard input since the last call.
std::vector<std::string> LinesTyped() {
    // Persists across calls and holds a line typed without its newline yet. For example, if "fire
    // 3\nst" arrives, the call returns {"fire 3"} and "st" waits for the rest of "stop".
    static std::string pending;
    std::vector<std::string> lines;
    // A zero timeout makes the poll a non-blocking check, so the acquire loop never stalls on a
    // silent terminal.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN))
        return lines;
    char buffer[256];
    // At most 256 bytes are read per call, and longer input is collected over later calls. End of
    // input (n == 0) and read errors both yield no lines.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return lines;
    pending.append(buffer, std::size_t(n));
    // Splits off every complete line; the newline itself is dropped and a trailing '\r' is kept.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return lines;
}

} // namespace

// Declares both subcommands on app and binds their values into o, which must outlive parsing and
// the later Run calls. No default is set for --seconds or --first-bottle here, so they keep the
// struct's 0 values: run until stopped, and no rosette.
void AddAcquireCommand(CLI::App& app, TAcquireOptions& o) {
    o.acquire = app.add_subcommand(
        "acquire", "Run a real-time cast of a cruise on a probe (and GPS, external sensor) port; "
                   "Save and Exit on --seconds, Ctrl-C, \"stop\" on standard input or the "
                   "automatic stop");
    o.acquire->add_option("--cruise", o.cruise, "Cruise that takes the cast")->required();
    o.acquire->add_option("--probe-port", o.probePort, "Serial device of the probe")->required();
    o.acquire->add_option("--gps-port", o.gpsPort, "Serial device of the GPS receiver");
    o.acquire->add_option("--ext-port", o.extPort, "Serial device of the external sensor");
    o.acquire->add_option("--rdr-port", o.rdrPort,
                          "Serial device of the remote depth display (runs the repeater)");
    o.acquire->add_option("--seconds", o.seconds, "Save and Exit after this many seconds")
        ->check(CLI::PositiveNumber);
    o.acquire->add_option("--first-bottle", o.firstBottle,
                          "First bottle of the rosette (0: \"No Rosette connected\"); then "
                          "\"fire\", \"fire N\", \"fire again N\" and \"confirm\" on "
                          "standard input")
        ->check(CLI::Range(0, 36));
    o.acquire->add_option("--station", o.station, "Station: the cast's name in its header");
    o.acquire->add_option("--operator", o.operatorName, "Operator of the cast");
    o.acquire->add_option("--comment", o.comment, "Comment of the cast");
    // The bottom depth is limited to 0 through MaxSeaBedDepth metres and stays unset when not
    // given; RunAcquire passes it as a float.
    o.acquire->add_option("--bottom-depth", o.bottomDepth, "Sea-bed depth from the sonar [m]")
        ->check(CLI::Range(0.0, MaxSeaBedDepth));

    o.probe = app.add_subcommand("probe", "Probe commands outside a cast");
    // Exactly one of stop-flow and clear-memory must be given, which is what lets RunProbeCommand
    // treat "not stop-flow" as clear-memory.
    o.probe->require_subcommand(1);
    o.stopFlow = o.probe->add_subcommand("stop-flow", "Stop the probe's data flow");
    o.clearMemory = o.probe->add_subcommand(
        "clear-memory", "Erase the probe's memory (asks first; --yes answers OK)");
    for (CLI::App* verb : {o.stopFlow, o.clearMemory})
        verb->add_option("--probe-port", o.commandPort, "Serial device of the probe")->required();
}

// Starts the settings, then runs one probe command through the command protocol, using the
// environment's command delays. Returns 1 when the start fails or the command fails; in the second
// case the event log's last message is printed.
int RunProbeCommand(const TAcquireOptions& o, const fs::path& dataRoot) {
    TCliApp app(dataRoot);
    if (!app.Start())
        return 1;
    TQvlUtil protocol(&app.cast);
    protocol.SetDelay(app.environ.CommDelay);
    // The port is handed over as a function, so the command opens the device itself with the
    // environment's CTD port settings.
    const auto open = [&] { return OpenDevice(o.commandPort, app.environ.ProbeCommPort, "CTD"); };
    const bool done = *o.stopFlow ? StopDataFlow(protocol, app.cast, open)
                                  : ClearMemory(protocol, app.cast, open);
    if (!done)
        fmt::print(stderr, "marevo-cli: {}\n", EventLog().LastMessage());
    return done ? 0 : 1;
}

// Returns 2 for a bad cruise name, 1 when the settings, the cruise or the cast start fail or when
// the cast is not stored, and 3 when it is stored but the CTD link was off or the probe device was
// lost. It returns 4 when the cast was stored with an empty-row reason, and 0 otherwise. These
// checks run in that order, so a lost link takes precedence over an empty cast.
int RunAcquire(const TAcquireOptions& o, const fs::path& dataRoot, bool quiet) {
    if (!CruiseNameOk(o.cruise))
        return 2;
    TCliApp app(dataRoot);
    if (!app.Start() || !UseCruise(app, o.cruise))
        return 1;
    const fs::path cruisePath = DefaultCruiseName(app.environ.DataRootPath(), o.cruise);
    if (!o.gpsPort.empty()) {
        // A receiver named on the command line is recorded: its items are switched on for this
        // cast only (the environment file keeps its own choice).
        app.environ.SetGpsItems(true);
        if (!quiet)
            fmt::print("GPS on {}: latitude, longitude and GPS quality recorded with this cast\n",
                       o.gpsPort);
    }

    // The worker's steps are run here, between the checks of the stop conditions.
    TQueuedMainThread mainThread;
    // Installs the queue as the runtime's main thread for this scope, so the worker's main-thread
    // steps wait in mainThread until the loop below serves them.
    TRuntimeScope runtime({nullptr, nullptr, &mainThread, nullptr});
    TConsoleFiring firing(o.firstBottle, o.yes, quiet);
    TConsoleHost host(quiet, firing);
    TCruisefile cruise(app.cast);
    TRTCast cast(cruise, host);
    host.cast = &cast;
    cast.PlannedSeconds = o.seconds;
    // A station block is built only when at least one field was given; the fields left out stay
    // empty optionals inside it.
    if (o.station || o.operatorName || o.comment || o.bottomDepth)
        cast.Station = TStationFields{o.station, o.operatorName, o.comment,
                                      o.bottomDepth ? std::optional<float>(float(*o.bottomDepth))
                                                    : std::nullopt};
    const TEnviron& env = app.environ;
    // Both lambdas capture locals by reference, so they must be called only while this function
    // runs; the cast is stopped before it returns.
    cast.OpenProbePort = [&] { return OpenDevice(o.probePort, env.ProbeCommPort, "CTD"); };
    cast.OpenSource = [&](const fs::path& raw, TParamCollection& col, bool& isOpen) {
        TRawStream::TPorts ports;
        ports.probe = OpenDevice(o.probePort, env.ProbeCommPort, "CTD");
        // OpenDevice returns no port for an empty path, so the GPS and external sensor are
        // optional here while the probe port is a required option.
        ports.nmea = OpenDevice(o.gpsPort, env.NMEACommPort, "GPS");
        ports.ext = OpenDevice(o.extPort, env.ExtCommPort, "External sensor");
        return TRawStream::CreateOnPorts(std::move(ports), isOpen, raw, &col);
    };

    // The handlers are installed before the start, so a Ctrl-C during the start is kept and ends
    // the loop on its first pass.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (!cast.Start({env.EnvironFileName(), env.ConfigFileName(), cruisePath})) {
        fmt::print(stderr, "marevo-cli: the cast did not start: {}\n", EventLog().LastMessage());
        return 1;
    }
    const fs::path raw = cast.RawFile();
    if (!quiet)
        fmt::print("cast {} started; Ctrl-C or \"stop\" ends it\n", raw.stem().string());

    // The remote depth repeater for the cast, on the given device: the option stands for the
    // environment's switch as the port options stand for its port map; interval, light and line
    // settings are the environment's.
    TRDRSources rdrSources([&app] { return app.cast.Snapshot(); });
    std::unique_ptr<TRemoteDepthThread> rdr;
    if (!o.rdrPort.empty()) {
        TRDRPanel panel;
        panel.castRunning = true;
        const TGenConfig& gen = app.config.GenCfg;
        panel.alarms = {gen.AlarmChecked[al_up] != 0, gen.AlarmLimit[al_up].ToDouble(),
                        gen.AlarmChecked[al_down] != 0, gen.AlarmLimit[al_down].ToDouble()};
        panel.light = env.RemoteDepth.LightLevel;
        rdrSources.SetPanel(panel);
        // The remote display falls back to "COM1:9600,n,8,1", five settings without the trailing
        // "n" that OpenDevice's probe default has.
        std::string text = env.RDRCommPort.CommCfgStr.Get();
        // A port the settings leave unset takes the display's usual line settings.
        if (!text.starts_with("COM"))
            text = "COM1:9600,n,8,1";
        // A port that does not open has said so in its box; the cast goes on without it.
        auto device = std::make_unique<TPosixSerialDevice>();
        // When the port fails, the device is destroyed and rdr stays null, so the checks below
        // skip the repeater.
        if (OpenRDRPort(*device, o.rdrPort, text)) {
            rdr = std::make_unique<TRemoteDepthThread>(
                std::move(device), [&rdrSources] { return rdrSources.Read(); },
                env.RemoteDepth.RefreshInterval, Clock());
            rdr->Start();
        }
    }
    // The seconds count from after the cast has started, not from the program's start.
    const std::uint64_t start = Clock().TickMs();
    std::string why;
    // Each pass first runs the queued worker steps, then checks the stop conditions in a fixed
    // order: a signal, the time limit, the worker's automatic stop or end, and finally the typed
    // lines. For example, --seconds 2.5 stops at the first pass with 2500 ms or more elapsed.
    while (why.empty()) {
        mainThread.Serve(50);
        if (stopSignal)
            why = stopSignal == SIGINT ? "interrupted" : "terminated";
        else if (o.seconds > 0 && double(Clock().TickMs() - start) >= o.seconds * 1000.0)
            why = "time";
        else if (cast.Worker()->AutoStopped() || cast.Worker()->Finished())
            why = "automatic stop";
        else
            for (const std::string& line : LinesTyped())
                if (line.find("stop") != std::string::npos)
                    why = "stop";
                else if (!firing.Line(cast, line))
                    fmt::print("unknown line: {}\n", line);
    }
    if (rdr)
        rdr->MyDestroy(); // the repeater ends with the cast
    TAcquiThread* worker = cast.Worker();
    // The worker pointer is kept because it is still read after Stop. Terminate only asks the
    // worker to stop, and WaitFor, given the queue the loop served, waits for it to end.
    cast.Worker()->Terminate();
    worker->WaitFor(mainThread);
    // Read once the worker has ended: the link it saw last, and a probe device still gone.
    const bool linkLost = worker->LinkState(TLink::CTD) == ls_linkoff ||
                          (cast.Source() && cast.Source()->ProbeDeviceLost());
    const double cpu = worker->CpuSeconds(), ran = worker->RunSeconds();
    const bool stored = cast.Stop(TCloseAnswer::SaveAndExit);
    // empty can be true only for a stored cast that has an empty-row reason, and the report tells
    // which of the two cases applies.
    const bool empty = stored && !cast.EmptyReason().empty();
    fmt::print("end ({}): {} frames, {} bytes in {}, {} bytes lost{}\n", why,
               app.cast.Acqui.RawIndex, fs::exists(raw) ? fs::file_size(raw) : 0, raw.string(),
               cast.LostByteNb(),
               empty ? ", cast stored without any row" : stored ? ", cast stored" : "");
    fmt::print("worker: {:.3f} s of processor in {:.1f} s ({:.2f} % of a core)\n", cpu, ran,
               ran > 0 ? 100.0 * cpu / ran : 0.0);
    if (const TDataExtractionThread* x = cast.Extraction())
        fmt::print("text export: {} ({} exports)\n", x->ExtractionFileName().string(),
                   x->Exports());
    if (!stored) {
        fmt::print(stderr, "marevo-cli: the cast was not stored: {}\n", EventLog().LastMessage());
        return 1;
    }
    if (linkLost) {
        fmt::print(stderr, "marevo-cli: probe link lost\n");
        return 3;
    }
    if (empty) {
        fmt::print(stderr, "marevo-cli: the cast was stored without any row: {}\n",
                   cast.EmptyReason());
        return 4;
    }
    return 0;
}

} // namespace marevo::cli
