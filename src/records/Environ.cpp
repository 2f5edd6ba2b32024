/*
 * Keeps the program's environment: folders and file extensions, serial ports, window places, print
 * layout, external and NMEA item selections, and the batch lists, with defaults, a binary file
 * form and checks on what is read. HeadFields and TailFields name the fixed fields in file order
 * and drive both FileToEnv and EnvToFile. Between those two groups sits the batch file list,
 * stored as a length followed by UTF-16LE text, which the helpers here convert to and from UTF-8
 * lines. After a read, SetExtParaList and SetMNEATab rebuild the parameter lists from the
 * selection arrays, so code that changes those arrays must call them again. ResolvePortDevice maps
 * a "COMn" port text to a device through Ports.map, and ResolveDataRoot checks a given data root
 * before it is used.
 */
#include "records/Environ.h"

#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "foundation/Stream.h"
#include "records/Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Converts a literal into the TExtended form in which the environment stores its external and
// winch factors.
TExtended ExtOf(long double value) {
    return TExtended::FromLongDouble(value);
}

// A folder or file name kept in a single-byte text field must survive the field whole: a cut or
// a character without its byte would send every later file somewhere else.
template <std::size_t N> void SetPathText(TStr<N>& field, const std::string& text) {
    // The text is converted to the single-byte code page and back again. A character the code page
    // lacks does not come back equal, so a changed round trip, or a result longer than N bytes,
    // goes to Raise. The field is given the original UTF-8 text.
    const std::string stored = Utf8ToCp1252(text);
    if (stored.size() > N || Cp1252ToUtf8(stored) != text)
        Raise("path does not fit the settings (at most " + std::to_string(N) +
              " single-byte characters): " + text);
    field.Set(text);
}

// The folder text with its trailing separator, as the stored folders are written.
std::string FolderText(const fs::path& folder) {
    // "/data" gives "/data/", "/data/" stays as it is, and an empty path gives "/". The trailing
    // separator matters where these texts are compared or used as prefixes, as in FileToEnv.
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string Trim(std::string_view s) {
    // Only space, tab, CR and LF count as blanks, so text made only of these gives an empty
    // string.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// Number n of a "COMn" text (letters in any case); 0 when it is no such text.
int ComNumber(std::string_view text) {
    if (text.size() < 4)
        return 0;
    // The first three letters must be C, O, M in either case, and the rest must be only a decimal
    // number. So "com3" gives 3, while "COM3x", "COM-1" and "COM" give 0. "COM0" also gives 0, the
    // same as no port.
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i])
            return 0;
    int n = 0;
    const auto digits = text.substr(3);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0)
        return 0;
    return n;
}

// ---- Batch file list text: UTF-8 in memory, UTF-16LE in the file --------------------------------

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Decodes one UTF-8 sequence at a time. A lead byte of 110xxxxx, 1110xxxx or 11110xxx
    // announces 2, 3 or 4 bytes, and masking with 0x7F shifted right by the length keeps its
    // payload bits. For "é" (bytes C3 A9): length 2, mask 0x1F leaves 0x03, then (0x03 << 6) |
    // 0x29 = 0xE9.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        int len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
            len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
            cp = c & (0x7F >> len);
            bool ok = i + len <= s.size();
            for (int k = 1; ok && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc & 0xC0) == 0x80;
                cp = (cp << 6) | (cc & 0x3F);
            }
            // Some sequences become U+FFFD and consume only their lead byte, so decoding resumes
            // at the next byte. These are sequences cut short by the end of the text or holding a
            // byte that is not 10xxxxxx. A stray continuation byte or any other non-lead byte also
            // keeps U+FFFD with length one.
            if (!ok) {
                cp = 0xFFFD;
                len = 1;
            }
        }
        i += len;
        // Code points above 16 bits become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Picks the UTF-8 length by range. U+00E9 gives 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is joined back into one code point, and the low
        // unit is skipped. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD; // a lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// A list's text: every line followed by CR LF.
