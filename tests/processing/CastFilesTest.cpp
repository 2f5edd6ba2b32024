// The binary cast file, the text export and its read-back, and the replay of a raw file through
// the whole pipeline.

#include "processing/CastFiles.h"

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "probelink/RawStream.h"
#include "processing/ParaValueContext.h"
#include "processing/ParamCollection.h"
#include "records/Bottles.h"
#include "records/CastInfo.h"
#include "storage/CruiseFile.h"

#include "support/AppEnv.h"
#include "support/CastFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace marevo {
namespace {

using test::TAppEnv;
using test::TFrameRow;

namespace fs = std::filesystem;

// True when some element of the list equals the line exactly; the tests use it to look for one
// entry among the operator events recorded by the environment.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Opens in binary mode and truncates, so the file holds exactly these bytes. The temporary stream
// is destroyed at the end of the statement, which flushes and closes the file before any later
// read of it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every element of a series, compared by its bytes.
void ExpectSameSeries(const TLinearArray& a, const TLinearArray& b, const std::string& what) {
    // Count and top index are asserted first, so the memcmp below only runs over equal extents.
    // Comparing the raw bytes of MaxIndice + 1 elements checks values and flags exactly, including
    // values that == on floats would not match.
    ASSERT_EQ(a.Count(), b.Count()) << what;
    ASSERT_EQ(a.MaxIndice, b.MaxIndice) << what;
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), (a.MaxIndice + 1) * sizeof(TFlaggedValue)), 0)
        << what;
}

// ---- Binary cast file ---------------------------------------------------------------------------

// A cast of pressure, temperature and conductivity replayed from DF6 frames and binned at 1 dbar.
struct TBinRig : TAppEnv {
    // Prepare points each collection's Loaded record at these two members, so any collection
    // prepared by the rig must not outlive it.
    TCastInfo header;
    TBottlesCollection bottles;

    // Pressure-mode binning in 1 dbar bins starting at 1 dbar, with manual start, applied before
    // any replay reads the configuration.
    TBinRig() {
        Prepare(cast);
        config.AcquiCfg.AcquiMode = AM_Pressure;
        config.AcquiCfg.VertUnit = vu_dbar;
        config.AcquiCfg.VertStep = TExtended::FromDouble(1);
        config.AcquiCfg.VertFirst = TExtended::FromDouble(1);
        config.AcquiCfg.VertMean = 1;
        config.AcquiCfg.VertMeanItv = TExtended::FromDouble(1);
        config.AcquiCfg.AutoStart = SM_Manual;
        config.DataValidation.datasetCount = 0;
        config.DataValidation.maxPresInterval = 10;
        genCfg.CondPTEffect = genCfg.CondLagEffect = 0;
        genCfg.ManualLagCompensation = genCfg.CondForcedFlow = 0;
        header.ID = 7;
        // The trailing slash is kept because the save-as tests expect folders such as data/CR/bin
        // directly under this root.
        environ.DataRoot.Set((dir / "data").string() + "/");
    }
    // Builds the same DF6 layout (pressure 101, temperature 110, conductivity 120) for any
    // collection. BinRead matches records by position and number, so a second collection read from
    // this rig's file must be prepared here too.
    void Prepare(TParamCollection& col) {
        test::BuildDF6Cast(col, {101, 110, 120});
        EXPECT_TRUE(col.InitRoundBuffer());
        EXPECT_TRUE(col.InitLinearBuffer());
        col.Loaded.CastHeader = &header;
        col.Loaded.Bottles = &bottles;
    }
    // Down to 6 dbar and back up, four frames a second.
    fs::path WriteProfile(const std::string& name = "cast.raw") {
        // The down leg runs 0.5 to 6.0 dbar in 0.25 steps, which is 23 rows. The up leg runs 6.0
        // to 1.0, which is 21 rows, for 44 frames in all. Time keeps counting across both loops,
        // and 0.25 is exact in binary, so the bounds 6.0 and 1.0 are reached exactly.
        std::vector<TFrameRow> rows;
        double t = 1;
        for (double p = 0.5; p <= 6.0; p += 0.25, t += 0.25)
            rows.push_back({t, {p, 12.0 - p / 2, 40.0 + p / 10}});
        // The up leg's temperature is 0.01 warmer than the down leg's at the same pressure, so the
        // two halves of the cast differ.
        for (double p = 6.0; p >= 1.0; p -= 0.25, t += 0.25)
            rows.push_back({t, {p, 12.0 - p / 2 + 0.01, 40.0 + p / 10}});
        const fs::path file = dir / name;
        // The frames are written in the channel layout of the rig's own cast, so replaying them
        // into a collection prepared the same way maps every value to its parameter.
        test::WriteDF6(cast, file, rows);
        return file;
    }
};

// Only parameters of a stored type get a record in the binary file, so the file's leading count
// must equal this number.
int StoredCount(const TParamCollection& col) {
    int n = 0;
    for (const auto& p : col)
        n += TParamRaw::IsStoredType(p->ParaType()) ? 1 : 0;
    return n;
}

