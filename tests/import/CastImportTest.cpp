// Import and rebuild of logger recordings made with the simulated probe, in fake time.

#include "storage/CastImport.h"

#include "SimDevice.h"
#include "SimProbe.h"
#include "SimProfile.h"
#include "SimRecording.h"
#include "foundation/DateTime.h"
#include "foundation/SafeFiles.h"
#include "foundation/Stream.h"
#include "probelink/FileComm.h"
#include "probelink/QvlUtil.h"
#include "probelink/RawStream.h"
#include "app/AppContext.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "records/GenConfig.h"
#include "storage/CruiseFile.h"
#include "support/AppEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace marevo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// Writes the bytes in binary mode and truncates, so a transcript keeps its CR LF line ends exactly
// as given, and a shorter text leaves none of the previous content behind.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// text with its first occurrence of from replaced by to; the test fails when there is none.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
    // Only the first match is replaced. Later copies of the same text stay as they are.
    const auto at = text.find(from);
    // The failure is non-fatal. The test goes on with the text unchanged, and the message shows
    // the whole text that was searched.
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" in\n" << text;
    // Example: Edited("a b a", "a", "c") gives "c b a". The prefix up to the match, then the new
    // text, then everything after the matched length.
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// The line of a transcript that starts with tag, without its CR LF.
std::string TranscriptLine(const fs::path& xfr, const std::string& tag) {
    // Binary mode leaves the CR of each CR LF in the line that getline returns. The return strips
    // it, so a caller can append "\r\n" to get back the exact bytes of the line, as the swap cases
    // below do.
    std::ifstream in(xfr, std::ios::binary);
    // The first line that starts with tag wins. Tags such as "[CA], CA 1 " end in a space so that
    // they cannot match the lines of codes like 10 or 101.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(tag))
            return line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0));
    // Reports a missing tag without stopping the test. The empty string returned then stands for
    // the line.
    ADD_FAILURE() << "no " << tag << " line in " << xfr;
    return {};
}

// TripletOfRaw names the transcript and ext companions by replacing ".raw" in the file name only,
// never in a folder name. It refuses an upper-case ".RAW" and a name without ".raw".
// TripletOfTranscript must map the transcript back to the same raw path.
TEST(CastImportNames, CompanionsAreNamedFromTheFileNameAndTheCopyFromTheDate) {
    // One raw path with the companion paths expected for it. An empty xfr means TripletOfRaw must
    // give nothing.
    struct TCase {
        const char* raw;
        const char* xfr; // "" = none
        const char* ext;
    } cases[] = {
        {"/d/uMvo/LOG01.raw", "/d/uMvo/LOG01.xfr", "/d/uMvo/LOG01.ext"},
        {"/d/uMvo/a.raw.raw", "/d/uMvo/a.xfr.xfr", "/d/uMvo/a.ext.ext"},  // every occurrence
        {"/d/cast.raw/LOG01.raw", "/d/cast.raw/LOG01.xfr", "/d/cast.raw/LOG01.ext"},
        {"/d/uMvo/LOG01.RAW", "", ""},
        {"/d/cast.raw/LOG01", "", ""},
    };
    // Each case is traced by its raw path, so a failure names the path that was mishandled.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto t = TripletOfRaw(c.raw);
        // *c.xfr != 0 is true when an expected transcript name is given. The triplet must exist
        // exactly then.
        ASSERT_EQ(t.has_value(), *c.xfr != 0);
        if (t) {
            EXPECT_EQ(t->xfr, fs::path(c.xfr));
            EXPECT_EQ(t->ext, fs::path(c.ext));
            // A round trip: the raw path rebuilt from the transcript name must equal the path we
            // started from.
            EXPECT_EQ(TripletOfTranscript(t->xfr)->raw, fs::path(c.raw));
        }
    }
    // The copy name is the full cruise file name, then the date as day-month-year and the time as
    // hour-minute-second, joined by dashes, then ".bak".
    EXPECT_EQ(RebuildCopyName("/d/C/C.cru", EncodeDateTime(2026, 12, 9, 4, 35, 46)),
              fs::path("/d/C/C.cru09-12-2026 04-35-46.bak"));
}

// A cruise "CR" under the test's data root, current in the configuration, and a logger folder.
struct TImportTest : ::testing::Test {
    // The order of steps matters. The probe parameters, the data root and the cruise name in the
    // configuration are set before NewCruise. The callback fills the cruise's second and third
    // info strings and returns true, so the cruise is created under Root() as "CR".
    TImportTest() {
        env.probe.DefaultParamCol();
        // The data root is stored as folder text with a trailing slash.
        env.environ.DataRoot.Set(Root().string() + "/");
        fs::create_directories(Logger());
        env.config.GenCfg.CruiseName.Set("CR");
        // A non-fatal check, since this runs in the fixture's constructor. A failed NewCruise is
        // reported, and the test body still runs.
        EXPECT_TRUE(file.NewCruise(Root(), [](TCastInfo& c) {
            c.InfoStr[1].Set("CR");
            c.InfoStr[2].Set("CR");
            return true;
        }));
    }

    // Every path below is built from env.dir, so each fixture instance works in its own tree.
    fs::path Root() const { return env.dir / "data"; }
    fs::path Logger() const { return env.dir / "uMvo"; }
    // The cruise file lives at data/CR/CR.cru. Its raw copies and binary casts sit in sibling
    // folders of the same cruise folder.
    fs::path CruisePath() const { return Root() / "CR" / "CR.cru"; }
    fs::path RawDir() const { return Root() / "CR" / "raw"; }
    // Binary cast file of cast n. As the literal names CR001 and CR002 in the tests show, the
    // number is written with three digits.
    fs::path BinFile(int cast) const {
        return Root() / "CR" / "bin" / ("CR" + CastNumberText(cast) + ".bin");
    }

    // A recording of the simulated probe: a short synthetic cast to 30 dbar.
    fs::path Record(const std::string& base, int format = 6, double seconds = 70) {
        // Options of the simulated recording: data format, length in seconds and a cast down to 30
        // dbar. RecordSimulatedCast writes the raw file together with its .xfr and .ext companions
        // in the logger folder.
        sim::TSimRecording options;
        options.format = format;
        options.seconds = seconds;
        options.bottomPressure = 30;
        sim::TSimRecordingResult result;
        const fs::path raw = Logger() / (base + ".raw");
        // On failure the recorder's error text is printed. The path is still returned, so the
        // caller's own checks fail on it.
        EXPECT_TRUE(sim::RecordSimulatedCast(raw, options, result)) << result.error;
        return raw;
    }

    // True when any event holds "[Warning]: " followed by text anywhere in it. Callers can
    // therefore pass just the leading part of a warning.
    bool Warned(const std::string& text) const {
        const auto events = env.op.Events();
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) {
            return e.find("[Warning]: " + text) != std::string::npos;
        });
    }
    // All events joined one per line. It is used only as a failure message.
    std::string Events() const {
        std::string all;
        for (const std::string& e : env.op.Events())
            all += e + "\n";
        return all;
    }

    // The stored header of cast n, as bytes; the bytes after the length of each text, which
    // hold whatever the text it replaced left there, are cleared.
    std::string StoredHeader(int n) {
        // A fresh reader, so this does not disturb the cast held by the fixture's file object.
        TCruisefile reader;
        EXPECT_TRUE(reader.ReadCast(CruisePath(), n));
        // A copy of the header, so the cleaning below does not touch the reader's own data.
        TCastInfo header = reader.CastInfoc.Cast;
        // Reads the text, resets the field to a default value and sets the text again. Bytes past
        // the text's length are then those of a fresh field, and two headers compare equal when
        // their visible texts match.
        const auto clean = [](auto& text) {
            const std::string value = text.Get();
            text = {};
            text.Set(value);
        };
        for (auto& text : header.InfoStr)
            clean(text);
        clean(header.comment);
        // The header is serialised into memory, so the comparison covers every stored field and
        // not just the ones a test reads.
        TMemoryStream bytes;
        header.WriteCastInfo(bytes);
        // A buffer as long as what WriteCastInfo produced.
        std::string s(static_cast<std::size_t>(bytes.Size()), '\0');
        // Writing left the position at the end. Without this seek the read would return nothing.
        bytes.Seek(0);
        bytes.Read(s.data(), s.size());
        return s;
    }

    // Declaration order is construction order. env must exist before file, which takes env.cast,
    // and file before import, which takes file.
    test::TAppEnv env;
    TCruisefile file{env.cast};
    TCastImport import{file};
};