std::string ListText(const std::vector<std::string>& lines) {
    // ["a", "b"] gives "a\r\nb\r\n", and an empty list gives empty text. SplitLines turns either
    // back into the same lines.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Lines end with CR LF, LF or CR; a line break at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is taken as one break, so "a\r\nb" gives two lines, while "a\n\nb" keeps the empty
        // middle line. A break that ends the text moves start to the size, which ends the loop
        // without adding an empty line.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The environment's fields before the batch file list and after it, in the order of the file.
// One list drives both the writer and the reader, so they cannot drift apart.
template <class Env, class Field> void HeadFields(Env& e, Field&& field) {
    // This order is the byte order of the file. versionEnv must stay first, because FileToEnv
    // reads it on its own and skips the first call. Adding, moving or resizing a field changes the
    // size that FileToEnv checks against EnvironFixedSize.
    field(e.versionEnv, "versionEnv");
    field(e.ConfigName, "ConfigName");
    field(e.Dir, "Dir");
    field(e.Ext, "Ext");
    field(e.ProbeCommPort, "ProbeCommPort");
    field(e.NMEACommPort, "NMEACommPort");
    field(e.ExtCommPort, "ExtCommPort");
    field(e.RDRCommPort, "RDRCommPort");
    field(e.PlotRect, "PlotRect");
    field(e.PlotShown, "PlotShown");
    field(e.ValueRect, "ValueRect");
    field(e.ValueShown, "ValueShown");
    field(e.BottlesRect, "BottlesRect");
    field(e.BottleShown, "BottleShown");
    field(e.ProbeRect, "ProbeRect");
    field(e.ProbeShown, "ProbeShown");
    field(e.HeaderRect, "HeaderRect");
    field(e.HeaderShown, "HeaderShown");
    field(e.RDRRect, "RDRRect");
    field(e.RDRShown, "RDRShown");
    field(e.LastFile, "LastFile");
    field(e.LastType, "LastType");
    field(e.ExtParaArray, "ExtParaArray");
    field(e.NMEAParaArray, "NMEAParaArray");
    field(e.CommDelay, "CommDelay");
    field(e.RefreshRate, "RefreshRate");
    field(e.RemoteDepth, "RemoteDepth");
    field(e.PrintLayout, "PrintLayout");
    field(e.Preferences, "Preferences");
    field(e.DataFolder, "DataFolder");
    field(e.BatchCmdList, "BatchCmdList");
}

template <class Env, class Field> void TailFields(Env& e, Field&& field) {
    // These follow the batch file list in the file, so they can be read only once its variable
    // length is known.
    field(e.ExtParOffsetV, "ExtParOffsetV");
    field(e.ExtParScale, "ExtParScale");
    field(e.ExtParMultiplier, "ExtParMultiplier");
    field(e.ExtWinchPulseToMeter, "ExtWinchPulseToMeter");
    field(e.ExtWinchSpeedConversion, "ExtWinchSpeedConversion");
    field(e.ExtWinchOffset, "ExtWinchOffset");
    field(e.NMEAPrefix, "NMEAPrefix");
    field(e.DF7Enabling, "DF7Enabling");
}

void SetItemList(TParaList& list, const std::uint8_t (&selected)[ExtItemCount],
                 const std::int32_t (&numbers)[ExtItemCount]) {
    // The list is zeroed first, then the number of each selected item is appended in item order,
    // so count equals the number of nonzero selections. Selections {1,0,1} with numbers {a,b,c}
    // give the list a, c with count 2.
    std::fill(std::begin(list.List), std::end(list.List), 0);
    list.count = 0;
    for (int i = 0; i < ExtItemCount; ++i)
        if (selected[i])
            list.List[list.count++] = numbers[i];
}

} // namespace

// ---- Print layout -------------------------------------------------------------------------------