// MaxIndex 5 means six bins, 1 to 6 dbar. A .raw name given to BinSave is written as .bin beside
// it.
TEST(CastBinFile, WrittenAndReadBackGivesTheSameSeriesBitForBit) {
    TBinRig rig;
    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile()));
    ASSERT_EQ(rig.cast.Bin.SortInfo.MaxIndex, 5) << "rows of 1 to 6 dbar";
    const fs::path file = rig.dir / "CR007.bin";
    ASSERT_EQ(rig.cast.BinSave(rig.dir / "CR007.raw"), ParaOk) << "the extension becomes .bin";
    const std::string bytes = test::ReadFileBytes(file);

    // Layout: the count, the binning record with its reserve zeroed, 201 zero bytes, then the
    // first record: position and number of the first stored parameter.
    std::int32_t n = 0;
    std::memcpy(&n, bytes.data(), 4);
    EXPECT_EQ(n, StoredCount(rig.cast));
    TSortInfo stored;
    std::memcpy(&stored, bytes.data() + 4, sizeof stored);
    EXPECT_EQ(stored.MaxIndex, rig.cast.Bin.SortInfo.MaxIndex);
    EXPECT_EQ(stored.MaxDownIndex, rig.cast.Bin.SortInfo.MaxDownIndex);
    EXPECT_TRUE(std::all_of(std::begin(stored.reserve), std::end(stored.reserve),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(bytes.substr(396, 201), std::string(201, '\0'));
    // The first stored parameter need not be at position 0; the loop expects the collection to
    // hold at least one stored parameter.
    int firstStored = 0;
    while (!TParamRaw::IsStoredType(rig.cast.Items(firstStored)->ParaType()))
        ++firstStored;
    std::int32_t pos = -1, nb = -1;
    // Each record opens with two int32 values: the parameter's position in the collection, then
    // its parameter number.
    std::memcpy(&pos, bytes.data() + 597, 4);
    std::memcpy(&nb, bytes.data() + 601, 4);
    EXPECT_EQ(pos, firstStored);
    EXPECT_EQ(nb, rig.cast.Items(firstStored)->GetParaNb());

    // Read into another collection of the same cast.
    TParamCollection other;
    // Prepared the same way as the rig's cast, so every record's position and number match a
    // parameter of this collection.
    rig.Prepare(other);
    ASSERT_TRUE(other.BinRead(file));
    EXPECT_EQ(other.Loaded.TypeLoaded, FileTypeBinary);
    EXPECT_EQ(other.Loaded.FileLoaded, file);
    // The whole binning record, reserve included, must come back byte for byte as it was stored.
    EXPECT_EQ(std::memcmp(&other.Bin.SortInfo, &stored, sizeof stored), 0);
    // Only stored-type series are in the file, so the other parameters are not compared.
    for (int i = 0; i < rig.cast.Count(); ++i) {
        const TParameter& p = *rig.cast.Items(i);
        if (TParamRaw::IsStoredType(p.ParaType()))
            ExpectSameSeries(*p.SortedBuffer, *other.Items(i)->SortedBuffer, p.GetParaStr());
    }
    // And written again, the same bytes.
    ASSERT_EQ(other.BinSave(rig.dir / "again.bin"), ParaOk);
    EXPECT_EQ(test::ReadFileBytes(rig.dir / "again.bin"), bytes);
}

// Out-of-range values are written with flag 0, and the reader must set flag 1 on each of them
// while keeping the value. Values exactly at a limit, and a time beyond the time base's upper
// limit, keep the flag they were written with.
TEST(CastBinFile, ValuesNoSensorCanGiveAreReadFlaggedWithTheirNumbersKept) {
    TBinRig rig;
    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile()));
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int number;
        int row;
        float value;
    } damaged[] = {
        {120, 1, -7.4e24f}, // conductivity, mS/cm
        {120, 2, 2500.5f},  // just above its limit
        {101, 3, 2.7e23f},  // pressure, dbar
        {110, 4, -inf},     // temperature
        {100, 2, -12.0f},   // a time before the clock started
    };
    // Each damaged value is stored with flag 0, so any flag found after the read comes from the
    // reader's checks.
    for (const auto& d : damaged)
        rig.cast.FindPara(d.number)->SortedBuffer->SetFVAt({d.value, 0}, d.row);
    // Values at their limits, and a time past the time base's upper one (the clock runs on).
    rig.cast.FindPara(120)->SortedBuffer->SetFVAt({2500.0f, 0}, 0);
    rig.cast.FindPara(101)->SortedBuffer->SetFVAt({-10.0f, 0}, 0);
    rig.cast.FindPara(100)->SortedBuffer->SetFVAt({86400.0f, 0}, 5);
    ASSERT_EQ(rig.cast.BinSave(rig.dir / "CR007.bin"), ParaOk);

    TParamCollection read;
    rig.Prepare(read);
    ASSERT_TRUE(read.BinRead(rig.dir / "CR007.bin"));
    for (int number : {100, 101, 110, 120}) {
        const TLinearArray& written = *rig.cast.FindPara(number)->SortedBuffer;
        const TLinearArray& got = *read.FindPara(number)->SortedBuffer;
        ASSERT_EQ(got.Count(), written.Count());
        for (int row = 0; row < got.Count(); ++row) {
            SCOPED_TRACE(testing::Message() << number << " row " << row);
            const bool isDamaged = std::any_of(std::begin(damaged), std::end(damaged),
                                               [&](const auto& d) {
                                                   return d.number == number && d.row == row;
                                               });
            // Exact equality works here because no value in the table is NaN; -inf compares equal
            // to itself.
            EXPECT_EQ(got.AtFV(row).value, written.AtFV(row).value);
            // Damaged rows must read back with flag 1; every other row keeps its written flag.
            EXPECT_EQ(got.AtFV(row).flag, isDamaged ? 1 : written.AtFV(row).flag);
        }
    }
}

// The file names conductivity 120 at a position where this collection holds 121, so the read is
// refused with "index<>count". A refused read leaves the type at none and keeps the name of the
// file loaded before.
TEST(CastBinFile, FileOfAnotherCastIsRefused) {
    TBinRig rig;
    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile()));
    const fs::path file = rig.dir / "cast.bin";
    ASSERT_EQ(rig.cast.BinSave(file), ParaOk);

    // Same positions, but conductivity sensor 2 where the cast had sensor 1.
    TParamCollection other;
    test::BuildDF6Cast(other, {101, 110, 121});
    ASSERT_TRUE(other.InitLinearBuffer());
    other.Loaded.FileLoaded = "before.bin";
    // Events are cleared so the checks below see only what this read reports; the log is not
    // cleared.
    rig.op.Clear();
    EXPECT_FALSE(other.BinRead(file));
    EXPECT_TRUE(
        rig.Logged("Error in TParamCollection.BinReadTAcquiCollection.ReadBin: index<>count"));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Binary file read"));
    EXPECT_EQ(other.Loaded.TypeLoaded, FileTypeNone);
    EXPECT_EQ(other.Loaded.FileLoaded, "before.bin");

    // A collection with fewer parameters than the positions named.
    TParamCollection small;
    // With only two parameters, a position named in the file lies beyond the collection's count,
    // so this read fails as well.
    test::BuildDF6Cast(small, {101, 110});
    ASSERT_TRUE(small.InitLinearBuffer());
    EXPECT_FALSE(small.BinRead(file));
}

// Truncation points: 2 bytes cuts the count; 100 falls inside the binning record (bytes 4 to 395);
// 500 falls inside the 201 reserve bytes. At 597 the head is whole, but the nonzero count is
// followed by no record, which is reported as a bad count; a head-only file with a zero count
// reads (see the next test). One byte short cuts the last series, whose error is checked after the
// loop.
TEST(CastBinFile, FileCutShortIsRefusedWhereverItEnds) {
    TBinRig rig;
    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile()));
    const fs::path file = rig.dir / "cast.bin";
    ASSERT_EQ(rig.cast.BinSave(file), ParaOk);
    const std::string bytes = test::ReadFileBytes(file);
    struct Case {
        std::size_t size;
        const char* message;
    } cases[] = {
        {2, "TAcquiCollection.ReadBin: read error - count"},
        {100, "TAcquiCollection.ReadBin: read error - SortInfo"},
        {500, "TAcquiCollection.ReadBin: read error - reserve"},
        {597, "TAcquiCollection.ReadBin: bad value - count"},
        {bytes.size() - 1, nullptr}, // inside the last series: the array reader names it
    };
    for (const Case& c : cases) {
        // Each case overwrites short.bin with a shorter prefix of the same valid file.
        WriteBytes(rig.dir / "short.bin", bytes.substr(0, c.size));
        rig.op.Clear();
        EXPECT_FALSE(rig.cast.BinRead(rig.dir / "short.bin")) << c.size;
        // A failed read resets the loaded type to none, even though the cast held a replayed raw
        // file before.
        EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeNone) << c.size;
        EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Binary file read")) << c.size;
        if (c.message) {
            EXPECT_TRUE(rig.Logged(std::string("Error in TParamCollection.BinRead") + c.message))
                << c.size;
        }
    }
    // The log is not cleared between cases, so this entry comes from the last case: the array
    // reader reports the read error under the conductivity's name.
    EXPECT_TRUE(rig.Logged("Error in TParamCollection.BinReadTAcquiCollection.ReadBin: read "
                           "error - " +
                           rig.cast.FindPara(120)->GetParaStr()))
        << "the last record is the conductivity's";
}