// The frames of a recording replayed straight through the pipeline, into a collection that the
// identification of the same simulated probe builds (no transcript is read back).
void DirectReplay(TParamCollection& col, const fs::path& raw, int format) {
    // The simulated probe offers only the recording's format, so identification cannot pick
    // another one.
    sim::TSimProbeSettings settings;
    settings.format = format;
    settings.formats = {format};
    // The same synthetic profile as the recorder, so the probe identifies with the parameters the
    // recording was made with.
    auto probe = std::make_shared<sim::TSimProbe>(settings, sim::MakeSyntheticProfile());
    // The simulated device is wrapped as a port, so the probe is identified through the same calls
    // a real connection would use.
    TFileCOMM port(std::make_unique<sim::TSimProbeDevice>(probe));
    // Sets the DF7Enabling flag of the global environment before identification. It stays set for
    // the rest of the process.
    Environ().DF7Enabling = 1;
    TQvlUtil qvl(&col);
    // Identification fills col from the probe's answers. A failed ASSERT here returns from this
    // helper only, and the caller goes on with whatever col holds.
    ASSERT_TRUE(qvl.GetProbeInfoA(-1, &port));
    // With the probe marked off line, the steps below build the collection for replaying a file
    // instead of live acquisition.
    col.Acqui.ProbeOnLine = false;
    ASSERT_TRUE(col.AddNMEAAndExternalParameter());
    // The pipeline steps run in the order the buffers need: extra parameters, acquisition
    // parameters, probe info, then the round and linear buffers. Replaying the raw file comes
    // last.
    ASSERT_TRUE(col.AddAcquiPara());
    ASSERT_TRUE(col.BuildProbeInfo());
    ASSERT_TRUE(col.InitRoundBuffer());
    ASSERT_TRUE(col.InitLinearBuffer());
    ASSERT_TRUE(ReplayRawFile(col, raw));
}

// Parameter number -> its binned series (value, flag).
using TTable = std::map<int, std::vector<std::pair<float, int>>>;
// Keyed by parameter number, so the order of parameters inside each collection does not affect the
// comparison. The map compares equal only when the key sets and every row match.
TTable Binned(const TParamCollection& col) {
    TTable t;
    for (const auto& p : col)
        if (p->SortedBuffer && TParamRaw::IsStoredType(p->ParaType())) {
            auto& rows = t[p->GetParaNb()];
            // LastIndice is the last filled row, so the loop is inclusive. With LastIndice 0 there
            // is one row, and with -1 none.
            for (int r = 0; r <= p->SortedBuffer->LastIndice; ++r)
                rows.emplace_back(p->SortedBuffer->Data()[r].value, p->SortedBuffer->Data()[r].flag);
        }
    return t;
}

// For each format, imports a recording and checks three things: the raw copy is byte for byte the
// recording, the logger holds none of its three files, and the binned table read back from the
// cruise equals a direct replay of the same frames.
TEST_F(TImportTest, ImportedRecordingBinsAsTheDirectReplayOfItsFrames) {
    for (int format : {5, 6, 7}) {
        SCOPED_TRACE(format);
        const std::string base = "LOG" + std::to_string(format);
        const fs::path raw = Record(base, format);
        const std::string rawBytes = ReadFileBytes(raw);
        ASSERT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
        // at(0) throws when nothing was appended, which makes the test fail instead of reading a
        // wrong cast.
        const int cast = import.Appended().at(0);
        const fs::path copy = RawDir() / ("CR" + CastNumberText(cast) + ".raw");
        // Compared with == inside EXPECT_TRUE, so a mismatch does not print the whole recording.
        EXPECT_TRUE(ReadFileBytes(copy) == rawBytes);
        for (const char* ext : {".raw", ".xfr", ".ext"})
            EXPECT_FALSE(fs::exists(Logger() / (base + ext))) << ext;

        // The stored cast, read back as the program opens a binary cast.
        TCruisefile reader(env.cast);
        // The cast is opened, read by number and closed, as the program loads a stored cast. The
        // cast header and probe land in env.cast, shared with the fixture's file.
        ASSERT_TRUE(reader.OpenCruiseFile(CruisePath()));
        ASSERT_TRUE(reader.ReadCastNb(cast));
        reader.CloseCruiseFile();
        // The stored probe info keeps the recording's data format.
        EXPECT_EQ(env.cast.ProbeInfo.Protocol, format);
        // BinRead needs both buffers prepared first.
        ASSERT_TRUE(env.cast.InitRoundBuffer());
        ASSERT_TRUE(env.cast.InitLinearBuffer());
        ASSERT_TRUE(env.cast.BinRead(BinFile(cast)));
        const TTable imported = Binned(env.cast);

        TParamCollection direct;
        DirectReplay(direct, copy, format);
        const TTable replayed = Binned(direct);
        // Parameter 101 must be present in the replayed table, so the comparison is not vacuous.
        ASSERT_GT(replayed.count(101), 0u);
        EXPECT_GT(replayed.at(101).size(), 20u); // a table worth comparing
        // Value and flag for every row of every stored parameter must match.
        EXPECT_EQ(imported, replayed);
    }
}