void SetPrintLayoutDefaults(TPrintLayout& layout) {
    // Every item first gets the common defaults. The lines after override the four text items, the
    // header, the plot and the page.
    std::memset(layout.reserved, 0, sizeof layout.reserved);
    for (TPrintItem& item : layout.Items) {
        item.Alignment = 1;
        item.SizeIndex = 3;
        item.Shown = 1;
        item.Framed = 0;
        item.Position = 0.1f;
    }
    const auto set = [&](TPrintItemIndex i, int alignment, int sizeIndex, float position) {
        layout.Items[i].Alignment = static_cast<std::uint8_t>(alignment);
        layout.Items[i].SizeIndex = sizeIndex;
        layout.Items[i].Position = position;
    };
    set(pi_Text1, 0, 2, 0.94f);
    set(pi_Text2, 1, 7, 0.88f);
    set(pi_Text3, 1, 2, 0.18f);
    set(pi_Text4, 2, 2, 0.07f);
    layout.Items[pi_Header].SizeIndex = 2;
    layout.Items[pi_Header].Framed = 1;
    layout.Items[pi_Header].Position = 0.81f;
    layout.Items[pi_Plot].Framed = 1;
    layout.Items[pi_Plot].Position = 0.69f;
    layout.Items[pi_Page].Framed = 0;
    layout.Items[pi_Page].PageField12 = 1;
    layout.Items[pi_Page].PageField16 = 1;

    layout.Text[0].Set("Page header");
    layout.Text[1].Set("Title");
    layout.Text[2].Set("Fig. 1 - Plot legend");
    layout.Text[3].Set("Page Footer");
    // 900 cruise name, 1006/1012/1018 and 1002/1024 cast header fields, 920 vessel.
    SetParaListNumbers(layout.LeftHeaderList, {900, 1006, 1012, 1018});
    SetParaListNumbers(layout.RightHeaderList, {1002, 920, 1024});
    layout.FontCharset = 1; // default character set
    layout.FontColor = 255;
    layout.FontHeight = 12;
    layout.FontName.Set("DejaVu Sans"); // installed with the program
    layout.FontPitch = 0;
    layout.FontPixelsPerInch = 100;
    layout.FontSize = 10;
    layout.FontStyle = 0;
    layout.ShowPrompt = 1;
    layout.PlotHeight = 0.5f;
    layout.Margin = 0.1f;
}

// ---- Serial ports -------------------------------------------------------------------------------

std::string CommCfgText(const TCommPort& port) {
    const auto& baud = CommBaudRates;
    const auto& bits = CommDataBits;
    const auto& parity = CommParityLetters;
    const auto& stop = CommStopBits;
    const auto& flow = CommFlowSuffixes;
    // check refuses an index outside its table, naming the field in the message. An index is used
    // only after it passes.
    const auto check = [](std::int32_t index, std::size_t size, const char* field) {
        if (index < 0 || static_cast<std::size_t>(index) >= size)
            Raise(std::string("CommCfgText: bad value - ") + field);
        return static_cast<std::size_t>(index);
    };
    // The text has the form COM<port>:<baud>,<parity>,<bits>,<stop>,<flow> and is cut to its first
    // 20 characters.
    std::string text = "COM" + std::to_string(port.PortNumber) + ":" +
                       std::to_string(baud[check(port.BaudRateIndex, 13, "BaudRateIndex")]) + "," +
                       parity[check(port.ParityIndex, 5, "ParityIndex")] + "," +
                       std::to_string(bits[check(port.SizeIndex, 5, "SizeIndex")]) + "," +
                       std::to_string(stop[check(port.StopBitIndex, 2, "StopBitIndex")]) + "," +
                       flow[check(port.ControlIndex, 3, "ControlIndex")];
    return text.substr(0, 20);
}

std::string ResolvePortDevice(std::string_view portText, std::string_view portsMap) {
    // Only the part before the first ':' names the port, so "COM3:" followed by line settings
    // gives 3. Text with no ':' is used whole.
    const int n = ComNumber(Trim(portText.substr(0, portText.find(':'))));
    if (n <= 0)
        return {};
    std::size_t start = 0;
    // Each map line reads COMn=device, and the first line naming the same port wins. Blank lines,
    // lines starting with '#', lines without '=' and lines with an empty device are passed over.
    // The loop runs while start is at most the size, so a last line without a newline is still
    // seen.
    while (start <= portsMap.size()) {
        std::size_t end = portsMap.find('\n', start);
        if (end == std::string_view::npos)
            end = portsMap.size();
        const std::string line = Trim(portsMap.substr(start, end - start));
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string device = Trim(std::string_view(line).substr(eq + 1));
        if (ComNumber(Trim(std::string_view(line).substr(0, eq))) == n && !device.empty())
            return device;
    }
    // With no map entry, port n falls back to the serial device numbered one lower, so COM3 gives
    // /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(n - 1);
}