// A head-only file with an all-zero count and reserve, and a binning record carrying 41 and 20,
// reads successfully. The binning record is restored and no rows are added to the never-filled
// series.
TEST(CastBinFile, FileWithoutRecordsRestoresTheBinningRecordOnly) {
    TBinRig rig;
    TSortInfo info = rig.cast.Bin.SortInfo;
    info.MaxIndex = 41;
    info.MaxDownIndex = 20;
    std::string bytes(CastFileHeadSize, '\0');
    std::memcpy(bytes.data() + 4, &info, sizeof info);
    WriteBytes(rig.dir / "empty.bin", bytes);
    ASSERT_TRUE(rig.cast.BinRead(rig.dir / "empty.bin"));
    EXPECT_EQ(rig.cast.Bin.SortInfo.MaxIndex, 41);
    EXPECT_EQ(rig.cast.Bin.SortInfo.MaxDownIndex, 20);
    EXPECT_EQ(rig.cast.FindPara(101)->SortedBuffer->Count(), 0);
}

// Without loaded data, SaveAsBin refuses and tells the operator. Answering the confirmation with
// Cancel still returns ParaOk but writes nothing. The dialog shows the cast's file name in upper
// case with .BIN.
TEST(CastBinFile, SaveAsBinAsksAndWritesTheCurrentCastsFile) {
    TBinRig rig;
    EXPECT_EQ(rig.cast.SaveAsBin(false), ParaFailed);
    EXPECT_TRUE(Has(rig.op.Events(), "Message Information []: No Data Loaded!"));

    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile("CR007.raw")));
    rig.config.GenCfg.CruiseName.Set("CR");
    const fs::path bin = rig.dir / "data" / "CR" / "bin";
    // The cruise's bin folder is created under the data root before the save that writes into it.
    fs::create_directories(bin);
    rig.op.Clear();
    // Scripted operator answers: Cancel for the first confirmation, then OK.
    rig.op.ScriptAnswers({false, true});
    EXPECT_EQ(rig.cast.SaveAsBin(true), ParaOk);
    EXPECT_FALSE(fs::exists(bin / "CR007.bin")) << "Cancel writes nothing";
    EXPECT_EQ(rig.op.Events().front(),
              "Confirm [Save As Binary File]: Save Current Data as: CR007.BIN -> Cancel");
    // The probe collection holds no loaded cast, so it refuses even though the rig's cast has
    // data.
    EXPECT_EQ(rig.probe.SaveAsBin(true), ParaFailed) << "the collection it is called on";
    EXPECT_FALSE(fs::exists(bin / "CR007.bin"));
    EXPECT_EQ(rig.cast.SaveAsBin(true), ParaOk);
    ASSERT_TRUE(fs::exists(bin / "CR007.bin"));
}

// ---- Text export --------------------------------------------------------------------------------

// A cast table filled by hand: pressure (3 file decimals), temperature (4) and time (in the
// general time unit), with a header and the text settings of the data export.
struct TTextRig : TAppEnv {
    // Both headers are attached to the cast's Loaded record; the cast header supplies the text of
    // header parameter 1000.
    TCastInfo header;
    TCastInfo cruise;
    // A reference, so every setting changed through cfg is what TxtSave reads from the
    // configuration.
    TTextFileCfg& cfg = config.DataTextCfg;

    TTextRig() {
        // Parameter 800 is given buffers but no rows; the position-column test fills it by hand.
        for (int n : {101, 110, 400, 800}) {
            TParameter* p = cast.Add(std::make_unique<TParameter>());
            p->SetDefPara(n);
            p->CreateBuffers(4);
        }
        // These decimals produce the printed widths, such as 1.5 as "1.500" and 10.25 as
        // "10.2500".
        cast.FindPara(101)->ParaText.Decimal[txt_File] = 3;
        cast.FindPara(110)->ParaText.Decimal[txt_File] = 4;
        // Header parameters live in the probe collection: 1000 prints the cast header's first
        // text, and 924 prints the line of column names.
        for (int n : {1000, 924}) {
            TParameter* p = probe.Add(std::make_unique<TParameter>());
            p->SetDefPara(n);
        }
        cast.Loaded.CastHeader = &header;
        cast.Loaded.CruiseHeader = &cruise;
        header.InfoStr[0].Set("CR007");
        // The cast starts one minute before midnight; the date-time time units add the time column
        // to this start.
        header.CastTime[0] = EncodeDateTime(2026, 3, 9, 23, 59, 0);
        // Reset to defaults, so every rig starts from the same export settings before the few
        // changed below.
        cfg = TTextFileCfg{};
        Columns({101, 110, 400});
        cfg.Separator = sep_space;
        cfg.Direction = Direction_Both;
        cfg.TimeUnit = Time_Second;
        genCfg.TimeUnit = Time_Second;
        // SaveAsTxt refuses a cast whose loaded type is none, so the rig poses as a cast read from
        // a binary file.
        cast.Loaded.TypeLoaded = FileTypeBinary;
        environ.DataRoot.Set((dir / "data").string() + "/");
    }
    // Sets the column count to the number of numbers given and copies them into the fixed list.
    void Columns(std::initializer_list<int> numbers) {
        cfg.ParaList.count = static_cast<int>(numbers.size());
        std::copy(numbers.begin(), numbers.end(), cfg.ParaList.List);
    }
    void Heads(std::initializer_list<int> numbers) {
        cfg.HeadList.count = static_cast<int>(numbers.size());
        std::copy(numbers.begin(), numbers.end(), cfg.HeadList.List);
    }
    // Rows of pressure, temperature and time; maxDown: the deepest row.
    void Table(const std::vector<std::array<TFlaggedValue, 3>>& rows, int maxDown) {
        const int numbers[] = {101, 110, 400};
        for (int c = 0; c < 3; ++c) {
            TLinearArray& s = *cast.FindPara(numbers[c])->SortedBuffer;
            s.Clear();
            for (const auto& row : rows)
                s.AddFV(row[c]);
        }
        cast.Bin.SortInfo.MaxIndex = static_cast<int>(rows.size()) - 1;
        cast.Bin.SortInfo.MaxDownIndex = maxDown;
    }
    // The deepest row is row 2 (3.5 dbar), so the down half is rows 0 to 2 and the up half is rows
    // 2 to 3.
    void FourRows() {
        Table({{{{1.5f, 0}, {10.25f, 0}, {0.0f, 0}}},
               {{{2.5f, 0}, {10.5f, 0}, {1.25f, 0}}},
               {{{3.5f, 0}, {10.75f, 0}, {2.5f, 0}}},
               {{{2.0f, 0}, {10.125f, 0}, {3.75f, 0}}}},
              2);
    }
    // Writes out.txt (or appends to it) and returns the whole file. A caller's start counter is
    // passed by reference so periodic exports can advance it; otherwise a local zero is used.
    std::string Export(bool append = false, bool onTimeout = false, std::int32_t* start = nullptr) {
        std::int32_t own = 0;
        EXPECT_TRUE(cast.TxtSave(dir / "out.txt", append, onTimeout, start ? *start : own));
        return test::ReadFileBytes(dir / "out.txt");
    }
};

