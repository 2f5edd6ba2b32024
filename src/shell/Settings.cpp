/*
 * Turns operator input into settings: number fields read and shown within their range, serial
 * devices found under a device folder, and each instrument's port chosen, checked and written
 * back. A port's device lives in Ports.map as "COMn=device" lines. PortChoiceOf turns a stored
 * port into a choice for the dialog, and PortChoicesProblem checks a whole set of choices.
 * ApplyPortChoices stores the choices into the environment and returns the map text with any new
 * numbers added, for WritePortsMap to put on disk. ReadNumberField returns the reason for each
 * refusal, and TFieldReader keeps only the first reason across several fields.
 */
#include "shell/Settings.h"

#include "foundation/Guard.h"
#include "foundation/Stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs, CR and LF at both ends; a text made only of those characters gives an empty
// string.
std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Numbers of the "COMn=device" lines of a Ports.map text, by device.
std::map<int, std::string> MappedDevices(std::string_view map) {
    std::map<int, std::string> devices;
    std::istringstream in{std::string(map)};
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        const auto eq = line.find('=');
        // Blank lines, lines starting with '#' and lines without '=' carry no mapping; trimming
        // comes first, so an indented '#' still marks a comment.
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, eq));
        int n = 0;
        // The prefix counts only in all upper or all lower case, and the rest of the key must be
        // digits to its end: "COM3 = /dev/ttyUSB0" gives 3 → "/dev/ttyUSB0", while "COM3x" stops
        // parsing at "x" and is dropped.
        if (key.size() > 3 && (key.compare(0, 3, "COM") == 0 || key.compare(0, 3, "com") == 0)) {
            const auto [end, ec] = std::from_chars(key.data() + 3, key.data() + key.size(), n);
            if (ec != std::errc() || end != key.data() + key.size())
                n = 0;
        }
        // Number 0 or a failed parse skips the line; a later line for the same number replaces the
        // earlier one.
        if (n > 0)
            devices[n] = Trimmed(line.substr(eq + 1));
    }
    return devices;
}

// The digits after the first prefix characters, for sorting; 0 when none parse, so "ttyUSB2" sorts
// before "ttyUSB10" because 2 < 10.
int NumericSuffix(const std::string& name, std::size_t prefix) {
    int n = 0;
    std::from_chars(name.data() + prefix, name.data() + name.size(), n);
    return n;
}

} // namespace

// ---- Numbers -----------------------------------------------------------------------------------

std::optional<double> ReadNumberField(std::string_view text, const TNumberField& field,
                                      std::string& message) {
    const std::string t = Trimmed(text);
    const auto refuse = [&](const std::string& why) -> std::optional<double> {
        message = why;
        return std::nullopt;
    };
    if (t.empty())
        return refuse(Quoted(field.name) + ": a number is needed.");
    // A comma is refused with its own hint, instead of the text being read up to the comma.
    if (t.find(',') != std::string::npos)
        return refuse(Quoted(field.name) + ": \"" + t +
                      "\" is not a number (use \".\" as the decimal separator).");
    double value = 0;
    // std::from_chars takes no leading '+', so it is skipped here; a lone "+" then leaves nothing
    // to parse and is refused as not a number.
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
    // The whole trimmed text must be used and finite: "2.5kg" stops at "k" and is refused, and so
    // are "inf" and "nan".
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return refuse(Quoted(field.name) + ": \"" + t + "\" is not a number.");
    // With field.integer, "3.0" passes as 3 but "2.5" is refused; the bounds are inclusive, so min
    // and max themselves pass.
    if (field.integer && value != std::floor(value))
        return refuse(Quoted(field.name) + ": \"" + t + "\" is not a whole number.");
    if (value < field.min || value > field.max)
        return refuse(Quoted(field.name) + " must be between " + NumberFieldText(field.min) +
                      " and " + NumberFieldText(field.max) + ".");
    return value;
}

std::string NumberFieldText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Zeros are stripped only when a point is present, so 100 printed with no decimals stays
    // "100".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// Returns fallback on a refusal so the caller can go on reading the other fields, with the reason
// kept by Refuse.
double TFieldReader::Read(std::string_view text, const TNumberField& field, double fallback) {
    std::string why;
    const auto value = ReadNumberField(text, field, why);
    if (!value) {
        Refuse(why);
        return fallback;
    }
    return *value;
}