// ---- TEnviron -----------------------------------------------------------------------------------

TEnviron::TEnviron(fs::path defaultDataRoot) : defaultDataRoot_(std::move(defaultDataRoot)) {
    // The print layout gets its defaults at construction, before any SetDefault or FileToEnv.
    SetPrintLayoutDefaults(PrintLayout);
}

fs::path TEnviron::DefaultEnvironFileName() const {
    return EnvironName(defaultDataRoot_ / "Cfg");
}

fs::path TEnviron::ConfigFileName() const {
    const std::string name = ConfigName.Get();
    // A name that fails IsSafeSettingsName gives an empty path instead of a path built from it.
    return IsSafeSettingsName(name) ? DefaultConfigName(ConfigFolder(), name) : fs::path();
}

std::string TEnviron::PortDeviceName(const TCommPort& port) const {
    // A missing or unreadable Ports.map leaves the map text empty, so every port falls back to its
    // numbered device.
    std::ifstream in(ConfigFolder() / "Ports.map", std::ios::binary);
    std::ostringstream map;
    if (in)
        map << in.rdbuf();
    return ResolvePortDevice(port.CommCfgStr.Get(), map.str());
}

void TEnviron::SetDefaultWindowPlaces() {
    // Each window 100 pixels right and below the previous one.
    HeaderRect = {5, 110, 410, 620};
    ValueRect = {105, 210, 510, 400};
    BottlesRect = {205, 310, 610, 480};
    PlotRect = {305, 410, 995, 480};
    ProbeRect = {200, 200, 830, 622};
    RDRRect = {100, 100, 472, 300};
}

bool TEnviron::SetDefault() {
    // GuardOr is given these two texts for a failure inside the steps, and false as the result for
    // that case.
    return GuardOr({"Error in TEnviron.SetDefault", "Set default environment failed"}, false,
                   [&] { return SetDefaultSteps(); });
}