// Only the separator changes between fields; every row ends with CR LF in each case.
TEST(CastTextExport, SeparatorsJoinTheFieldsOfEachRow) {
    struct Case {
        TTextSeparator separator;
        const char* expected;
    } cases[] = {
        {sep_space, "1.500 10.2500 0.000\r\n2.500 10.5000 1.250\r\n3.500 10.7500 2.500\r\n"
                    "2.000 10.1250 3.750\r\n"},
        {sep_tab, "1.500\t10.2500\t0.000\r\n2.500\t10.5000\t1.250\r\n3.500\t10.7500\t2.500\r\n"
                  "2.000\t10.1250\t3.750\r\n"},
        {sep_comma, "1.500,10.2500,0.000\r\n2.500,10.5000,1.250\r\n3.500,10.7500,2.500\r\n"
                    "2.000,10.1250,3.750\r\n"},
    };
    for (const Case& c : cases) {
        TTextRig rig;
        rig.FourRows();
        rig.cfg.Separator = c.separator;
        EXPECT_EQ(rig.Export(), c.expected) << int(c.separator);
    }
}

// With the deepest row at index 2: down gives rows 0 to 2 and up gives rows 2 to 3, so 3.5 appears
// in both. Both writes every row once, and none writes the first row only.
TEST(CastTextExport, DirectionChoosesTheRowsAndTheDeepestRowIsInBothHalves) {
    struct Case {
        TDisplayDirection direction;
        const char* expected;
    } cases[] = {
        {Direction_Down, "1.500\r\n2.500\r\n3.500\r\n"},
        {Direction_Up, "3.500\r\n2.000\r\n"},
        {Direction_Both, "1.500\r\n2.500\r\n3.500\r\n2.000\r\n"},
        {Direction_None, "1.500\r\n"},
    };
    for (const Case& c : cases) {
        TTextRig rig;
        rig.FourRows();
        rig.Columns({101});
        rig.cfg.Direction = c.direction;
        EXPECT_EQ(rig.Export(), c.expected) << int(c.direction);
    }
}

// Traced examples: 90 s is 1.5 min; 5400 s is 1.5 h; 43200 s is half a day. 3725.4 s is 1 h 2 min
// 5 s, and 3724.5 rounds to the even second 4. 3600000 s is 1000 h, of which only "000" is
// printed. 60 s after the start lands exactly on midnight, so only the day/month/year is printed.
TEST(CastTextExport, TimeColumnInEachUnit) {
    const TDateTime start = EncodeDateTime(2026, 3, 9, 23, 59, 0);
    struct Case {
        double seconds;
        TTimeUnit unit;
        const char* expected;
    } cases[] = {
        {90, Time_Second, "90.000"},
        {90, Time_Minute, "1.5000"},
        {5400, Time_hour, "1.50000"},
        {43200, Time_Day, "0.500000"},
        {3725.4, Time_hhhmmss, "001:02:05"},
        {3724.5, Time_hhhmmss, "001:02:04"}, // halves to the even second
        {3725.5, Time_hhhmmss, "001:02:06"},
        {3600000, Time_hhhmmss, "000:00:00"}, // only the last three hour digits
        {65.6, Time_hmsd, "000:01:05.600"},
        {30, Time_DateTime, "09/03/2026 23:59:30"},
        {60, Time_DateTime, "10/03/2026"}, // midnight exactly: the date alone
        {30.25, Time_DateTime_Hmsd, "09/03/2026 23:59:30.250"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportTimeText(c.seconds, c.unit, start), c.expected)
            << c.seconds << " s, unit " << int(c.unit);

    // In the file, the series counts in the general time unit (minutes here).
    TTextRig rig;
    // The series value 1.5 counts in the general unit (minutes), so 90 s is printed in the
    // hours-minutes-seconds-milliseconds form as 000:01:30.000.
    rig.genCfg.TimeUnit = Time_Minute;
    rig.cfg.TimeUnit = Time_hmsd;
    rig.Columns({400});
    rig.Table({{{{0, 0}, {0, 0}, {1.5f, 0}}}}, 0);
    EXPECT_EQ(rig.Export(), "000:01:30.000\r\n");
}

// The German locale prints a decimal comma, but the export must keep the point. Results are
// gathered first and checked only after both the C and C++ global locales are restored. Traced:
// 123456.789 rounds to eight significant digits, 123456.79, then is padded to three decimals.
// 1.5e8 switches to exponent form. -0.00001 prints without a minus sign.
TEST(CastTextExport, NumbersKeepEightDigitsAndThePointWhateverTheLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE is not installed";
    const std::locale savedCpp = std::locale::global(std::locale("de_DE.UTF-8"));
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {10.0, 3, "10.000"},    {123456.789, 3, "123456.790"}, // 8 significant digits, then zeros
        {-0.00001, 3, "0.000"}, {1.5e8, 2, "1.5000000E+08"},   {-2.25, 0, "-2"},
    };
    std::vector<std::string> got;
    for (const Case& c : cases)
        got.push_back(ExportNumberText(c.value, c.decimals));
    std::locale::global(savedCpp);
    std::setlocale(LC_ALL, saved.c_str());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(got[i], cases[i].expected) << cases[i].value;
}

// YMinus negates the vertical column, so 10 prints as -10.000. The minute position format splits
// 45.5125 degrees into 45 degrees and 0.5125 * 60 = 30.75 minutes.
TEST(CastTextExport, NegatedVerticalAxisAndPositionColumn) {
    TTextRig rig;
    rig.Table({{{{10.0f, 0}, {4.0f, 0}, {0, 0}}}}, 0);
    rig.cast.FindPara(800)->SortedBuffer->AddFV({45.5125f, 0});
    rig.Columns({101, 800});
    rig.cfg.YMinus = 1;
    rig.cfg.PosFormat = Pos_Minute;
    // The literal is split after \xB0 because a hex escape would otherwise swallow the following
    // digits "30".
    EXPECT_EQ(rig.Export(), "-10.000 45\xB0"
                            "30.7500\r\n")
        << "the degree sign is the byte 0xB0";
}

// A flagged field is printed with "**" after it, and its row is written only when exactly one of
// ShowFlagged and the data-error button is on. The unflagged second row is always written.
TEST(CastTextExport, FlaggedFieldIsMarkedAndItsRowWrittenWhenExactlyOneSwitchIsSet) {
    struct Case {
        bool showFlagged, button, written;
    } cases[] = {
        {false, false, false},
        {true, false, true},
        {false, true, true},
        {true, true, false},
    };
    for (const Case& c : cases) {
        TTextRig rig;
        rig.Table({{{{1.0f, 0}, {7.5f, 1}, {2.0f, 0}}}, {{{2.0f, 0}, {7.25f, 0}, {3.0f, 0}}}}, 1);
        rig.config.DataValidation.ShowFlagged = c.showFlagged;
        // The button setting is global state, so it is switched off again right after the export
        // to keep it from reaching later cases.
        SetShowDataErrorButton(c.button);
        const std::string text = rig.Export();
        SetShowDataErrorButton(false);
        const std::string second = "2.000 7.2500 3.000\r\n";
        EXPECT_EQ(text, c.written ? "1.000 7.5000** 2.000\r\n" + second : second)
            << c.showFlagged << c.button;
    }
}

