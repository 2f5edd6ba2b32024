/*
 * Tests the environment record: its defaults and the folders they create, the binary file at fixed
 * offsets with a byte-identical rewrite, the batch file list, a copied data root, data root
 * resolution, and the refusal of damaged files. It also tests the text and device of serial port
 * settings and the port checks. Small helpers read and patch raw file bytes at given offsets,
 * where a string is stored as a length byte followed by its characters.
 */
#include "records/Environ.h"

#include "foundation/EventLog.h"
#include "foundation/Guard.h"
#include "support/AppEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace marevo {
namespace {

using test::ReadFileBytes;
using test::TAppEnv;
namespace fs = std::filesystem;

// Replaces the whole file with exactly these bytes. Binary mode keeps line breaks untranslated, so
// the damaged files below hold what the test built.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// memcpy copies the bytes, so odd offsets such as 1147 can be read. The caller must keep offset
// plus sizeof(T) within the string.
template <class T> T Peek(const std::string& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Overwrites sizeof(T) bytes in place and never grows the string, so the range must already exist.
template <class T> void Poke(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The byte at offset gives the length and the characters follow, so "1.25" occupies 5 bytes: a 4,
// then the text. The unsigned cast keeps lengths above 127 from turning negative.
std::string Text(const std::string& bytes, std::size_t offset) {
    return bytes.substr(offset + 1, static_cast<unsigned char>(bytes[offset]));
}

TEST(EnvironFile, DefaultsMakeTheFoldersAndTheLog) {
    TAppEnv env;
    const fs::path root = env.dir / "data";
    // Besides the fields, SetDefault makes the data root with its Txt and Cfg folders and opens
    // the log under Txt.
    ASSERT_TRUE(env.environ.SetDefault());
    for (const char* folder : {"", "Txt", "Cfg"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_FALSE(fs::exists(root / "Documents"));
    EXPECT_EQ(env.log.FileName().parent_path(), root / "Txt");
    EXPECT_TRUE(env.log.IsOpen());
    EXPECT_TRUE(LogEnabled());
    // The data root is stored as text with a trailing slash.
    EXPECT_EQ(env.environ.DataRoot.Get(), root.string() + "/");
    EXPECT_EQ(env.environ.ConfigFileName(), root / "Cfg" / "qvtst.cfg");
    EXPECT_EQ(env.environ.LastFile.Get(), root.string() + "/qvtst/qvtst001.bin");
    EXPECT_EQ(env.environ.ProbeCommPort.CommCfgStr.Get(), "NONE");
    EXPECT_EQ(env.environ.BatchCmdList.count, 2);
}

TEST(EnvironFile, DefaultWritesReadsBackAndRewritesIdentically) {
    TAppEnv env;
    ASSERT_TRUE(env.environ.SetDefault());
    // Cleared before writing so that the read below can be seen to switch logging off.
    env.environ.Preferences.logStatusCheck = 0;
    ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
    const fs::path file = env.environ.EnvironFileName();
    const std::string bytes = ReadFileBytes(file);
    // The default file has an empty batch file list, whose length at 3748 is 0.
    ASSERT_EQ(bytes.size(), 3824u);
    EXPECT_EQ(Text(bytes, 0), "1.25");
    EXPECT_EQ(Text(bytes, 41), "qvtst");
    // Strings in slots of fixed width are found at base plus index times width, here 122 + 7 * 81
    // = 689.
    EXPECT_EQ(Text(bytes, 122 + 7 * 81), (env.dir / "data/Cfg/").string());
    EXPECT_EQ(Text(bytes, 851 + 7 * 4), "CFG");
    EXPECT_EQ(Peek<std::int32_t>(bytes, 1147), 5); // header window left
    EXPECT_EQ(Peek<double>(bytes, 1279 + 5 * 8), 30.0);
    EXPECT_EQ(Peek<std::int32_t>(bytes, 1399 + 4), 10);
    // The print layout, at its own offsets inside the file.
    const std::size_t print = 1419;
    // Offsets of the print layout are relative to its start, so print + 252 is byte 1671 of the
    // file.
    EXPECT_EQ(Text(bytes, print + 252), "Page header");
    EXPECT_EQ(Text(bytes, print + 1020), "Page Footer");
    EXPECT_EQ(Peek<std::int32_t>(bytes, print + 1276), 4);
    EXPECT_EQ(Peek<std::int32_t>(bytes, print + 1580 + 4), 1002);
    EXPECT_EQ(Text(bytes, print + 1896), "DejaVu Sans");
    EXPECT_EQ(Peek<float>(bytes, print + 1996), 0.5f);
    EXPECT_EQ(Peek<float>(bytes, print + 28 + 0 * 32 + 28), 0.94f);
    EXPECT_EQ(Peek<std::int32_t>(bytes, print + 28 + 6 * 32 + 12), 1);
    EXPECT_EQ(Peek<std::int32_t>(bytes, 3423), 0); // logStatusCheck
    EXPECT_EQ(bytes[3692], 16);
    EXPECT_EQ(Peek<std::int32_t>(bytes, 3692 + 52), 2);
    EXPECT_EQ(Peek<std::int32_t>(bytes, 3748), 0);
    EXPECT_EQ(Text(bytes, 3812), "$GP");

    // A second record on the same data root first takes its own defaults. Its logStatusCheck is
    // then set to 1, so the 0 seen after reading can only have come from the file.
    TEnviron back(env.dir / "data");
    ASSERT_TRUE(back.SetDefault());
    back.Preferences.logStatusCheck = 1;
    ASSERT_TRUE(back.FileToEnv());
    EXPECT_FALSE(LogEnabled());
    EXPECT_EQ(back.Preferences.logStatusCheck, 0);
    // The file is removed so that the rewrite starts from nothing. Equal bytes then show that the
    // reader kept every field it read.
    fs::remove(file);
    ASSERT_TRUE(back.EnvToFile(CastParamCol().Loaded.FileLoaded));
    EXPECT_EQ(ReadFileBytes(file), bytes);
}

TEST(EnvironFile, BatchFileListIsStoredAsUtf16Lines) {
    TAppEnv env;
    ASSERT_TRUE(env.environ.SetDefault());
    env.environ.BatchFileList = {"qvtst001"};
    ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
    const std::string bytes = ReadFileBytes(env.environ.EnvironFileName());
    ASSERT_EQ(bytes.size(), 3844u);
    // The length counts UTF-16 units including the line break. Eight characters plus CR and LF
    // give 10, and the file grows by 20 bytes, from 3824 to 3844.
    EXPECT_EQ(Peek<std::int32_t>(bytes, 3748), 10);
    // Each unit is stored low byte first, so "qv" becomes q, 0, v, 0.
    EXPECT_EQ(bytes.substr(3752, 4), std::string("q\0v\0", 4));
    // After 8 units, 16 bytes, comes the CR LF pair.
    EXPECT_EQ(bytes.substr(3752 + 16, 4), std::string("\r\0\n\0", 4));

    // A name with a two-byte UTF-8 character and a second line must survive the conversion to
    // UTF-16 and back.
    env.environ.BatchFileList = {"Kr\xC3\xA4"
                                 "ft001",
                                 "C002"};
    ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
    TEnviron back(env.dir / "data");
    ASSERT_TRUE(back.SetDefault());
    ASSERT_TRUE(back.FileToEnv());
    EXPECT_EQ(back.BatchFileList, env.environ.BatchFileList);
}

TEST(EnvironFile, LongDataFolderIsKeptWholeButTheDataRootIsCut) {
    TAppEnv env;
    ASSERT_TRUE(env.environ.SetDefault());
    // The path is 1 + 99 + 1 = 101 characters long.
    const std::string longPath = "/" + std::string(99, 'd') + "/";
    env.environ.DataFolder.UseDefaultDataFolder = 0; // chosen elsewhere
    env.environ.DataFolder.DataFolderPath.Set(longPath);
    ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
    TEnviron back(env.dir / "data");
    ASSERT_TRUE(back.SetDefault());
    ASSERT_TRUE(back.FileToEnv());
    EXPECT_EQ(back.DataFolder.DataFolderPath.Get(), longPath);
    // DataFolderPath keeps all 101 characters, while DataRoot keeps only the first 80.
    EXPECT_EQ(back.DataRoot.Get(), longPath.substr(0, 80));
}

TEST(EnvironFile, ACopiedDataRootUsesItsOwnFoldersNotTheOriginals) {
    TAppEnv env;
    const fs::path original = env.dir / "data";
    ASSERT_TRUE(env.environ.SetDefault());
    ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
    const fs::path copy = env.dir / "copy";
    fs::copy(original, copy, fs::copy_options::recursive);
    const std::string stored = ReadFileBytes(copy / "Cfg" / "Environ.env");

    // The record is built on the copy, but the file it reads was written with paths inside the
    // original.
    TEnviron moved(copy);
    ASSERT_TRUE(moved.SetDefault());
    ASSERT_TRUE(moved.FileToEnv());
    // Every folder must lie inside the copy: its path relative to the copy is not empty and does
    // not begin with "..".
    for (const fs::path& folder : {moved.DataRootPath(), moved.TextFolder(),
                                   moved.ConfigFolder(),
                                   fs::path(moved.DataFolder.DataFolderPath.Get())})
        EXPECT_TRUE(!folder.lexically_relative(copy).empty() &&
                    folder.lexically_relative(copy).begin()->string() != "..")
            << folder;
    EXPECT_EQ(moved.EnvironFileName(), copy / "Cfg" / "Environ.env");
    ASSERT_TRUE(moved.EnvToFile(CastParamCol().Loaded.FileLoaded));
    // The original's file is as it was; the copy's names the copy.
    EXPECT_EQ(ReadFileBytes(original / "Cfg" / "Environ.env"), stored);
    // The copy's file now names the copy, so it differs from the original's bytes.
    EXPECT_NE(ReadFileBytes(copy / "Cfg" / "Environ.env"), stored);
}

TEST(DataRoot, EmptyRelativeAndFileRootsAreResolvedOrRefused) {
    TAppEnv env;
    std::ofstream(env.dir / "plain") << "x";
    // Relative roots are taken against the working folder: an empty one of the test's own, so
    // that what lies beside the test program changes nothing.
    fs::create_directories(env.dir / "work");
    // TBack's destructor puts the working folder back, even when an assertion leaves the test
    // early.
    const fs::path before = fs::current_path();
    fs::current_path(env.dir / "work");
    struct TBack {
        fs::path to;
        ~TBack() { fs::current_path(to); }
    } back{before};
    // The working folder is read back after the change, so the expected paths use the exact form
    // the system reports.
    const fs::path cwd = fs::current_path();
    struct TCase {
        std::string given;
        std::string root;  // "" = refused
        bool noted;        // told it was made absolute
        const char* error; // part of the refusal
    } cases[] = {
        {"", "", false, "the data root is empty"},
        {"rel/data", (cwd / "rel/data").string(), true, ""},
        {"./x/../data/", (cwd / "data").string(), true, ""},
        {(env.dir / "new" / "data").string(), (env.dir / "new" / "data").string(), false, ""},
        {(env.dir / "plain").string(), "", false, "is not a folder"},
        {(env.dir / "plain" / "data").string(), "", false, "is not a folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.given);
        std::string note, error;
        // Relative roots come back absolute and normalized with no trailing slash: "./x/../data/"
        // becomes cwd/data, and a note says it was made absolute.
        const auto root = ResolveDataRoot(c.given, note, error);
        ASSERT_EQ(root.has_value(), !c.root.empty()) << error;
        if (root) {
            EXPECT_EQ(*root, fs::path(c.root));
            EXPECT_EQ(note.empty(), !c.noted);
            // Only resolving is checked here, and it must not create the folder.
            EXPECT_FALSE(fs::exists(*root)); // resolving creates nothing
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// One named damage to a freshly written file, and the reason its reading must log. A null reason
// means the read fails with no log line and no event at all.
struct TDamage {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* reason; // nullptr: refused without a message
};

// Each case writes a default file, damages it and rereads it. The read must fail and leave the
// damaged bytes on disk exactly as written.
TEST(EnvironFile, DamagedFilesAreRefusedAndLeftAsTheyAre) {
    const TDamage cases[] = {
        {"another version", [](std::string& b) { b[4] = '4'; }, nullptr},
        {"empty", [](std::string& b) { b.clear(); }, nullptr},
        {"garbage", [](std::string& b) { b.assign(b.size(), '\x7F'); }, nullptr},
        {"cut short", [](std::string& b) { b.resize(3000); }, "read error - PrintLayout"},
        {"cut in the tail", [](std::string& b) { b.resize(3820); },
         "bad value - batch file list length"},
        {"bytes appended", [](std::string& b) { b += "xx"; }, "bad value - batch file list length"},
        {"negative list length", [](std::string& b) { Poke<std::int32_t>(b, 3748, -1); },
         "bad value - batch file list length"},
        {"huge list length", [](std::string& b) { Poke<std::int32_t>(b, 3748, 0x7FFFFFFF); },
         "bad value - batch file list length"},
        {"configuration name leaving the folder",
         [](std::string& b) { std::memcpy(b.data() + 41, "\x05../xy", 6); },
         "bad value - ConfigName"},
        {"data folder of another system",
         [](std::string& b) {
             // The first byte is the string's length, as Text reads it. It gives 14, so the 14
             // characters after it replace the stored folder, 15 bytes in all.
             std::memcpy(b.data() + 3436,
                         "\x0E"
                         "c:\\MarevoData\\",
                         15);
         },
         "bad value - DataFolderPath"},
        {"batch list of 60 commands", [](std::string& b) { Poke<std::int32_t>(b, 3692 + 52, 60); },
         "bad value - BatchCmdList.count"},
    };
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.name);
        TAppEnv env;
        ASSERT_TRUE(env.environ.SetDefault());
        ASSERT_TRUE(env.environ.EnvToFile(CastParamCol().Loaded.FileLoaded));
        const fs::path file = env.environ.EnvironFileName();
        std::string bytes = ReadFileBytes(file);
        c.damage(bytes);
        WriteBytes(file, bytes);

        // Checked after the failed read: the file still holds the damaged bytes.
        EXPECT_FALSE(env.environ.FileToEnv());
        EXPECT_EQ(ReadFileBytes(file), bytes);
        if (!c.reason) {
            EXPECT_TRUE(env.op.Events().empty());
            continue;
        }
        EXPECT_TRUE(
            env.Logged(std::string("Error in TEnviron.FileToEnvTEnviron.FileToEnv: ") + c.reason))
            << ::testing::PrintToString(env.LogMessages());
        ASSERT_FALSE(env.op.Events().empty());
        // The last event is the error message shown to the user.
        EXPECT_EQ(env.op.Events().back(), "Message Error [Error]: Reading environment from file");
    }
}

TEST(EnvironFile, FolderThatCannotBeMadeStopsTheDefaults) {
    TAppEnv env;
    WriteBytes(env.dir / "plain", "a file, not a folder");
    TEnviron blocked(env.dir / "plain" / "data");
    // A regular file stands where a folder is needed, so the folder cannot be made. SetDefault
    // fails with exactly one error naming the folder, with a trailing slash.
    EXPECT_FALSE(blocked.SetDefault());
    EXPECT_EQ(env.op.Events(),
              (std::vector<std::string>{"Message Error [Error]: Cannot create " +
                                        (env.dir / "plain/data/").string() + " folder."}));
}

TEST(CommPort, SettingTextFromTheIndices) {
    const struct {
        TCommPort port;
        const char* text;
    } cases[] = {
        {{{}, 3, 5, 0, 0, 0, 0}, "COM3:9600,n,8,1,n"},
        {{{}, 12, 12, 4, 4, 1, 1}, "COM12:921600,s,4,2,e"},
        {{{}, 1, 0, 1, 2, 0, 2}, "COM1:300,e,7,1,n"}, // Xon/Xoff: no hardware handshake
        {{{}, 123, 12, 0, 0, 0, 1}, "COM123:921600,n,8,1,"},
    };
    // The port text is built from the index fields: in the first case port 3 with baud index 5
    // gives "COM3:9600". Baud index 0 gives 300 and 12 gives 921600.
    for (const auto& c : cases)
        EXPECT_EQ(CommCfgText(c.port), c.text);
    // A baud index of 13, a 2 in the fifth field or a -1 in the third must not yield any setting
    // text.
    for (const TCommPort& bad : {TCommPort{{}, 1, 13, 0, 0, 0, 0}, TCommPort{{}, 1, 0, 0, 0, 2, 0},
                                 TCommPort{{}, 1, 0, -1, 0, 0, 0}})
        EXPECT_FALSE(GuardOr({"test"}, false, [&] { return !CommCfgText(bad).empty(); }));
}

TEST(CommPort, DeviceFromThePortsMap) {
    // The map mixes a comment, CRLF and LF endings, spaces around names and values, a lowercase
    // name, an entry with no device and a second COM1. The cases show that the first COM1 entry
    // wins.
    const std::string map = "# probe on the USB adapter\r\n"
                            "COM1=/dev/ttyUSB0\r\n"
                            "  com3 = /dev/pts/4  \n"
                            "COM7=\n"
                            "COM12=/dev/serial/by-id/usb-FTDI-if00-port0\n"
                            "COM1=/dev/ttyUSB9\n";
    const struct {
        const char* port;
        const char* device;
    } cases[] = {
        {"COM1:9600,n,8,1,n", "/dev/ttyUSB0"},
        {"COM3", "/dev/pts/4"},
        {"COM12:921600,s,4,2,e", "/dev/serial/by-id/usb-FTDI-if00-port0"},
        {"COM2:9600,n,8,1,n", "/dev/ttyS1"},
        {"COM7", "/dev/ttyS6"}, // an entry without a device counts as none
        {"COM0:9600,n,8,1,n", ""},
        {"NONE", ""},
        {"", ""},
        {"COMX:9600", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePortDevice(c.port, map), c.device) << c.port;
    EXPECT_EQ(ResolvePortDevice("COM4", ""), "/dev/ttyS3");
}

TEST(Environ, PortChecksAndItemLists) {
    TAppEnv env;
    TEnviron& e = env.environ;
    const struct {
        int probe, gps, ext;
        bool gpsOk, extOk;
    } cases[] = {
        {1, 2, 3, true, true},   {1, 0, 3, false, true}, {1, 1, 3, false, true},
        {1, 2, 2, false, false}, {1, 2, 1, true, false}, {0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        e.ProbeCommPort.PortNumber = c.probe;
        e.NMEACommPort.PortNumber = c.gps;
        e.ExtCommPort.PortNumber = c.ext;
        // The cases accept a port only when it is nonzero and differs from the other two. GPS 2
        // with external 2 fails both, and external 1 with probe 1 fails the external port alone.
        EXPECT_EQ(e.IsNMEACommOk(), c.gpsOk) << c.probe << c.gps << c.ext;
        EXPECT_EQ(e.IsExtCommOk(), c.extOk) << c.probe << c.gps << c.ext;
    }
    e.ExtCommPort.PortNumber = 3;
    EXPECT_FALSE(e.IsPARActive());
    e.ExtParaArray[0] = 1;
    // Switching on the first external item makes PAR active once the external port is valid.
    EXPECT_TRUE(e.IsPARActive());

    e.ExtParaArray[2] = 1; // EXT2 stands for no parameter
    e.SetExtParaList();
    EXPECT_EQ(e.ExtParaList.count, 2);
    EXPECT_EQ(e.ExtParaList.List[0], 807);
    // Array position 0 lists 807 and position 2 lists 0, both in array order.
    EXPECT_EQ(e.ExtParaList.List[1], 0);
    e.NMEAParaArray[2] = 1;
    e.NMEAParaArray[0] = 1;
    e.SetMNEATab();
    EXPECT_EQ(e.NMEAParaList.count, 2);
    EXPECT_EQ(e.NMEAParaList.List[0], 800);
    // Positions 0 and 2 give 800 and 808 in array order; position 1 stays off.
    EXPECT_EQ(e.NMEAParaList.List[1], 808);
}

} // namespace
} // namespace marevo