bool TEnviron::SetDefaultSteps() {
    // A folder that cannot be made is told to the operator and ends the defaults there.
    const auto makeFolder = [](const std::string& folder) {
        // An existing folder is accepted as it is. Otherwise the folder is created with any
        // missing parents, and errors come back through ec.
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            return true;
        fs::create_directories(folder, ec);
        if (!ec && fs::is_directory(folder, ec))
            return true;
        Operator().Message("Cannot create " + folder + " folder.", "Error", TMessageKind::Error);
        return false;
    };

    // ConfigName is set first because LastFile below is built from it.
    ConfigName.Set("qvtst");
    const std::string root = FolderText(defaultDataRoot_);
    // A root text that does not fit DataRoot is refused by SetPathText before any folder is made.
    SetPathText(DataRoot, root);
    if (!makeFolder(root))
        return false;

    Ext[FileTypeRaw].Set("RAW");
    Ext[FileTypeBinary].Set("BIN");
    // Only the data root, the text folder and the configuration folder are created; the documents
    // folder is only named.
    SetPathText(Dir[FileTypeText], root + "Txt/");
    if (!makeFolder(Dir[FileTypeText].Get()))
        return false;
    Ext[FileTypeText].Set("TXT");
    SetPathText(Dir[FileTypeDocuments], root + "Documents/");
    SetPathText(Dir[FileTypeConfig], root + "Cfg/");
    if (!makeFolder(Dir[FileTypeConfig].Get()))
        return false;
    Ext[FileTypeConfig].Set("CFG");

    PosFormat = Pos_Second;
    for (TCommPort* port : {&ProbeCommPort, &NMEACommPort, &ExtCommPort, &RDRCommPort}) {
        port->CommCfgStr.Set("NONE");
        port->PortNumber = 0;
        port->BaudRateIndex = 0;
        port->SizeIndex = 0;
        port->ParityIndex = 0;
        port->StopBitIndex = 0;
        port->ControlIndex = 0;
    }

    Preferences = {1, 1, 1};
    DataFolder.UseDefaultDataFolder = 1;
    SetPathText(DataFolder.DataFolderPath, root);

    // With a data root of /d/, this gives /d/qvtst/qvtst001.bin.
    LastFile.Set(FolderText(fs::path(root) / ConfigName.Get()) + "qvtst001.bin");
    LastType = FileTypeBinary;

    SetDefaultWindowPlaces();
    HeaderShown = ValueShown = BottleShown = PlotShown = 1;
    ProbeShown = RDRShown = 0;

    std::fill(std::begin(ExtParaArray), std::end(ExtParaArray), 0);
    ExtParOffsetV = ExtOf(0.195574L);
    ExtParScale = ExtOf(1.069e-17L);
    ExtParMultiplier = ExtOf(1.6603e-18L);
    ExtWinchPulseToMeter = ExtOf(1.0L);
    ExtWinchSpeedConversion = ExtOf(1.0L);
    ExtWinchOffset = ExtOf(0.0L);

    std::fill(std::begin(NMEAParaArray), std::end(NMEAParaArray), 0);
    NMEAPrefix.Set("$GP");

    const double delays[] = {3.0, 0.5, 0.2, 3.0, 0.5, 30.0, 0.5};
    std::copy(std::begin(delays), std::end(delays), CommDelay);
    DF7Enabling = 0;
    RefreshRate[0] = 5.0;
    RefreshRate[1] = 0.1;
    RefreshRate[2] = 10.0;
    RemoteDepth.Enabled = 0;
    RemoteDepth.RefreshInterval = 10;
    RemoteDepth.LightLevel = 10;

    // The log is opened only once the text folder exists, and it is enabled from the preference
    // just set.
    OpenLog(TextFolder());
    SetLogEnabled(Preferences.logStatusCheck == 1);

    // 16 "BEGIN LOOP", 17 "END LOOP".
    std::memset(&BatchCmdList, 0, sizeof BatchCmdList);
    BatchCmdList.Codes[0] = 16;
    BatchCmdList.Codes[1] = 17;
    BatchCmdList.count = 2;
    BatchFileList.clear();
    return true;
}