// Mean smoothing of length 2 changes the printed column only when the export asks for smoothing.
// The last row is (10.75 + 10.125) / 2 = 10.4375.
TEST(CastTextExport, SmoothedColumnWhenAskedAndTheParameterSmooths) {
    for (const bool useSmoothing : {false, true}) {
        TTextRig rig;
        rig.FourRows();
        rig.Columns({110});
        TParameter& temp = *rig.cast.FindPara(110);
        temp.ParaSmooth.SmoothType = Smo_Mean;
        temp.ParaSmooth.FilterLength(Smo_Mean) = 2;
        rig.cfg.UseSmoothing = useSmoothing;
        // Running means of two rows: 10.25, (10.25 + 10.5) / 2, (10.5 + 10.75) / 2, ...
        EXPECT_EQ(rig.Export(), useSmoothing ? "10.2500\r\n10.3750\r\n10.6250\r\n10.4375\r\n"
                                             : "10.2500\r\n10.5000\r\n10.7500\r\n10.1250\r\n");
    }
}

// Oxygen 130 exists only in the probe collection, so the cast has no series for it. Its column
// prints as zero with the probe parameter's two decimals, marked "**", and the row is still
// written.
TEST(CastTextExport, ColumnTheCastDoesNotHoldIsMarkedWithoutHidingTheRows) {
    TTextRig rig;
    rig.FourRows();
    TParameter* oxygen = rig.probe.Add(std::make_unique<TParameter>());
    oxygen->SetDefPara(130);
    oxygen->ParaText.Decimal[txt_File] = 2;
    rig.Columns({101, 130});
    rig.cfg.Direction = Direction_None;
    EXPECT_EQ(rig.Export(), "1.500 0.00**\r\n");
}

// Header lines precede the rows. With AddPrompt, each header line starts with its parameter's file
// prompt: "Cast: " for 1000, nothing for 924. The 924 line joins the columns' file names with the
// separator.
TEST(CastTextExport, HeaderLinesComeFirstWithTheirPrompts) {
    TTextRig rig;
    rig.FourRows();
    rig.cfg.Direction = Direction_None;
    rig.Heads({1000, 924});
    rig.cfg.AddPrompt = 1;
    rig.probe.FindPara(1000)->ParaText.ParaStr[txt_File].Set("Cast: ");
    rig.probe.FindPara(924)->ParaText.ParaStr[txt_File].Set("");
    rig.cast.FindPara(101)->ParaText.ParaStr[txt_File].Set("Pres");
    rig.cast.FindPara(110)->ParaText.ParaStr[txt_File].Set("Temp");
    rig.cast.FindPara(400)->ParaText.ParaStr[txt_File].Set("Time");
    EXPECT_EQ(rig.Export(), "Cast: CR007\r\nPres Temp Time\r\n1.500 10.2500 0.000\r\n");
}

// With MaxIndex -1 the four rows of storage created by the rig are not exported; only the header
// line is written.
TEST(CastTextExport, TableWithoutRowsExportsTheHeaderAlone) {
    TTextRig rig;
    rig.Heads({1000});
    rig.Table({}, -1);
    EXPECT_EQ(rig.Export(), "CR007\r\n") << "no row 0 made of unused storage";
}

// In periodic mode (append and on-timeout both set), start holds the index of the next row to
// write. With no rows, no file is created and start stays 0. Two rows write the header and rows 0
// to 1, setting start to 2. Four rows then append only rows 2 to 3, setting it to 4. A call with
// no new rows appends nothing.
TEST(CastTextExport, PeriodicExportWritesTheHeaderOnceAndThenOnlyNewRows) {
    TTextRig rig;
    rig.Heads({1000});
    rig.Columns({101});
    const fs::path file = rig.dir / "out.txt";
    std::int32_t start = 0;

    rig.Table({}, -1);
    EXPECT_TRUE(rig.cast.TxtSave(file, true, true, start));
    EXPECT_FALSE(fs::exists(file)) << "nothing binned yet: the header waits for the first rows";
    EXPECT_EQ(start, 0);

    rig.Table({{{{1, 0}, {0, 0}, {0, 0}}}, {{{2, 0}, {0, 0}, {0, 0}}}}, 1);
    EXPECT_EQ(rig.Export(true, true, &start), "CR007\r\n1.000\r\n2.000\r\n");
    EXPECT_EQ(start, 2);

    rig.Table({{{{1, 0}, {0, 0}, {0, 0}}},
               {{{2, 0}, {0, 0}, {0, 0}}},
               {{{3, 0}, {0, 0}, {0, 0}}},
               {{{2.5f, 0}, {0, 0}, {0, 0}}}},
              2);
    EXPECT_EQ(rig.Export(true, true, &start), "CR007\r\n1.000\r\n2.000\r\n3.000\r\n2.500\r\n");
    EXPECT_EQ(start, 4);
    EXPECT_EQ(rig.Export(true, true, &start), "CR007\r\n1.000\r\n2.000\r\n3.000\r\n2.500\r\n")
        << "no new row, nothing appended";

    // Not periodic: the file is written again whole.
    EXPECT_EQ(rig.Export(), "CR007\r\n1.000\r\n2.000\r\n3.000\r\n2.500\r\n");
}

// An empty column list and an unknown parameter number both make TxtSave return false before any
// file is created. The error is logged under TxtSave and shown to the operator as a warning.
TEST(CastTextExport, ColumnListFaultIsToldAndNothingIsWritten) {
    struct Case {
        std::vector<int> columns;
        const char* message;
    } cases[] = {
        {{}, "Parameter list empty"},
        {{101, 4242}, "Parameter not found:  - 4242"},
    };
    for (const Case& c : cases) {
        TTextRig rig;
        rig.FourRows();
        rig.cfg.ParaList.count = static_cast<int>(c.columns.size());
        std::copy(c.columns.begin(), c.columns.end(), rig.cfg.ParaList.List);
        std::int32_t start = 0;
        EXPECT_FALSE(rig.cast.TxtSave(rig.dir / "out.txt", false, false, start));
        EXPECT_FALSE(fs::exists(rig.dir / "out.txt"));
        EXPECT_TRUE(rig.Logged(std::string("Error in TParamCollection.TxtSave") + c.message));
        EXPECT_TRUE(Has(rig.op.Events(), std::string("Message Warning [Warning]: Cannot export "
                                                     "parameters!\r\n") +
                                             c.message));
    }
}

// The text file takes the stem of the loaded file's name (CR007) and goes into the cruise's txt
// folder under the data root. An empty data root refuses the save instead of writing under the
// working folder. Once the manual extraction folder is enabled, the file goes there instead.
TEST(CastTextExport, SaveAsTxtWritesIntoTheCruiseTextFolderOrTheManualOne) {
    TTextRig rig;
    rig.FourRows();
    rig.Columns({101});
    rig.cast.Loaded.TypeLoaded = FileTypeNone;
    EXPECT_EQ(rig.cast.SaveAsTxt(), ParaFailed);

    rig.cast.Loaded.TypeLoaded = FileTypeBinary;
    rig.cast.Loaded.FileLoaded = "/somewhere/CR007.bin";
    rig.genCfg.CruiseName.Set("CR");
    rig.environ.DataRoot.Set("");
    EXPECT_EQ(rig.cast.SaveAsTxt(), ParaFailed) << "no folder taken from the working folder";
    EXPECT_FALSE(fs::exists("CR"));
    rig.environ.DataRoot.Set((rig.dir / "data").string() + "/");
    EXPECT_EQ(rig.probe.SaveAsTxt(), ParaFailed) << "the collection it is called on";
    EXPECT_EQ(rig.cast.SaveAsTxt(), ParaOk);
    EXPECT_EQ(test::ReadFileBytes(rig.dir / "data" / "CR" / "txt" / "CR007.txt"),
              "1.500\r\n2.500\r\n3.500\r\n2.000\r\n");

    rig.config.ExtractionFoldersCfg.ManualExtractionFolderEnabled = 1;
    rig.config.ExtractionFoldersCfg.ManualExtractionFolderName.Set((rig.dir / "manual").string());
    EXPECT_EQ(rig.cast.SaveAsTxt(), ParaOk);
    EXPECT_TRUE(fs::exists(rig.dir / "manual" / "CR007.txt"));
}