// Each case damages a fresh recording in one way. Its import must fail with the named warning,
// leave the cruise file byte for byte, keep the recording, and make no cast-2 files.
TEST_F(TImportTest, BadRecordingsAreRefusedAndLeaveTheCruiseFileAsItWas) {
    struct TCase {
        const char* what;
        // Makes the recording's files under the base name; returns the raw file to import and
        // the warning expected (a part of it).
        std::function<std::pair<fs::path, std::string>(const std::string& base)> make;
    };
    // Transcript path of a raw file. It assumes the name holds ".raw", which every case but the
    // last keeps while building its files.
    const auto xfrOf = [](const fs::path& raw) { return TripletOfRaw(raw)->xfr; };
    const TCase cases[] = {
        {"missing transcript",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // Without its transcript a recording cannot be imported. The warning names the raw
             // file and the missing transcript.
             fs::remove(xfrOf(raw));
             return std::pair{raw, "Can not import " + raw.string() + "!. Missing file: " +
                                       xfrOf(raw).string() + "!"};
         }},
        {"invalid serial number answer: reading stops at that line",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             std::string text = ReadFileBytes(xfrOf(raw));
             // Both the SN and the VN answers are damaged. Only the SN error is expected, so the
             // import is refused at the first bad line.
             text = Edited(text, TranscriptLine(xfrOf(raw), "[SN], "), "[SN], SN 0712345");
             text = Edited(text, TranscriptLine(xfrOf(raw), "[VN], "), "[VN], ER 001");
             WriteText(xfrOf(raw), text);
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. Invalid SN command result!"};
         }},
        {"calibration answer missing a coefficient",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // The calibration line of parameter 1. Cutting at the last space drops its final
             // coefficient.
             const std::string line = TranscriptLine(xfrOf(raw), "[CA], CA 1 ");
             WriteText(xfrOf(raw), Edited(ReadFileBytes(xfrOf(raw)), line,
                                          line.substr(0, line.rfind(' '))));
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. Invalid CA command result for parameter: 1!"};
         }},
        {"start date that is no date",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // February has no 31st, so this date is refused although every field is a number.
             WriteText(xfrOf(raw), Edited(ReadFileBytes(xfrOf(raw)),
                                          TranscriptLine(xfrOf(raw), "[SDT], "),
                                          "[SDT], 31, 2, 2015, 23, 59, 58"));
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. Invalid start date: [SDT], 31, 2, 2015, 23, 59, 58!"};
         }},
        {"calibration lines out of the parameter list's order (the head's line moved down)",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             std::string text = ReadFileBytes(xfrOf(raw));
             // The head's line (code 310) and the pressure line follow each other in the
             // transcript. Edited swaps them only when they are adjacent.
             const std::string head = TranscriptLine(xfrOf(raw), "[CA], CA 310") + "\r\n";
             const std::string pressure = TranscriptLine(xfrOf(raw), "[CA], CA 0 ") + "\r\n";
             text = Edited(text, head + pressure, pressure + head);
             WriteText(xfrOf(raw), text);
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. The calibration lines do not follow the parameter "
                                       "list (SS line)!"};
         }},
        {"two sensors' calibration lines swapped",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             std::string text = ReadFileBytes(xfrOf(raw));
             // The lines of parameters 0 and 1 are adjacent. Swapping them keeps the same set of
             // lines but breaks the order the SS line gives.
             const std::string a = TranscriptLine(xfrOf(raw), "[CA], CA 0 ") + "\r\n";
             const std::string b = TranscriptLine(xfrOf(raw), "[CA], CA 1 ") + "\r\n";
             text = Edited(text, a + b, b + a);
             WriteText(xfrOf(raw), text);
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. The calibration lines do not follow the parameter "
                                       "list (SS line)!"};
         }},
        {"transcript cut inside a calibration line",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             const std::string text = ReadFileBytes(xfrOf(raw));
             const std::string line = TranscriptLine(xfrOf(raw), "[CA], CA 1 ");
             // Drops the last two characters of the line, and the file ends there with no line
             // end.
             const std::string cut = line.substr(0, line.size() - 2);
             WriteText(xfrOf(raw), text.substr(0, text.find(line)) + cut);
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. The transcript ends inside a line: " + cut + "!"};
         }},
        {"empty transcript",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // A transcript of zero bytes has no DF or CA lines at all.
             fs::resize_file(xfrOf(raw), 0);
             return std::pair{raw, "Can not import " + xfrOf(raw).string() +
                                       "!. The transcript describes no probe (DF and CA lines)!"};
         }},
        {"raw file of another data format",
         [&](const std::string& base) {
             // A DF5 recording is copied over a DF6 one, whose transcript stays DF6, so the frames
             // disagree with the transcript's format.
             const fs::path raw = Record(base, 6);
             const fs::path other = Record(base + "other", 5);
             fs::copy_file(other, raw, fs::copy_options::overwrite_existing);
             return std::pair{raw, "Can not import " + raw.string() +
                                       "!. The raw file holds no DF6 frames"};
         }},
        {"empty raw file",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // The transcript is intact, and only the raw file is emptied.
             fs::resize_file(raw, 0);
             return std::pair{raw, "Can not import " + raw.string() + "!. The raw file is empty!"};
         }},
        {"name without \".raw\"",
         [&](const std::string& base) {
             const fs::path raw = Record(base);
             // Renamed to ".RAW". The refusal comes from the name alone, before any companion is
             // looked for.
             const fs::path upper = Logger() / (base + ".RAW");
             fs::rename(raw, upper);
             return std::pair{upper, "Can not import " + upper.string() + "!. The name holds no"};
         }},
    };
    // One good import first. The cruise then holds cast 1, the saved bytes include it, and a
    // refused case must not create cast 2.
    ASSERT_TRUE(import.ImportMicroMarevoFiles({Record("GOOD")})) << Events();
    const std::string before = ReadFileBytes(CruisePath());
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A distinct base name per case, since refused recordings are not deleted and would
        // otherwise collide.
        const std::string base = "BAD" + std::to_string(++k);
        const auto [raw, warning] = c.make(base);
        // Cleared so that Warned only sees this import's events.
        env.op.Clear();
        EXPECT_FALSE(import.ImportMicroMarevoFiles({raw}));
        EXPECT_TRUE(import.Appended().empty());
        EXPECT_TRUE(Warned(warning)) << Events();
        EXPECT_EQ(ReadFileBytes(CruisePath()), before);
        // The files of a refused recording are all kept.
        EXPECT_TRUE(fs::exists(raw)); // nothing of a refused recording is deleted
        EXPECT_FALSE(fs::exists(RawDir() / "CR002.raw"));
        EXPECT_FALSE(fs::exists(BinFile(2)));
    }
}

TEST_F(TImportTest, TakenCastFileNamesAreRefusedNeitherOverwrittenNorFollowed) {
    // A file outside the cruise folder. The links below point at it to show whether anything
    // writes through a link.
    const fs::path victim = env.dir / "victim";
    struct TCase {
        const char* what;
        // The file the new cast 1 would be stored under.
        fs::path name; // of the new cast 1
        // Puts something at that name before the import.
        std::function<void(const fs::path&)> occupy;
    } cases[] = {
        {"folder at the raw copy", RawDir() / "CR001.raw",
         [](const fs::path& n) { fs::create_directories(n); }},
        {"link at the raw copy", RawDir() / "CR001.raw",
         [&](const fs::path& n) { fs::create_symlink(victim, n); }},
        {"link at the transcript copy", RawDir() / "CR001.xfr",
         [&](const fs::path& n) { fs::create_symlink(victim, n); }},
        {"link at the binary file", BinFile(1), [&](const fs::path& n) { fs::create_symlink(victim, n); }},
        {"file at the ext copy", RawDir() / "CR001.ext",
         [](const fs::path& n) { WriteText(n, "someone's"); }},
    };
    // A short recording is enough, since each case is refused before any data is written.
    const fs::path raw = Record("TAKEN", 6, 20);
    const std::string before = ReadFileBytes(CruisePath());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset every round, so a write through a link in any case would show up.
        WriteText(victim, "untouched");
        c.occupy(c.name);
        env.op.Clear();
        // The import must stop at the taken name, and the warning names that exact path.
        EXPECT_FALSE(import.ImportMicroMarevoFiles({raw}));
        EXPECT_TRUE(Warned("Can not import " + raw.string() + "!. " + c.name.string() +
                           " exists already"))
            << Events();
        EXPECT_EQ(ReadFileBytes(CruisePath()), before);
        // The link's target is untouched, so nothing was written through the link.
        EXPECT_EQ(ReadFileBytes(victim), "untouched");
        for (const char* ext : {".raw", ".xfr", ".ext"})
            EXPECT_TRUE(fs::exists(Logger() / (std::string("TAKEN") + ext))) << ext;
        // Only the occupant is there; nothing of the refused cast was made.
        EXPECT_TRUE(fs::exists(fs::symlink_status(c.name)));
        // Only the occupied name exists among the four target files. The refused cast left none of
        // the others, not even partly written.
        for (const fs::path& f : {RawDir() / "CR001.raw", RawDir() / "CR001.xfr",
                                  RawDir() / "CR001.ext", BinFile(1)})
            EXPECT_EQ(fs::exists(fs::symlink_status(f)), f == c.name) << f;
        // remove_all on a link removes the link, not its target. The next case starts with the
        // names free.
        fs::remove_all(c.name);
    }
    // Once every name is free, the same recording imports as cast 1. The refusals used no cast
    // number and kept all three files.
    EXPECT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
    EXPECT_EQ(import.Appended(), std::vector<int>{1});
}