bool TEnviron::FileToEnv() {
    return GuardOr({"Error in TEnviron.FileToEnv", "Reading environment from file"}, false, [&] {
        TFileStream in(EnvironFileName(), TFileMode::OpenRead);
        // versionEnv is cleared first so that a short read leaves no earlier bytes in it before
        // the comparison.
        std::memset(&versionEnv, 0, sizeof versionEnv);
        // Another version is no failure to report: start-up calls the file invalid.
        if (in.Read(&versionEnv, sizeof versionEnv) != sizeof versionEnv ||
            versionEnv.Raw() != EnvironVersion)
            return false;

        TRecordReader r(in, "TEnviron.FileToEnv: read error - ");
        bool first = true;
        // HeadFields starts with versionEnv, which was already read above, so its call is skipped.
        // The remaining fields are read in file order straight into the members.
        HeadFields(*this, [&](auto& value, std::string_view name) {
            if (first) { // the version, read above
                first = false;
                return;
            }
            r.GetBytes(&value, sizeof value, name);
        });
        // n counts UTF-16 units of two bytes each. The check below widens n to 64 bits before
        // doubling, so for n = 10 the file must be exactly EnvironFixedSize + 20 bytes.
        const auto n = r.Get<std::int32_t>("batch file list length");
        // The list's length must account for the rest of the file exactly.
        if (n < 0 || in.Size() != EnvironFixedSize + 2 * static_cast<std::int64_t>(n))
            Raise("TEnviron.FileToEnv: bad value - batch file list length");
        std::u16string units(static_cast<std::size_t>(n), u'\0');
        // A length of zero reads nothing and leaves an empty list.
        if (n > 0)
            r.GetBytes(units.data(), units.size() * 2, "batch file list");
        TailFields(*this, [&](auto& value, std::string_view name) {
            r.GetBytes(&value, sizeof value, name);
        });

        // What the stored names and folders are used for must stay inside reach: file names
        // inside the configuration folder, folders that are absolute on this system, and a
        // batch list no longer than its array.
        if (!IsSafeSettingsName(ConfigName.Get()))
            Raise("TEnviron.FileToEnv: bad value - ConfigName");
        if (!fs::path(DataFolder.DataFolderPath.Get()).is_absolute())
            Raise("TEnviron.FileToEnv: bad value - DataFolderPath");
        // Only the text and configuration folders must be absolute; the other entries of Dir are
        // not checked.
        for (TFileType t : {FileTypeText, FileTypeConfig})
            if (!fs::path(Dir[t].Get()).is_absolute())
                Raise("TEnviron.FileToEnv: bad value - Dir[" + std::to_string(t) + "]");
        if (BatchCmdList.count < 0 || BatchCmdList.count > MaxBatchCommands)
            Raise("TEnviron.FileToEnv: bad value - BatchCmdList.count");

        // A data root copied or moved elsewhere brings its Environ.env along: when it uses the
        // default data folder, the folders it names under the root it was written for are taken
        // under the root it is read from, so a copy never writes into the original. A data
        // folder chosen elsewhere (UseDefaultDataFolder 0) stays where it was chosen.
        const std::string here = FolderText(defaultDataRoot_);
        const std::string stored = FolderText(DataFolder.DataFolderPath.Get());
        // An empty default root, or a stored root equal to the current one, leaves the folders
        // alone.
        if (DataFolder.UseDefaultDataFolder != 0 && !defaultDataRoot_.empty() && stored != here) {
            // Suppose the stored root is /old/root/ and the file is read under /new/root/. The Dir
            // entry /old/root/Txt/ becomes /new/root/Txt/. Because both texts end in a separator,
            // /old/rootX/ is not taken as inside /old/root/, and entries outside the stored root
            // stay as they were.
            for (TStr<80>& dir : Dir)
                if (const std::string d = dir.Get(); d.starts_with(stored))
                    SetPathText(dir, here + d.substr(stored.size()));
            SetPathText(DataFolder.DataFolderPath, here);
            WriteLog("The data folder " + stored + " named by the environment file is taken as " +
                     here);
        }
        // The data root is the chosen data folder, cut to its field.
        DataRoot.Set(Cp1252ToUtf8(DataFolder.DataFolderPath.Raw().substr(0, 80)));
        // The list text is decoded from UTF-16 and split at any of the three line break styles.
        BatchFileList = SplitLines(Utf16ToUtf8(units));
        // The parameter lists are rebuilt from the selection arrays just read, and logging follows
        // the stored preference.
        SetMNEATab();
        SetExtParaList();
        SetLogEnabled(Preferences.logStatusCheck == 1);
        return true;
    });
}

bool TEnviron::EnvToFile(const fs::path& castFileLoaded) {
    return Guard({"Error in TEnviron.EnvToFile", "Saving environment to file"}, [&] {
        // Only the stem of the loaded cast file is kept, so /d/x/qvtst001.bin is stored as
        // qvtst001. An empty path stores empty text.
        LastFile.Set(castFileLoaded.empty() ? std::string() : castFileLoaded.stem().string());
        std::memset(&versionEnv, 0, sizeof versionEnv);
        // versionEnv is cleared and set to the current version before HeadFields writes it first.
        versionEnv.Set(EnvironVersion);
        // The list is converted before the write so that its unit count is known. That count, not
        // the byte count, is written, matching the 2 * n that FileToEnv checks.
        const std::u16string units = Utf8ToUtf16(ListText(BatchFileList));
        WriteFileAtomically(EnvironFileName(), [&](TStream& out) {
            TRecordWriter w(out, "TEnviron.EnvToFile: write error - ");
            const auto put = [&](const auto& value, std::string_view name) {
                w.PutBytes(&value, sizeof value, name);
            };
            HeadFields(*this, put);
            w.Put(static_cast<std::int32_t>(units.size()), "batch file list length");
            if (!units.empty())
                w.PutBytes(units.data(), units.size() * 2, "batch file list");
            TailFields(*this, put);
        });
    });
}