// ---- Text read-back -----------------------------------------------------------------------------

std::vector<TFlaggedValue> Series(const TParamCollection& col, int number) {
    // Copies the Count() rows of the parameter's sorted series so whole series can be compared as
    // vectors.
    const TLinearArray& s = *col.FindPara(number)->SortedBuffer;
    return std::vector<TFlaggedValue>(s.Data(), s.Data() + s.Count());
}

// One header line (for 1000) is consumed first. Only whole, space-separated lines of numbers
// become rows: tab and comma lines, text, a "**" field, a letter, and a final line without LF are
// all skipped. A missing third field reads as an invalid value, "1e1" reads as 10, and a bare LF
// ends a line as well as CR LF.
TEST(CastTextRead, OnlyWholeLinesOfNumbersAreRead) {
    TTextRig rig;
    rig.Heads({1000});
    const fs::path file = rig.dir / "in.txt";
    WriteBytes(file, "CR007\r\n"
                     "  10.5  2.25\r\n"  // the third field is missing
                     "1 2\r\n"           // too short
                     "1.0\t2.0\t3.0\r\n" // tab-separated
                     "1.0,2.0,3.0\r\n"   // comma-separated
                     "Col 1 : Pres [dbar]\r\n"
                     "3.0 4.0** 5.0\r\n"       // flagged
                     "20.5 3.5x 001:00:01\r\n" // a letter
                     "  20.5 3.5 1e1\n"
                     "7.0 8.0 9.0"); // no LF: not a line yet
    // Preset so the check below shows the read replaces the binning record: both indices become
    // the last row read, 1.
    rig.cast.Bin.SortInfo.MaxIndex = 99;
    ASSERT_TRUE(rig.cast.TxtRead(file));
    EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeText);
    EXPECT_EQ(rig.cast.Loaded.FileLoaded, file);
    EXPECT_EQ(rig.cast.Bin.SortInfo.MaxIndex, 1);
    EXPECT_EQ(rig.cast.Bin.SortInfo.MaxDownIndex, 1);
    const auto pres = Series(rig.cast, 101), temp = Series(rig.cast, 110),
               time = Series(rig.cast, 400);
    ASSERT_EQ(pres.size(), 2u);
    ASSERT_EQ(temp.size(), 2u);
    ASSERT_EQ(time.size(), 2u);
    EXPECT_EQ(pres[0], (TFlaggedValue{10.5f, 0}));
    EXPECT_EQ(temp[0], (TFlaggedValue{2.25f, 0}));
    EXPECT_EQ(time[0], InvalidFV);
    EXPECT_EQ(pres[1], (TFlaggedValue{20.5f, 0}));
    EXPECT_EQ(time[1], (TFlaggedValue{10.0f, 0}));
}

// Times become seconds: 001:02:05 is 3600 + 120 + 5 = 3725, and 12:34:56 is 45296. A number
// followed by a remnant keeps the number with flag 1. Empty text and a lone minus read as invalid
// values. Four parts, a minute of 75 and empty parts give no value, which fails the line.
TEST(CastTextRead, FieldsAsTimesNumbersOrFlaggedRemnants) {
    struct Case {
        const char* field;
        bool decoded;
        TFlaggedValue value;
    } cases[] = {
        {"", true, InvalidFV},
        {"2.5", true, {2.5f, 0}},
        {"-1.25E2", true, {-125.0f, 0}},
        {"1.5-2", true, {1.5f, 1}},
        {"-", true, InvalidFV},
        {"001:02:05", true, {3725.0f, 0}},
        {"000:01:05.600", true, {65.6f, 0}},
        {"12:34:56", true, {45296.0f, 0}},
        {"1:2:3:4", false, {}},
        {"1:75:00", false, {}},
        {"::", false, {}},
    };
    for (const Case& c : cases) {
        const auto v = ReadExportField(c.field);
        ASSERT_EQ(v.has_value(), c.decoded) << c.field;
        if (v) {
            EXPECT_EQ(*v, c.value) << c.field;
        }
    }
}

// Two header parameters but only one line in the file: the header reader hits end of file. A field
// that is no time makes the data part fail, and a missing file fails the whole read.
TEST(CastTextRead, HeaderCutShortOrUndecodableTimeFails) {
    TTextRig rig;
    rig.Heads({1000, 924});
    const fs::path file = rig.dir / "in.txt";
    WriteBytes(file, "CR007\r\n");
    EXPECT_FALSE(rig.cast.TxtRead(file));
    EXPECT_TRUE(rig.Logged("Error in TParamCollection.TxtRead.ReadHeaderTProbeCollection.TxtRead."
                           "ReadHeader: End of file detected"));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Txt file read hedaer"));
    EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeNone);

    WriteBytes(file, "CR007\r\nPres\r\n1.0 2.0 1:2:3:4\r\n");
    EXPECT_FALSE(rig.cast.TxtRead(file));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Txt file read data"));
    EXPECT_FALSE(rig.cast.TxtRead(rig.dir / "missing.txt"));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Txt file read"));
}

// Tolerances are half the printed step plus slack. Pressure has 3 decimals (0.0005) and
// temperature 4 (0.00005); the time step depends on the unit, for example 4 decimals of a minute,
// 0.0001 min = 0.006 s. The pressure is exported negated, yet it must read back with its original
// sign under the same settings.
TEST(CastTextRead, SpaceSeparatedExportReadsBackToThePrintedPrecision) {
    struct Case {
        TTimeUnit unit;
        double timeStep; // printed resolution of the time column [s]
    } cases[] = {{Time_Second, 0.001}, {Time_Minute, 0.006}, {Time_hhhmmss, 1}, {Time_hmsd, 0.001}};
    for (const Case& c : cases) {
        TTextRig rig;
        rig.Heads({1000, 924});
        rig.cfg.YMinus = 1;
        rig.cfg.TimeUnit = c.unit;
        rig.genCfg.TimeUnit = Time_Second;
        std::vector<std::array<TFlaggedValue, 3>> rows;
        // Forty rows with the deepest at index 25. Pressure climbs from 1 to about 39.5 dbar, and
        // the time column reaches about 162.5 s.
        for (int i = 0; i < 40; ++i)
            rows.push_back(
                {{{1.0f + i * 0.987654f, 0}, {12.0f - i * 0.0312345f, 0}, {i * 4.16666f, 0}}});
        rig.Table(rows, 25);
        const std::string text = rig.Export();
        ASSERT_TRUE(rig.cast.TxtRead(rig.dir / "out.txt"));
        const auto pres = Series(rig.cast, 101), temp = Series(rig.cast, 110),
                   time = Series(rig.cast, 400);
        ASSERT_EQ(pres.size(), rows.size()) << text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(pres[i].value, rows[i][0].value, 0.0005 + 1e-5) << i;
            EXPECT_NEAR(temp[i].value, rows[i][1].value, 0.00005 + 1e-6) << i;
            EXPECT_NEAR(time[i].value, rows[i][2].value, c.timeStep / 2 + 1e-4) << i;
            EXPECT_EQ(pres[i].flag + temp[i].flag + time[i].flag, 0) << i;
        }
    }
}