TEST_F(TImportTest, ACruisesOwnFilesAreNeverImported) {
    // One cast is imported, so its raw folder holds CR001 files to point at.
    ASSERT_TRUE(import.ImportMicroMarevoFiles({Record("FIRST", 6, 20)})) << Events();
    const std::string before = ReadFileBytes(CruisePath());
    // The stored raw copy, kept to show it is not moved or changed by a refused import.
    const std::string raw1 = ReadFileBytes(RawDir() / "CR001.raw");
    // A link from outside into the raw folder leads to the same files.
    for (const char* ext : {".raw", ".xfr", ".ext"})
        fs::create_symlink(RawDir() / (std::string("CR001") + ext),
                           Logger() / (std::string("LINKED") + ext));
    // Both the raw copy itself and a logger link that leads to it must be refused.
    for (const fs::path& source : {RawDir() / "CR001.raw", Logger() / "LINKED.raw"}) {
        SCOPED_TRACE(source);
        env.op.Clear();
        EXPECT_FALSE(import.ImportMicroMarevoFiles({source}));
        EXPECT_TRUE(Warned("Can not import " + source.string() + "!. ")) << Events();
        // The refusal must say the file lies in this cruise's folder.
        EXPECT_NE(Events().find("lies in the cruise folder " + (Root() / "CR").string()),
                  std::string::npos)
            << Events();
        EXPECT_EQ(ReadFileBytes(CruisePath()), before);
        // A refused import must not move or rewrite the cruise's own raw copy or its companions.
        EXPECT_EQ(ReadFileBytes(RawDir() / "CR001.raw"), raw1);
        for (const char* ext : {".xfr", ".ext"})
            EXPECT_TRUE(fs::exists(RawDir() / (std::string("CR001") + ext)));
        EXPECT_FALSE(fs::exists(RawDir() / "CR002.raw"));
    }
}

// Passes at most `budget` bytes on, then fails as a full disk does.
class TFullDisk final : public TStream {
public:
    // inner must outlive this stream. Only a reference is held.
    TFullDisk(TStream& inner, std::size_t budget) : inner_(inner), budget_(budget) {}
    std::size_t Read(void* b, std::size_t n) override { return inner_.Read(b, n); }
    // Example: budget 10 and writes of 6, 6 and 6 pass 6, then 4, then 0 bytes. The short count is
    // what tells the caller the write failed.
    std::size_t Write(const void* b, std::size_t n) override {
        const std::size_t k = std::min(n, budget_);
        budget_ -= k;
        // Once the budget is spent, the inner stream is not called at all.
        return k == 0 ? 0 : inner_.Write(b, k);
    }
    // Position, seeking and size come straight from the inner stream, so only writing is limited.
    std::int64_t Position() const override { return inner_.Position(); }
    void Seek(std::int64_t p) override { inner_.Seek(p); }
    std::int64_t Size() const override { return inner_.Size(); }

private:
    TStream& inner_;
    std::size_t budget_;
};

// Moves the write budget up in steps through the commit of a second cast. Every failed attempt
// must leave the old cruise, the recording and no cast-2 files, journal or temporary files. The
// first attempt that succeeds must hold the whole cast.
TEST_F(TImportTest, AFullDiskAtAnyByteOfTheCommitLeavesNoPhantomCast) {
    ASSERT_TRUE(import.ImportMicroMarevoFiles({Record("FIRST", 6, 20)})) << Events();
    const std::string before = ReadFileBytes(CruisePath());
    // A 5-second recording, so the new cast is small and the sweep stays short.
    const fs::path raw = Record("FULL", 6, 5);
    const std::string recording = ReadFileBytes(raw);
    std::size_t runs = 0;
    // Example: for a 4800-byte cruise file the step is 201. The budgets 0, 201, …, 4623 are the 24
    // below the old size. The new file holds one more cast and cannot fit in any of them, hence at
    // least 24 failures.
    const std::size_t step = before.size() / 24 + 1;
    for (std::size_t budget = 0; budget < 2 * before.size(); budget += step) {
        SCOPED_TRACE(budget);
        bool wrote = false;
        // Every file the cruise writes goes through WriteFileAtomically with the budget applied.
        // wrote is set only when WriteFileAtomically returns to this lambda.
        file.SetFileWriter([&](const fs::path& name, const std::function<void(TStream&)>& write) {
            WriteFileAtomically(name, [&](TStream& out) {
                TFullDisk full(out, budget);
                write(full);
            });
            wrote = true;
        });
        // The same recording is retried with each budget. A failure must leave it in place for the
        // next round.
        const bool ok = import.ImportMicroMarevoFiles({raw});
        if (ok) {
            // The budget held the whole new file: the cast is in, once, with its files.
            ASSERT_TRUE(wrote);
            // The cast is appended once, as number 2, even after many failed tries.
            EXPECT_EQ(import.Appended(), std::vector<int>{2});
            EXPECT_EQ(ReadFileBytes(RawDir() / "CR002.raw"), recording);
            EXPECT_TRUE(fs::exists(BinFile(2)));
            EXPECT_FALSE(fs::exists(raw));
            break;
        }
        // Counts the budgets that were too small.
        ++runs;
        EXPECT_EQ(ReadFileBytes(CruisePath()), before);
        EXPECT_TRUE(fs::exists(raw));
        EXPECT_EQ(ReadFileBytes(raw), recording);
        // No cast-2 file and no import journal may be left behind. symlink_status also catches a
        // dangling link.
        for (const fs::path& f : {RawDir() / "CR002.raw", RawDir() / "CR002.xfr",
                                  RawDir() / "CR002.ext", BinFile(2),
                                  ImportJournalName(CruisePath())})
            EXPECT_FALSE(fs::exists(fs::symlink_status(f))) << f;
        // Names containing ".~mvtmp-" would be left-over temporary files of an interrupted atomic
        // write.
        for (const auto& e : fs::recursive_directory_iterator(Root() / "CR"))
            EXPECT_EQ(e.path().string().find(".~mvtmp-"), std::string::npos) << e.path();
    }
    EXPECT_GE(runs, 24u);
    TCruisefile reader;
    ASSERT_TRUE(reader.OpenCruiseFile(CruisePath()));
    // The cruise ends with exactly two casts. If no budget ever succeeded, this shows it.
    EXPECT_EQ(reader.LastIndex, 2);
}