void TEnviron::SetExtParaList() {
    SetItemList(ExtParaList, ExtParaArray, ExtItemParaNb);
}

void TEnviron::SetMNEATab() {
    SetItemList(NMEAParaList, NMEAParaArray, NMEAItemParaNb);
}

bool TEnviron::GpsItemsOn() const {
    // True when every NMEA item that has a parameter number is selected, and also true when no
    // item has a number.
    for (int i = 0; i < ExtItemCount; ++i)
        if (NMEAItemParaNb[i] != 0 && NMEAParaArray[i] == 0)
            return false;
    return true;
}

void TEnviron::SetGpsItems(bool on) {
    // Items without a parameter number keep their selection, and the list is rebuilt afterwards.
    for (int i = 0; i < ExtItemCount; ++i)
        if (NMEAItemParaNb[i] != 0)
            NMEAParaArray[i] = on ? 1 : 0;
    SetMNEATab();
}

bool TEnviron::IsNMEACommOk() const {
    const std::int32_t n = NMEACommPort.PortNumber;
    // Port 0 means no port. The NMEA port must also differ from the probe and external ports; the
    // RDR port is not compared.
    return n != 0 && n != ProbeCommPort.PortNumber && n != ExtCommPort.PortNumber;
}

bool TEnviron::IsExtCommOk() const {
    const std::int32_t n = ExtCommPort.PortNumber;
    // The same test as IsNMEACommOk, seen from the external port's side.
    return n != 0 && n != ProbeCommPort.PortNumber && n != NMEACommPort.PortNumber;
}

bool TEnviron::IsPARActive() const {
    // Needs the first external item selected and a positive external port number.
    return ExtParaArray[0] != 0 && ExtCommPort.PortNumber > 0;
}

} // namespace marevo

namespace marevo {

std::optional<fs::path> ResolveDataRoot(std::string_view given, std::string& note,
                                        std::string& error) {
    // note and error are cleared first, so after a call each holds only what that call found. note
    // is set only when a relative root is made absolute.
    note.clear();
    error.clear();
    if (given.empty()) {
        error = "the data root is empty: give a folder with --data-root";
        return std::nullopt;
    }
    fs::path root(given);
    std::error_code ec;
    // A relative root is resolved against the current working folder, and note records what it
    // became.
    if (!root.is_absolute()) {
        const fs::path absolute = fs::absolute(root, ec);
        if (ec) {
            error = "the data root " + std::string(given) + " cannot be made absolute: " +
                    ec.message();
            return std::nullopt;
        }
        note = "the data root " + std::string(given) + " is taken as " +
               absolute.lexically_normal().string();
        root = absolute;
    }
    root = root.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty file name, so /a/b/ becomes /a/b.
    // The root path / alone is kept as it is.
    if (!root.has_filename() && root != root.root_path())
        root = root.parent_path();
    // It must be a folder, or be creatable: the nearest existing folder above it must accept
    // new entries.
    fs::path probe = root;
    // Walks up to the nearest existing entry, stopping at the top, where a path is its own parent.
    while (!fs::exists(probe, ec) && probe.has_parent_path() && probe != probe.parent_path())
        probe = probe.parent_path();
    if (!fs::is_directory(probe, ec)) {
        error = "the data root " + root.string() + " is not a folder (" + probe.string() +
                " is a file)";
        return std::nullopt;
    }
    // An existing root folder needs no further check. A root still to be created needs write and
    // search rights on the nearest existing folder above it.
    if (probe != root && ::access(probe.c_str(), W_OK | X_OK) != 0) {
        error = "the data root " + root.string() + " cannot be created: " + probe.string() +
                " is not writable";
        return std::nullopt;
    }
    return root;
}

} // namespace marevo