void TFieldReader::Refuse(const std::string& message) {
    // Only the first refusal is kept: with several bad fields, the message names the first one
    // read.
    if (message_.empty())
        message_ = message;
}

// ---- Serial devices ----------------------------------------------------------------------------

std::vector<TSerialDevice> DetectSerialDevices(const fs::path& devFolder) {
    // Errors go into ec instead of throwing, so a missing folder just adds nothing.
    std::vector<TSerialDevice> devices;
    std::error_code ec;
    std::vector<std::string> byId;
    // Links under serial/by-id come first, sorted by name and labelled with their resolved
    // target's file name when it resolves, e.g. "… (ttyUSB0)"; the same device can then appear
    // again below under its tty name.
    for (const auto& entry : fs::directory_iterator(devFolder / "serial" / "by-id", ec))
        byId.push_back(entry.path().filename().string());
    std::sort(byId.begin(), byId.end());
    for (const auto& name : byId) {
        const fs::path link = devFolder / "serial" / "by-id" / name;
        TSerialDevice device{link.string(), link.string()};
        const fs::path target = fs::canonical(link, ec);
        if (!ec)
            device.label += " (" + target.filename().string() + ")";
        devices.push_back(std::move(device));
    }
    // Then the plain tty nodes, ttyUSB, ttyACM and ttyS in that order: each name is the prefix
    // followed only by digits, sorted by number within its prefix.
    for (const std::string prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(devFolder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return NumericSuffix(a, prefix.size()) < NumericSuffix(b, prefix.size());
        });
        for (const auto& name : names)
            devices.push_back({(devFolder / name).string(), (devFolder / name).string()});
    }
    return devices;
}

// ---- Ports -------------------------------------------------------------------------------------

const char* InstrumentName(TInstrument instrument) {
    switch (instrument) {
    case TInstrument::Probe: return "probe";
    case TInstrument::Gps: return "GPS";
    case TInstrument::External: return "external sensor";
    case TInstrument::Repeater: return "depth repeater";
    }
    // A value outside the four cases gives an empty name in messages.
    return "";
}

TCommPort& InstrumentPort(TEnviron& env, TInstrument instrument) {
    switch (instrument) {
    case TInstrument::Probe: return env.ProbeCommPort;
    case TInstrument::Gps: return env.NMEACommPort;
    case TInstrument::External: return env.ExtCommPort;
    case TInstrument::Repeater: return env.RDRCommPort;
    }
    // A value outside the four cases falls back to the probe port.
    return env.ProbeCommPort;
}

TPortChoice PortChoiceOf(const TCommPort& port, std::string_view portsMap) {
    TPortChoice choice;
    // A port numbered 0 or less has no device; the line indices are copied only when a device was
    // resolved, otherwise they keep TPortChoice's defaults.
    choice.device = port.PortNumber > 0 ? ResolvePortDevice(port.CommCfgStr.Get(), portsMap) : "";
    if (!choice.device.empty()) {
        choice.baudIndex = port.BaudRateIndex;
        choice.sizeIndex = port.SizeIndex;
        choice.parityIndex = port.ParityIndex;
        choice.stopIndex = port.StopBitIndex;
        choice.controlIndex = port.ControlIndex;
    }
    return choice;
}

namespace {

// Two names of one device: the same once normalised, or the same file (through links and "..").
bool SameDevice(const std::string& a, const std::string& b) {
    // Empty names never match, so instruments without a device never clash.
    if (a.empty() || b.empty())
        return false;
    // First compared by text after normalisation ("/dev/./ttyS0" equals "/dev/ttyS0"), then
    // through stat, which follows links: the same file, or two character device nodes with the
    // same device number.
    if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal())
        return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           ((sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) ||
            (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev));
}

} // namespace