// ---- Raw file replay ----------------------------------------------------------------------------

TEST(CastRawReplay, ReplayedTwiceGivesByteIdenticalBinaryFiles) {
    TBinRig rig;
    const fs::path raw = rig.WriteProfile();
    ASSERT_TRUE(ReplayRawFile(rig.cast, raw));
    EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeRaw);
    EXPECT_EQ(rig.cast.Loaded.FileLoaded, raw);
    const int frames = rig.cast.Acqui.RawIndex;
    EXPECT_EQ(frames, 44);
    EXPECT_EQ(rig.header.DataSetNb, frames);
    EXPECT_TRUE(rig.Logged("Start Import RawFile " + raw.string()));
    EXPECT_TRUE(rig.Logged("Import Raw File completed"));
    EXPECT_TRUE(rig.Logged("End import Raw File Num.Frame[44] Invalid Frame[0]Validate errors[0]"));
    EXPECT_TRUE(rig.Logged("CRC Error[0] TIME Error[0]"));
    ASSERT_EQ(rig.cast.BinSave(rig.dir / "first.bin"), ParaOk);

    ASSERT_TRUE(ReplayRawFile(rig.cast, raw));
    EXPECT_EQ(rig.cast.Acqui.RawIndex, frames);
    ASSERT_EQ(rig.cast.BinSave(rig.dir / "second.bin"), ParaOk);
    EXPECT_EQ(test::ReadFileBytes(rig.dir / "first.bin"),
              test::ReadFileBytes(rig.dir / "second.bin"));

    // The same as the pipeline driven frame by frame on a fresh collection.
    TParamCollection fresh;
    rig.Prepare(fresh);
    fresh.SetSortInfo();
    {
        test::TReplay replay(fresh, raw);
        replay.Run();
        fresh.DoAcquiEnd();
    }
    ASSERT_EQ(fresh.BinSave(rig.dir / "direct.bin"), ParaOk);
    EXPECT_EQ(test::ReadFileBytes(rig.dir / "direct.bin"),
              test::ReadFileBytes(rig.dir / "first.bin"));
}

// A GPS record that is no place on the globe leaves the cast's start position unknown instead of
// making it the cast's place.
TEST(CastRawReplay, GpsRecordsThatAreNoPlaceLeaveTheStartPositionUnknown) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float latitude, longitude;
        bool known;
    } cases[] = {
        {"a fix", -17.5f, -37.25f, true},
        {"latitude not a number", nan, -37.25f, false},
        {"infinite longitude", -17.5f, inf, false},
        {"latitude beyond 90", 91.0f, 10.0f, false},
        {"longitude beyond 180", -17.5f, 200.0f, false},
        {"latitude of a damaged record", -7.4e24f, 10.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBinRig rig;
        TParaList& gps = rig.environ.NMEAParaList;
        gps.count = 3;
        gps.List[0] = 800;
        gps.List[1] = 801;
        gps.List[2] = 808;
        // The GPS values follow the frame's channels, before the computed parameters.
        for (int i = rig.cast.Count() - 1; i >= 0; --i)
            if (const TParaType t = rig.cast.Items(i)->ParaType(); t == Pt_Calc || t == Pt_CWC)
                rig.cast.Delete(i);
        // After the GPS parameters are added, the probe info and both buffers are rebuilt for the
        // new layout, and the frame info must then use NMEA.
        ASSERT_TRUE(rig.cast.AddNMEAAndExternalParameter());
        ASSERT_TRUE(rig.cast.BuildProbeInfo());
        ASSERT_TRUE(rig.cast.InitRoundBuffer());
        ASSERT_TRUE(rig.cast.InitLinearBuffer());
        ASSERT_TRUE(rig.cast.FrameInfo.UseNmea);
        const TExtended unknown = TExtended::FromDouble(std::numeric_limits<double>::quiet_NaN());
        // Both coordinates start as NaN, so a known value afterwards can only come from the
        // replayed GPS records.
        rig.header.latitude.fill(unknown);
        rig.header.longitude.fill(unknown);
        const fs::path raw = rig.WriteProfile();
        // Every frame's record: a spare float, latitude, longitude and the fix quality.
        std::string records;
        // Sixty 16-byte records, more than the profile's 44 frames, written to the .ext file
        // beside cast.raw.
        for (int k = 0; k < 60; ++k)
            for (const float v : {0.0f, c.latitude, c.longitude, 1.0f})
                records.append(reinterpret_cast<const char*>(&v), sizeof v);
        WriteBytes(rig.dir / "cast.ext", records);
        // The frames as a live cast under way takes them: only a cast on line takes its place
        // from the GPS (a replay keeps the place the cast recorded).
        rig.cast.Acqui.ProbeOnLine = true;
        rig.cast.Acqui.S_RTStatus = rt_run;
        rig.header.CastTime[0] = Clock().Now();
        ASSERT_TRUE(ReplayRawFile(rig.cast, raw));
        const long double lat = rig.header.latitude[0].ToLongDouble();
        const long double lon = rig.header.longitude[0].ToLongDouble();
        // Known means at least one coordinate is a known value; for a valid fix both must equal
        // the record's floats exactly.
        EXPECT_EQ(IsKnownValue(lat) || IsKnownValue(lon), c.known) << lat << " " << lon;
        if (c.known) {
            EXPECT_EQ(lat, c.latitude);
            EXPECT_EQ(lon, c.longitude);
        }
    }
}

// A nine-byte file is reported as empty and a missing file as a read error. Both refusals leave
// the type at none, and the progress display is ended with 0/0.
TEST(CastRawReplay, EmptyOrMissingRawFileIsRefused) {
    TBinRig rig;
    WriteBytes(rig.dir / "short.raw", std::string(9, '\x01'));
    EXPECT_FALSE(ReplayRawFile(rig.cast, rig.dir / "short.raw"));
    EXPECT_TRUE(rig.Logged("ParamCollection error ReadRawFileRaw File is empty, import aborted"));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Raw file read"));
    EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeNone);

    rig.op.Clear();
    EXPECT_FALSE(ReplayRawFile(rig.cast, rig.dir / "missing.raw"));
    EXPECT_TRUE(Has(rig.op.Events(), "Message Error [Error]: Raw file read"));
    EXPECT_EQ(rig.op.Events().back(), "Progress Import Raw File 0/0")
        << "the progress display ends";

    // While another data source runs, the collection it may be filling is left alone.
    ASSERT_TRUE(ReplayRawFile(rig.cast, rig.WriteProfile()));
    const int rows = rig.cast.Bin.SortInfo.MaxIndex;
    const auto running = TRawStream::Create(&rig.cast);
    rig.cast.DoAcqui(*running); // attaches the source, which has no file and gives no frame
    EXPECT_FALSE(ReplayRawFile(rig.cast, rig.dir / "cast.raw"));
    // Detached right after the refused call, so the collection is left without a source before the
    // checks.
    rig.cast.DetachFrameSource();
    EXPECT_TRUE(rig.Logged("ParamCollection error ReadRawFileanother data source is running"));
    EXPECT_EQ(rig.cast.Bin.SortInfo.MaxIndex, rows);
    EXPECT_EQ(rig.cast.Loaded.TypeLoaded, FileTypeRaw);
}