// A child process holds the cruise lock. The import must wait the set number of seconds on the
// fake clock, give up with a message and change nothing. Once the child lets go, the same import
// succeeds.
TEST_F(TImportTest, AnImportWaitsForTheCruiseLockThenGivesUp) {
    const fs::path raw = Record("LOCKED", 6, 20);
    const std::string before = ReadFileBytes(CruisePath());
    // ready carries the child's report that it holds the lock. release tells the child to let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The lock is held by another process, not by this one.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        TFileLock lock;
        std::string reason;
        // The child tries once, with a wait of 0, and reports 'y' or 'n' so the parent knows the
        // lock is really held.
        const char held = lock.Acquire(CruiseLockName(CruisePath()), 0, reason) ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        char go;
        (void)!read(release[0], &go, 1);
        // _exit ends the child without running exit handlers on the test process state that fork
        // copied.
        _exit(0);
    }
    char held = 0;
    // Waits for the child, so the import cannot start before the lock is taken.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    // env.clock is the fake clock, so the wait costs no real time, and its ticks measure how long
    // the import waited.
    const std::uint64_t start = env.clock.TickMs();
    EXPECT_FALSE(import.ImportMicroMarevoFiles({raw}));
    EXPECT_GE(env.clock.TickMs() - start,
              static_cast<std::uint64_t>(CruiseLockWaitSeconds * 1000));
    // The message names the cruise that is in use.
    EXPECT_NE(Events().find("cruise CR is in use by another Marevo"), std::string::npos)
        << Events();
    EXPECT_EQ(ReadFileBytes(CruisePath()), before);
    EXPECT_TRUE(fs::exists(raw));
    EXPECT_FALSE(fs::exists(RawDir() / "CR001.raw"));
    // Releases the child and reaps it. The lock is then free for the last import.
    ASSERT_EQ(write(release[1], "g", 1), 1);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
}

// The table writers must refuse any output that is a cruise, cast or raw file, or a link, and must
// not touch those files. A normal output is written. A cruise whose cast cannot be read yields no
// output file at all.
TEST_F(TImportTest, TablesRefuseOutputsThatAreTheCruisesData) {
    ASSERT_TRUE(import.ImportMicroMarevoFiles({Record("TABLE", 6, 20)})) << Events();
    fs::create_directories(Root() / "CR" / "txt");
    // A link in the txt folder to the cruise file, to show outputs are never written through
    // links.
    fs::create_symlink(CruisePath(), Root() / "CR" / "txt" / "link.txt");
    const std::vector<fs::path> protectedFiles = {
        CruisePath(), RawDir() / "CR001.raw", RawDir() / "CR001.xfr", BinFile(1),
        Root() / "CR" / "txt" / "link.txt", ImportJournalName(CruisePath())};
    // The contents of each protected file, compared after every refused write.
    std::vector<std::string> before;
    for (const fs::path& f : protectedFiles)
        before.push_back(ReadFileBytes(f));
    TCruisefile tables;
    for (const fs::path& out : protectedFiles) {
        SCOPED_TRACE(out);
        // Both kinds of table must be refused for each protected target.
        EXPECT_FALSE(tables.TxtCICSave(CruisePath(), out));
        EXPECT_FALSE(tables.TxtBottleSave(CruisePath(), 1, out));
        // The link gets its own message. The other files are refused as data files of the root.
        const bool link = out.filename() == "link.txt";
        EXPECT_NE(Events().find(out.string() +
                                (link ? " is a link: an output is not written through a link"
                                      : " is a cruise, cast, raw or settings file of the data root")),
                  std::string::npos);
    }
    for (std::size_t k = 0; k < protectedFiles.size(); ++k)
        EXPECT_EQ(ReadFileBytes(protectedFiles[k]), before[k]) << protectedFiles[k];
    // An ordinary file in the txt folder is accepted, so the refusals above are about the target
    // and not the cruise.
    EXPECT_TRUE(tables.TxtCICSave(CruisePath(), Root() / "CR" / "txt" / "CR.txt"));
    // A table of a cruise whose cast cannot be read is not written at all.
    std::string damaged = ReadFileBytes(CruisePath());
    // Reads a 4-byte offset at byte 8 of the cruise file in host byte order. The comment calls it
    // cast 1's block.
    std::int32_t offset = 0;
    std::memcpy(&offset, damaged.data() + 8, 4); // cast 1's block
    // Flips bits in the byte at offset+864 so that cast 1 can no longer be read.
    damaged[static_cast<std::size_t>(offset) + 864] ^= 0x55; // its probe-block marker
    WriteText(CruisePath(), damaged);
    // The table is refused, and no partly written file is left.
    EXPECT_FALSE(tables.TxtCICSave(CruisePath(), Root() / "CR" / "txt" / "CR2.txt"));
    EXPECT_FALSE(fs::exists(Root() / "CR" / "txt" / "CR2.txt"));
}

// The date of the [SDT] line becomes the cast's start time.
TEST_F(TImportTest, StartDateOfTheTranscriptIsTheCastStart) {
    const fs::path raw = Record("SDT");
    const fs::path xfr = TripletOfRaw(raw)->xfr;
    // The line is replaced by a valid date, so the stored time can be checked against a known
    // value.
    WriteText(xfr, Edited(ReadFileBytes(xfr), TranscriptLine(xfr, "[SDT], "),
                          "[SDT], 31, 12, 2015, 23, 59, 58"));
    ASSERT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
    TCruisefile reader;
    ASSERT_TRUE(reader.ReadCast(CruisePath(), 1));
    EXPECT_EQ(reader.CastInfoc.Cast.CastTime[0], EncodeDateTime(2015, 12, 31, 23, 59, 58));
}

// With the [SDT], [SGP] and [EGP] lines removed, the cast still imports. Its times and positions
// are stored as unknown values, and tables can still be written for it.
TEST_F(TImportTest, MissingStartDateAndPositionsAreUnknownNotInvented) {
    const fs::path raw = Record("BARE", 6, 20);
    const fs::path xfr = TripletOfRaw(raw)->xfr;
    std::string text = ReadFileBytes(xfr);
    // TranscriptLine strips the CR LF, so each edit removes only the text of the line and leaves
    // an empty line behind.
    for (const char* tag : {"[SDT], ", "[SGP], ", "[EGP], "})
        text = Edited(text, TranscriptLine(xfr, tag), "");
    WriteText(xfr, text);
    ASSERT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
    TCruisefile reader;
    ASSERT_TRUE(reader.ReadCast(CruisePath(), 1));
    const TCastInfo& h = reader.CastInfoc.Cast;
    // Indices 0, 1 and 2 of the cast's times and positions, where the tests elsewhere use 0 for
    // the start and 2 for the end.
    for (int k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(IsKnownValue(h.CastTime[static_cast<std::size_t>(k)]));
        EXPECT_FALSE(IsKnownValue(h.latitude[static_cast<std::size_t>(k)].ToLongDouble()));
        EXPECT_FALSE(IsKnownValue(h.longitude[static_cast<std::size_t>(k)].ToLongDouble()));
    }
    // The cast is binned all the same, and its tables are written with those fields empty.
    EXPECT_GT(file.CastInfoc.Probe.Bin.SortInfo.MaxIndex, 10);
    // Tables of the cast must still be writable with the unknown fields.
    const fs::path table = Root() / "CR" / "txt" / "CR.txt";
    fs::create_directories(table.parent_path());
    EXPECT_TRUE(reader.TxtCICSave(CruisePath(), table)) << Events();
    EXPECT_TRUE(reader.TxtBottleSave(CruisePath(), 1, Root() / "CR" / "txt" / "CR001_btl.txt"))
        << Events();
}