std::string PortChoicesProblem(const TPortChoices& choices) {
    const auto in = [](int index, const auto& table) {
        return index >= 0 && index < static_cast<int>(std::size(table));
    };
    // Returns the first problem in instrument order, or an empty string when every choice is
    // acceptable; instruments without a device are not checked.
    for (int i = 0; i < InstrumentCount; ++i) {
        const TPortChoice& c = choices[static_cast<std::size_t>(i)];
        const std::string name = InstrumentName(static_cast<TInstrument>(i));
        if (c.device.empty())
            continue;
        if (!in(c.baudIndex, CommBaudRates) || !in(c.sizeIndex, CommDataBits) ||
            !in(c.parityIndex, CommParityLetters) || !in(c.stopIndex, CommStopBits) ||
            !in(c.controlIndex, CommFlowSuffixes))
            return "The line settings of the " + name + " port are not valid.";
        // A device name is one line of Ports.map: a control character would add lines of its own.
        if (std::any_of(c.device.begin(), c.device.end(), [](char ch) {
                return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
            }))
            return "The device name of the " + name + " port holds a control character.";
        // Each device is compared only with those of earlier instruments, so a clash is reported
        // once, naming the later instrument as the one in conflict.
        for (int j = 0; j < i; ++j) {
            if (!SameDevice(choices[static_cast<std::size_t>(j)].device, c.device))
                continue;
            return "The " + name + " port " + c.device + " is already used by the " +
                   InstrumentName(static_cast<TInstrument>(j)) + ".";
        }
    }
    return {};
}

std::string ApplyPortChoices(const TPortChoices& choices, TEnviron& env, std::string_view portsMap) {
    // An existing number is reused when the device text matches exactly; a device not in the map
    // gets the lowest free number from 1. Example: map "COM1=/dev/ttyS0" and choice "/dev/ttyUSB0"
    // give number 2 and an added "COM2=/dev/ttyUSB0" line.
    std::map<int, std::string> mapped = MappedDevices(portsMap);
    std::set<int> added;
    std::string lines;
    for (int i = 0; i < InstrumentCount; ++i) {
        const TPortChoice& c = choices[static_cast<std::size_t>(i)];
        TCommPort& port = InstrumentPort(env, static_cast<TInstrument>(i));
        // Without a device, the port goes back to its default fields with the configuration string
        // "NONE".
        if (c.device.empty()) {
            port = TCommPort{};
            port.CommCfgStr.Set("NONE");
            continue;
        }
        int number = 0;
        for (const auto& [n, device] : mapped)
            if (device == c.device) {
                number = n;
                break;
            }
        if (number == 0) {
            number = 1;
            while (mapped.count(number) != 0)
                ++number;
            // Entered in mapped so that a later instrument with the same device text reuses this
            // number instead of taking another.
            mapped[number] = c.device;
            added.insert(number);
        }
        port.PortNumber = number;
        port.BaudRateIndex = c.baudIndex;
        port.SizeIndex = c.sizeIndex;
        port.ParityIndex = c.parityIndex;
        port.StopBitIndex = c.stopIndex;
        port.ControlIndex = c.controlIndex;
        // Set last, since CommCfgText reads the fields just assigned.
        port.CommCfgStr.Set(CommCfgText(port));
    }
    // The given text is kept as it is, with a line end added when one is missing; only new numbers
    // are appended, in ascending order because added is sorted.
    std::string text(portsMap);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    for (const int n : added)
        text += "COM" + std::to_string(n) + "=" + mapped[n] + "\n";
    return text;
}

fs::path PortsMapFileName(const TEnviron& env) { return env.ConfigFolder() / "Ports.map"; }

std::string ReadPortsMap(const TEnviron& env) {
    // A missing or unreadable file gives an empty text; binary mode keeps its line ends unchanged.
    std::ifstream in(PortsMapFileName(env), std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

void WritePortsMap(const TEnviron& env, const std::string& text) {
    WriteFileAtomically(PortsMapFileName(env), [&](TStream& out) {
        // A short write raises, so the text is never stored in part.
        if (out.Write(text.data(), text.size()) != text.size())
            Raise("Ports.map: write error");
    });
}

// ---- Configuration rules -----------------------------------------------------------------------

std::string ExportTimeoutWarning(double seconds) {
    // An empty answer means the value is acceptable; below MinExportTimeoutSeconds the warning
    // text is returned for the caller to show.
    if (seconds >= MinExportTimeoutSeconds)
        return {};
    return "Automatic data export timeout must be greater than 10 seconds. It will be set to "
           "default value!";
}

} // namespace marevo