// A realistic cast is binned frame by frame and salinity 404 is computed from the binned inputs.
// Separately, the same raw file is imported, exported as text and read back. Every row must be
// valid, unflagged and within half the printed step of the direct binning.
TEST(CastRawReplay, RealCastImportedAndExportedAgreesWithItsDirectBinning) {
    TAppEnv env;
    TCastInfo header;
    TBottlesCollection bottles;
    TAcquiCfg& acq = env.config.AcquiCfg;
    acq.AcquiMode = AM_Pressure;
    acq.VertUnit = vu_dbar;
    acq.VertStep = TExtended::FromDouble(1);
    acq.VertFirst = TExtended::FromDouble(1);
    acq.VertMean = 1;
    acq.VertMeanItv = TExtended::FromDouble(1);
    acq.VertAlghMethod = TExtended::FromDouble(1);
    acq.AutoStart = SM_Manual;
    // Unlike TBinRig, data validation is active here, with datasetCount 10 and maxPresInterval
    // 0.75.
    env.config.DataValidation.datasetCount = 10;
    env.config.DataValidation.maxPresInterval = 0.75f;
    const auto prepare = [&](TParamCollection& col) {
        test::BuildDF6Cast(col, test::TRealCast::Channels());
        EXPECT_TRUE(col.InitRoundBuffer());
        EXPECT_TRUE(col.InitLinearBuffer());
        col.Loaded.CastHeader = &header;
        col.Loaded.Bottles = &bottles;
    };
    prepare(env.cast);
    const fs::path raw = env.dir / "real.raw";
    test::WriteDF6(env.cast, raw, test::RealCast().rows);

    // Binned directly, frame by frame, with the salinity computed from the binned inputs.
    TParamCollection direct;
    prepare(direct);
    direct.SetSortInfo();
    {
        test::TReplay replay(direct, raw);
        replay.Run();
        direct.DoAcquiEnd();
    }
    TParameter* salinity = direct.FindPara(404);
    ASSERT_NE(salinity, nullptr);
    // The index 0 passed to ValueContextOf is given as-is; CalcUpdated must succeed for the export
    // to have salinity values to compare.
    ASSERT_TRUE(
        salinity->CalcUpdated(ValueContextOf(direct, env.genCfg, env.config.DataValidation, 0)));

    // Imported, exported, read back.
    ASSERT_TRUE(ReplayRawFile(env.cast, raw));
    TTextFileCfg& cfg = env.config.DataTextCfg;
    cfg = TTextFileCfg{};
    cfg.ParaList.count = 3;
    cfg.ParaList.List[0] = 101;
    cfg.ParaList.List[1] = 110;
    cfg.ParaList.List[2] = 404;
    cfg.Direction = Direction_Both;
    std::int32_t start = 0;
    ASSERT_TRUE(env.cast.TxtSave(env.dir / "real.txt", false, false, start));
    const int rows = direct.Bin.SortInfo.MaxIndex + 1;
    ASSERT_GT(rows, 100);
    // After a whole (non-periodic) export, start equals the number of rows written.
    EXPECT_EQ(start, rows);
    ASSERT_TRUE(env.cast.TxtRead(env.dir / "real.txt"));
    for (int number : {101, 110, 404}) {
        const TParameter& p = *direct.FindPara(number);
        // Half of the last printed digit; for 3 file decimals this is 0.0005. The relative slack
        // covers float rounding of large values.
        const double halfStep = 0.5 * std::pow(10.0, -p.ParaText.Decimal[txt_File]);
        const auto read = Series(env.cast, number);
        ASSERT_EQ(static_cast<int>(read.size()), rows) << number;
        for (int i = 0; i < rows; ++i) {
            const TFlaggedValue want = p.SortedBuffer->AtFV(i);
            ASSERT_TRUE(want.Valid()) << number << " row " << i;
            ASSERT_EQ(read[i].flag, 0) << number << " row " << i;
            ASSERT_NEAR(read[i].value, want.value, halfStep * 1.0001 + 1e-5 * std::fabs(want.value))
                << number << " row " << i;
        }
    }
}

// A cast stored in a cruise is reprocessed: its raw file is replayed, saved to its bin path, and
// its header written back to the cruise file. After reopening, the header counts the 40 frames and
// the binary file gives back the 8 bins.
TEST(CastRawReplay, StoredCastIsReprocessedIntoItsBinaryFileAndCruiseEntry) {
    TBinRig rig;
    rig.probe.DefaultParamCol();
    rig.genCfg.CruiseName.Set("CR");
    const fs::path root = rig.dir / "data";
    fs::create_directories(root);
    TParamCollection held;
    TCruisefile file(held);
    ASSERT_TRUE(file.NewCruise(root, [](TCastInfo& c) {
        c.InfoStr[1].Set("CR");
        c.InfoStr[2].Set("CR");
        return true;
    }));
    ASSERT_TRUE(file.AddNextCast());
    test::BuildDF6Cast(held, {101, 110, 120});
    ASSERT_TRUE(file.AppendCast(true));
    // Forty frames with pressure from 0.5 to 0.5 + 39 * 0.2 = 8.3 dbar, which bins into rows for 1
    // to 8 dbar.
    test::WriteDF6(held, file.RawPath(), [] {
        std::vector<TFrameRow> rows;
        for (int k = 0; k < 40; ++k)
            rows.push_back({1 + k * 0.25, {0.5 + k * 0.2, 10.0, 40.0}});
        return rows;
    }());

    // The cast as a stored cast is opened: header and probe block from the cruise file.
    const fs::path cruise = root / "CR" / "CR.cru";
    // Used for both openings, so the second one sees only what the first pass wrote to the cruise
    // and binary files. The collection's Loaded record points into the cruise file's cast info,
    // where WriteCastNb takes the header from.
    const auto open = [&] {
        EXPECT_TRUE(file.OpenCruiseFile(cruise));
        EXPECT_TRUE(file.ReadCastNb(1));
        held.Loaded.CastHeader = &file.CastInfoc.Cast;
        held.Loaded.CruiseHeader = &file.CastInfoc.Cruise;
        held.Loaded.Bottles = &file.CastInfoc.Bottles;
        EXPECT_TRUE(held.InitRoundBuffer());
        EXPECT_TRUE(held.InitLinearBuffer());
    };
    open();
    ASSERT_TRUE(ReplayRawFile(held, file.RawPath()));
    ASSERT_EQ(held.BinSave(file.BinPath()), ParaOk);
    // Writes the header filled by the replay, including its frame count, back into cast 1's entry.
    ASSERT_TRUE(file.WriteCastNb());
    const int rows = held.Bin.SortInfo.MaxIndex + 1;
    ASSERT_EQ(rows, 8) << "1 to 8 dbar";
    file.CloseCruiseFile();

    open();
    EXPECT_EQ(file.CastInfoc.Cast.DataSetNb, 40) << "the cruise entry counts the frames";
    ASSERT_TRUE(held.BinRead(file.BinPath()));
    EXPECT_EQ(held.Bin.SortInfo.MaxIndex + 1, rows);
    // Row 7 is the last bin, reading back as 8 dbar.
    EXPECT_FLOAT_EQ(held.FindPara(101)->SortedBuffer->AtFV(7).value, 8.0f);
    file.CloseCruiseFile();
}

} // namespace
} // namespace marevo