// A number cut short (a transcript cut while it was written, a line ending inside a number) or a
// field that is no position or date leaves that field unknown, logged; the cast is imported.
TEST_F(TImportTest, FieldsThatAreNoWholeNumberOrNoPlaceAreUnknownAndLogged) {
    // Each case gives a replacement tail for the transcript and states which fields must come out
    // known, plus a part of the expected log line.
    struct TCase {
        const char* what;
        const char* tail; // replaces the transcript from its [SDT] line on
        bool dateKnown, startKnown, endKnown;
        const char* logged; // part of the log line; "" = none expected
    } cases[] = {
        {"sound", "[SDT], 10, 12, 2026, 15, 18, 28\r\n[SGP], -17.97851, -37.22533\r\n"
                  "[EGP], 12.50000, 3.00000\r\n",
         true, true, true, ""},
        {"cut inside the end longitude", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                                         "[SGP], -17.97851, -37.22533\r\n[EGP], 12.50000, -3.",
         true, true, false, "position refused: [EGP], 12.50000, -3."},
        {"cut after a digit of the end longitude", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                                                   "[SGP], -17.97851, -37.22533\r\n"
                                                   "[EGP], 12.50000, -3.2",
         true, true, false, "position refused: [EGP], 12.50000, -3.2"},
        {"number without its decimals", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                                        "[SGP], -17.97851, -3.\r\n[EGP], 12.50000, 3.00000\r\n",
         true, false, true, "position refused: [SGP], -17.97851, -3."},
        {"latitude beyond 90", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                               "[SGP], 95.00000, 3.00000\r\n[EGP], 12.50000, 3.00000\r\n",
         true, false, true, "position refused: [SGP], 95.00000, 3.00000"},
        {"longitude beyond 180", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                                 "[SGP], 12.50000, 3.00000\r\n[EGP], 12.50000, 181.00000\r\n",
         true, true, false, "position refused: [EGP], 12.50000, 181.00000"},
        {"not a number", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                         "[SGP], nan, 1e999\r\n[EGP], 12.50000, 3.00000\r\n",
         true, false, true, "position refused: [SGP], nan, 1e999"},
        {"unknown, as the writer puts it", "[SDT], 10, 12, 2026, 15, 18, 28\r\n"
                                           "[SGP], nan, nan\r\n[EGP], 12.50000, 3.00000\r\n",
         true, false, true, ""},
        {"cut inside the start date's seconds", "[SDT], 10, 12, 2026, 15, 18, 2", false, false,
         false, "start date refused: [SDT], 10, 12, 2026, 15, 18, 2"},
        {"start date field that is no number", "[SDT], 10, 12, 2026, 15, 18, 2x\r\n", false,
         false, false, "start date refused: [SDT], 10, 12, 2026, 15, 18, 2x"},
    };
    // Numbers the recordings, so each case imports its own files.
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A 10-second recording per case, since only the header fields matter here.
        const fs::path raw = Record("TAIL" + std::to_string(++k), 6, 10);
        const fs::path xfr = TripletOfRaw(raw)->xfr;
        const std::string text = ReadFileBytes(xfr);
        // Keeps everything before the first [SDT] and puts the case's tail in its place. A tail
        // without a final CR LF stands for a transcript cut at that point.
        WriteText(xfr, text.substr(0, text.find("[SDT], ")) + c.tail);
        // Log lines from earlier cases are skipped.
        const std::size_t logBefore = env.LogMessages().size();
        ASSERT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
        TCruisefile reader;
        ASSERT_TRUE(reader.ReadCast(CruisePath(), import.Appended().at(0)));
        const TCastInfo& h = reader.CastInfoc.Cast;
        // Index 0 of CastTime is the start date from [SDT].
        EXPECT_EQ(IsKnownValue(h.CastTime[0]), c.dateKnown);
        // Index 0 is the start position from [SGP], and index 2 is the end position from [EGP].
        for (const auto& [i, expected] : {std::pair{0, c.startKnown}, std::pair{2, c.endKnown}}) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(IsKnownValue(h.latitude[k].ToLongDouble()), expected) << i;
            EXPECT_EQ(IsKnownValue(h.longitude[k].ToLongDouble()), expected) << i;
        }
        if (c.endKnown) {
            // Every case whose end position is known writes 3.00000 as the end longitude.
            EXPECT_EQ(h.longitude[2].ToDouble(), 3.0);
        }
        // No transcript line says where the bottom was: not the place of the cast before.
        EXPECT_FALSE(IsKnownValue(h.latitude[1].ToLongDouble()));
        EXPECT_FALSE(IsKnownValue(h.longitude[1].ToLongDouble()));
        // When logged is empty the lambda is always false, so any_of is false and the expectation
        // holds. Those cases check no log line.
        const auto log = env.LogMessages();
        EXPECT_EQ(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end(),
                              [&](const std::string& l) {
                                  return *c.logged && l.find(c.logged) != std::string::npos;
                              }),
                  *c.logged != 0);
    }
}

// For each format, builds the cast from the transcript alone. The frame head's parameter (code 311
// for format 7, 310 otherwise) is accepted without calibration coefficients and comes first in the
// probe's list.
TEST_F(TImportTest, FrameHeadTakesTheHeadOfTheTranscriptsFormatWithoutACalibration) {
    for (int format : {5, 6, 7}) {
        SCOPED_TRACE(format);
        const fs::path raw = Record("HEAD" + std::to_string(format), format, 5);
        const fs::path xfr = TripletOfRaw(raw)->xfr;
        // Example: format 7 uses head code 311, and formats 5 and 6 use 310.
        const int code = format == 7 ? 311 : 310;
        // The head's line holds no calibration: a check of it would refuse the transcript.
        EXPECT_EQ(TranscriptLine(xfr, "[CA], CA 31"), "[CA], CA " + std::to_string(code));
        // BuildCastFromTranscript is called directly with the transcript and the raw name, without
        // importing any frames.
        ASSERT_TRUE(import.BuildCastFromTranscript(xfr, raw.string())) << Events();
        const TParamCollection& cast = file.CastInfoc.Probe;
        const TParameter* head = cast.FindQvlPara(code);
        ASSERT_NE(head, nullptr);
        // The head parameter's number equals the data format.
        EXPECT_EQ(head->GetParaNb(), format);
        EXPECT_EQ(cast.Items(0), head); // first in the frame, as the probe lists it
    }
}

// Four casts are appended by hand, so the two recordings must take numbers 5 and 6 and their files
// names CR005 and CR006.
TEST_F(TImportTest, TwoRecordingsAfterCastFourBecomeCastsFiveAndSix) {
    for (int k = 1; k <= 4; ++k) {
        ASSERT_TRUE(file.AddNextCast());
        // Each hand-made cast holds one parameter, number 101.
        file.CastInfoc.Probe.Add(std::make_unique<TParameter>())->SetDefPara(101);
        ASSERT_TRUE(file.AppendCast(true));
    }
    const std::vector<fs::path> raws = {Record("A1"), Record("B2")};
    ASSERT_TRUE(import.ImportMicroMarevoFiles(raws)) << Events();
    // Casts are numbered in the order the recordings were given.
    EXPECT_EQ(import.Appended(), (std::vector<int>{5, 6}));
    std::vector<std::string> stored;
    // The raw folder holds exactly the raw, transcript and ext copies of both new casts.
    for (const auto& e : fs::directory_iterator(RawDir()))
        stored.push_back(e.path().filename().string());
    std::sort(stored.begin(), stored.end());
    // The transcripts come along: the cruise can be rebuilt from its raw folder.
    EXPECT_EQ(stored, (std::vector<std::string>{"CR005.ext", "CR005.raw", "CR005.xfr",
                                                "CR006.ext", "CR006.raw", "CR006.xfr"}));
    // All files of both recordings have left the logger folder.
    EXPECT_TRUE(fs::is_empty(Logger()));
    TCruisefile reader;
    ASSERT_TRUE(reader.OpenCruiseFile(CruisePath()));
    EXPECT_EQ(reader.LastIndex, 6);
}

// The loaded cast is rebuilt from its stored raw copy and ends up marked as a binary cast of that
// raw file. Without the raw copy, or with nothing loaded, a single information message is given.
TEST_F(TImportTest, LoadedCastsRawFileIsProcessedAgain) {
    ASSERT_TRUE(import.ImportMicroMarevoFiles({Record("AGAIN")})) << Events();
    TParamCollection& cast = file.CastInfoc.Probe;
    // Row count of the imported cast, to compare with after reprocessing.
    const std::int32_t rows = cast.Bin.SortInfo.MaxIndex;
    ASSERT_GT(rows, 10);
    // The buffers are cleared and the cast marked as loaded from raw, so reprocessing has to
    // rebuild the table.
    cast.ResetBuffers(); // the table is made again from the raw file
    cast.Loaded.TypeLoaded = FileTypeRaw;
    // The same raw copy gives the same number of binned rows.
    EXPECT_TRUE(import.ReprocessLoadedCast()) << Events();
    EXPECT_EQ(cast.Bin.SortInfo.MaxIndex, rows);
    EXPECT_EQ(cast.Loaded.TypeLoaded, FileTypeBinary);
    EXPECT_EQ(cast.Loaded.FileLoaded, RawDir() / "CR001.raw");

    // Without the raw copy, reprocessing stops with one message that names the file.
    fs::remove(RawDir() / "CR001.raw");
    env.op.Clear();
    EXPECT_FALSE(import.ReprocessLoadedCast());
    EXPECT_EQ(env.op.Events(), (std::vector<std::string>{"Message Information []: " +
                                                         (RawDir() / "CR001.raw").string() +
                                                         ": doesn't exist!"}));
    // With nothing loaded, the only event is "No Data Loaded!".
    cast.Loaded.TypeLoaded = FileTypeNone;
    env.op.Clear();
    EXPECT_FALSE(import.ReprocessLoadedCast());
    EXPECT_EQ(env.op.Events(),
              (std::vector<std::string>{"Message Information []: No Data Loaded!"}));
}

// Damaged DF5 recordings: the 8-bit sum of a frame is blind to bytes swapped or to one bit flipped
// in two bytes, and a byte changed with its sum made to match passes any check; the frame counter
// and time only guard the head. Whatever gets through, no sensor value the channel cannot
// measure comes out valid.
TEST_F(TImportTest, MutatedDf5RecordingsGiveNoValidValueBeyondAChannelsLimits) {
    // A 20-second DF5 recording gives well over 100 frames to damage.
    const fs::path good = Record("MUT", 5, 20);
    const std::string bytes = ReadFileBytes(good);
    TParamCollection clean;
    // An undamaged replay, used only to learn the frame size.
    DirectReplay(clean, good, 5);
    const int frameSize = clean.FrameInfo.RawSize;
    // A frame has 6 head bytes, then channel bytes, then 2 last bytes, the final one being the
    // sum. The frame must be larger than those 8 bytes.
    ASSERT_GT(frameSize, 8);
    // Frame offsets are taken from the undamaged layout. After a byte is dropped or inserted,
    // later frames are shifted against them.
    const int frames = static_cast<int>(bytes.size()) / frameSize;
    ASSERT_GT(frames, 100);

    // Six kinds of damage, each tried with 16 seeds and 6 changes per recording, which makes 96
    // damaged recordings.
    enum TKind { SwapNeighbours, SameBitTwice, ByteWithSum, OneBit, DropByte, InsertByte };
    const char* const names[] = {"neighbouring bytes swapped", "one bit flipped in two bytes",
                                 "byte changed, sum made to match", "one bit flipped",
                                 "byte dropped", "byte inserted"};
    int beyondLimits = 0;
    for (int kind = SwapNeighbours; kind <= InsertByte; ++kind) {
        for (unsigned seed = 1; seed <= 16; ++seed) {
            SCOPED_TRACE(testing::Message() << names[kind] << ", seed " << seed);
            // The seed depends on both the seed number and the kind, so each kind gets its own
            // reproducible sequence.
            std::mt19937 random(seed * 977 + static_cast<unsigned>(kind));
            std::string damaged = bytes;
            for (int m = 0; m < 6; ++m) {
                // A channel byte of a frame (the head and the sum are left to their checks).
                const auto frame = static_cast<std::size_t>(random() % frames);
                const std::size_t start = frame * static_cast<std::size_t>(frameSize);
                const std::size_t channelBytes = static_cast<std::size_t>(frameSize) - 8;
                // Example: with a 20-byte frame, channelBytes is 12 and at is one of start+6 …
                // start+17. Swapping with at+1 can reach start+18, which is not the sum at
                // start+19.
                const std::size_t at = start + 6 + random() % channelBytes;
                // A single bit, one of the 8 in a byte.
                const auto bit = static_cast<char>(1 << (random() % 8));
                switch (kind) {
                case SwapNeighbours: std::swap(damaged[at], damaged[at + 1]); break;
                case SameBitTwice:
                    damaged[at] ^= bit;
                    // Channel index i = at-start-6. The second byte is channel (i+1) %
                    // channelBytes, the next channel byte, wrapping from the last to the first.
                    damaged[start + 6 + (at - start - 5) % channelBytes] ^= bit;
                    break;
                case ByteWithSum:
                    damaged[at] ^= bit;
                    // Applies the same bit flip to the frame's last byte, the sum.
                    damaged[start + static_cast<std::size_t>(frameSize) - 1] ^= bit;
                    break;
                case OneBit: damaged[at] ^= bit; break;
                // Erasing shifts every later byte by one, so all following frames are misaligned
                // until the reader finds its way back.
                case DropByte: damaged.erase(at, 1); break;
                default: damaged.insert(at, 1, static_cast<char>(random())); break;
                }
            }
            // One file is rewritten for each damaged recording.
            const fs::path raw = Logger() / "mutated.raw";
            WriteText(raw, damaged);
            TParamCollection col;
            DirectReplay(col, raw, 5);
            for (const auto& p : col) {
                // Only raw parameters with a sorted buffer are checked against the channel's
                // limits.
                if (p->ParaType() != Pt_Raw || !p->SortedBuffer)
                    continue;
                // AbsoMin and AbsoMax bound what the channel can measure.
                const double lo = p->ParaGeneral.AbsoMin.ToDouble();
                const double hi = p->ParaGeneral.AbsoMax.ToDouble();
                for (int row = 0; row < p->SortedBuffer->Count(); ++row) {
                    const TFlaggedValue v = p->SortedBuffer->Data()[row];
                    // The negated range test also counts a valid NaN as beyond the limits.
                    if (v.Valid() && !(v.value >= lo && v.value <= hi)) {
                        // Every value beyond the limits is counted, and only the first five are
                        // reported in detail.
                        if (++beyondLimits <= 5)
                            ADD_FAILURE() << p->GetParaStr() << " row " << row << ": " << v.value;
                    }
                }
            }
        }
    }
    EXPECT_EQ(beyondLimits, 0);
}

// The scan rate measured from the frames is the stored cast's, whatever end-of-cast pass runs
// over the samples again.
TEST_F(TImportTest, StoredCastKeepsTheScanRateOfItsFrames) {
    // Each case gives a recording's frame rate and which end-of-cast passes run on import.
    struct TCase {
        const char* what;
        double rate; // frames per second of the recording
        bool offset, warmup, wave;
    } cases[] = {
        {"no end-of-cast pass", 16, false, false, false},
        {"pressure offset", 16, true, false, false},
        {"warm-up filter", 8, false, true, false},
        {"wave filter", 24, false, false, true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All three settings are set in every case, so none carries over from the one before.
        env.config.GenCfg.PressureOffsetFilterType = c.offset ? POF_Auto : POF_None;
        env.config.DataValidation.WarmupFilterEnable = c.warmup ? 1 : 0;
        env.config.DataValidation.WaveFilterEnable = c.wave ? 1 : 0;
        sim::TSimRecording options;
        options.seconds = 40;
        options.bottomPressure = 30;
        // The recorder writes frames at this rate.
        options.scanRate = c.rate;
        sim::TSimRecordingResult result;
        const fs::path raw = Logger() / ("RATE" + std::to_string(++n) + ".raw");
        ASSERT_TRUE(sim::RecordSimulatedCast(raw, options, result)) << result.error;
        ASSERT_TRUE(import.ImportMicroMarevoFiles({raw})) << Events();
        TCruisefile reader;
        ASSERT_TRUE(reader.ReadCast(CruisePath(), import.Appended().at(0)));
        // Within 2 %: for 16 frames per second, the stored rate must lie between 15.68 and 16.32.
        EXPECT_NEAR(reader.CastInfoc.Cast.ScanRate.ToDouble(), c.rate, 0.02 * c.rate);
    }
}

// Three recordings of different formats, imported: casts 1..3 with their raw folder.
struct TRebuildTest : TImportTest {
    // Recordings in formats 6, 5 and 7, lasting 70, 50 and 90 seconds, are imported in one call as
    // casts 1 to 3.
    TRebuildTest() {
        EXPECT_TRUE(import.ImportMicroMarevoFiles({Record("R1", 6), Record("R2", 5, 50),
                                                   Record("R3", 7, 90)}))
            << Events();
        // The cleaned header and the binary file of each cast, to compare with after a rebuild.
        for (int k = 1; k <= 3; ++k) {
            headers.push_back(StoredHeader(k));
            bins.push_back(ReadFileBytes(BinFile(k)));
        }
        original = ReadFileBytes(CruisePath());
    }
    std::vector<std::string> headers, bins;
    std::string original;
};

// The cruise file is deleted in one round and cut to half its size in the other, and the binary
// casts are removed. A rebuild from the raw folder must restore all three headers and binary files
// exactly.
TEST_F(TRebuildTest, CruiseFileDeletedOrCutShortIsRebuiltWithEveryCast) {
    for (bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "cut short");
        // The second round cuts the file that the first round rebuilt, whose size was checked to
        // match the original through its casts.
        if (deleted)
            fs::remove(CruisePath());
        else
            fs::resize_file(CruisePath(), original.size() / 2);
        for (int k = 1; k <= 3; ++k)
            fs::remove(BinFile(k));
        // The rebuild uses only the raw folder's raw files and transcripts.
        const TRebuildResult result = import.RebuildCruiseFile(CruisePath());
        EXPECT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << Events();
        EXPECT_EQ(result.casts, 3);
        // A deleted file leaves nothing to copy aside. A cut file is first saved under a copy
        // name.
        EXPECT_EQ(result.copy.empty(), deleted);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            // Headers are compared after cleaning, so only their visible texts and values count.
            EXPECT_TRUE(StoredHeader(k) == headers[static_cast<std::size_t>(k - 1)]);
            EXPECT_TRUE(ReadFileBytes(BinFile(k)) == bins[static_cast<std::size_t>(k - 1)]);
        }
    }
}

TEST_F(TRebuildTest, WhatTheTranscriptsCannotGiveIsKeptFromThePreviousFile) {
    // As an upload stores a cast: its name, times and position from the probe's memory, which
    // its transcript does not hold.
    {
        // Cast 2 is edited in place, as an upload would store it, to see which fields a rebuild
        // carries over.
        TCruisefile editor;
        ASSERT_TRUE(editor.OpenCruiseFile(CruisePath()));
        ASSERT_TRUE(editor.ReadCastNb(2));
        TCastInfo& cast = editor.CastInfoc.Cast;
        cast.InfoStr[1].Set("Station 7");
        cast.comment.Set("kept");
        // Every entry of the cast's times and positions is filled with known values.
        cast.CastTime.fill(test::SampleTime());
        cast.latitude.fill(TExtended::FromDouble(43.5));
        cast.longitude.fill(TExtended::FromDouble(-8.25));
        ASSERT_TRUE(editor.WriteCastNb());
        editor.CloseCruiseFile();
    }
    const fs::path xfr = RawDir() / "CR002.xfr";
    // Splitting on '\n' leaves each line's CR, so appending "\n" restores the CR LF line ends.
    std::istringstream lines(ReadFileBytes(xfr));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("[SDT]") && !line.starts_with("[SGP]") &&
            !line.starts_with("[EGP]"))
            kept += line + "\n";
    // Cast 2's transcript loses its [SDT], [SGP] and [EGP] lines, so the rebuild can only take
    // those fields from the previous file.
    WriteText(xfr, kept);
    const TRebuildResult result = import.RebuildCruiseFile(CruisePath());
    EXPECT_EQ(result.outcome, TRebuildOutcome::Rebuilt) << Events();
    // Cast 1, whose transcript is whole, is rebuilt exactly as before.
    EXPECT_TRUE(StoredHeader(1) == headers[0]);
    TCruisefile reader;
    ASSERT_TRUE(reader.ReadCast(CruisePath(), 2));
    const TCastInfo& cast = reader.CastInfoc.Cast;
    // The name, comment, time and positions come from the previous file, since the transcript
    // holds none of them.
    EXPECT_EQ(cast.InfoStr[1].Get(), "Station 7");
    EXPECT_EQ(cast.comment.Get(), "kept");
    EXPECT_EQ(cast.CastTime[0], test::SampleTime());
    for (const std::size_t k : {0u, 2u}) {
        EXPECT_EQ(cast.latitude[k].ToDouble(), 43.5);
        EXPECT_EQ(cast.longitude[k].ToDouble(), -8.25);
    }
}

TEST_F(TRebuildTest, FewerTranscriptsThanRawFilesRefuseTheRebuild) {
    // Two transcripts are left for three raw files. The rebuild is refused before anything is
    // written.
    fs::remove(RawDir() / "CR002.xfr");
    const TRebuildResult result = import.RebuildCruiseFile(CruisePath());
    EXPECT_EQ(result.outcome, TRebuildOutcome::Refused);
    // The last event is the refusal text.
    EXPECT_EQ(env.op.Events().back(), "Message Information [Information]: " +
                                          std::string(RebuildRefusedText));
    // The cruise file stays byte for byte.
    EXPECT_EQ(ReadFileBytes(CruisePath()), original);
}

TEST_F(TRebuildTest, AFailedTranscriptOffersThePreviousFileBack) {
    const fs::path xfr = RawDir() / "CR002.xfr";
    // "SN 12" makes cast 2's transcript fail during the rebuild.
    WriteText(xfr, Edited(ReadFileBytes(xfr), TranscriptLine(xfr, "[SN], "), "[SN], SN 12"));
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore);
        // The scripted answer says whether to take the previous file back when asked.
        env.op.ScriptAnswers({restore});
        const TRebuildResult result = import.RebuildCruiseFile(CruisePath());
        // Exactly one transcript fails to rebuild.
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.outcome, restore ? TRebuildOutcome::Restored : TRebuildOutcome::Partial);
        TCruisefile reader;
        ASSERT_TRUE(reader.OpenCruiseFile(CruisePath()));
        // Restoring brings back all three casts. Declining keeps the two that were rebuilt.
        EXPECT_EQ(reader.LastIndex, restore ? 3 : 2);
        if (restore) {
            EXPECT_EQ(ReadFileBytes(CruisePath()), original);
        }
        // Back to the original for the next round.
        WriteText(CruisePath(), original);
    }
}

} // namespace
} // namespace marevo
