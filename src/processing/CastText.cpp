// The text export of a cast and its read-back.

#include "parameters/ParaNumbers.h"
#include "processing/CastFiles.h"

#include "foundation/DateTime.h"
#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "foundation/ShortString.h"
#include "foundation/Stream.h"
#include "foundation/Words.h"
#include "parameters/Units.h"
#include "processing/Collections.h"
#include "processing/DerivedColumns.h"
#include "processing/FormulaSettings.h"
#include "processing/HeaderText.h"
#include "processing/ParaValueContext.h"
#include "processing/ParamCollection.h"
#include "records/CastInfo.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "records/GenConfig.h"
#include "records/OutputFiles.h"
#include "records/Settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// HeaderString's kind of the data export.
constexpr int DataExport = 0;

// Ends each header line and each data row.
constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view FlagMark = "**";

// Any separator setting other than tab or comma writes a space between columns.
std::string_view SeparatorOf(std::uint8_t separator) {
    switch (separator) {
    case sep_tab: return "\t";
    case sep_comma: return ",";
    default: return " ";
    }
}

// Only spaces are cut, not tabs, so "  45 12.5 N " gives "45 12.5 N"; an empty or all-space text
// gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "hhh:mm:ss" of a whole number of seconds; the hours keep their last three digits.
std::string ClockText(long long seconds) {
    // The sign is set apart so the digits come from the absolute value: -65 gives "-000:01:05",
    // and 3725 gives "001:02:05".
    const std::string sign = seconds < 0 ? "-" : "";
    seconds = std::llabs(seconds);
    return sign + RightChars("000" + std::to_string(seconds / 3600), 3) + ":" +
           RightChars("00" + std::to_string(seconds % 3600 / 60), 2) + ":" +
           RightChars("00" + std::to_string(seconds % 60), 2);
}

// "dd/MM/yyyy HH:mm:ss", the time left out at midnight exactly.
std::string DateTimeText(TDateTime t) {
    // Returns an empty text for an unknown start.
    if (!IsKnownValue(t))
        return {}; // a cast whose start is unknown
    const std::string date = FormatDateTime("dd/MM/yyyy", t);
    // A time of day of exactly zero writes the date alone.
    return TimeOf(t) == 0 ? date : date + " " + FormatDateTime("HH:mm:ss", t);
}

// The stored count is held within 0..MaxParaListCount, so a bad count in the settings never
// indexes past List.
int ListCount(const TParaList& list) {
    return std::clamp(list.count, 0, MaxParaListCount);
}

// Seconds as read back, into the time parameter's unit (general settings).
long double TimeFromSeconds(const TGenConfig& gen, long double seconds) {
    // The divisor is the number of seconds in one unit, the inverse of the multiplication TxtSave
    // does on export.
    return seconds / TimeDivisor(gen.TimeUnit);
}

// The whole text must be read as one number of zero or more; from_chars takes a leading '-', which
// the final check refuses. An empty text, a trailing character or an overflowing number gives
// false.
bool ParseDigits(std::string_view text, long long& value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// "h:mm:ss" or "h:mm:ss.ddd" (any number of hour digits) as seconds.
std::optional<long double> ClockSeconds(std::string_view field) {
    // A single leading minus is taken off here and put back on the total at the end.
    bool negative = false;
    if (!field.empty() && field.front() == '-') {
        negative = true;
        field.remove_prefix(1);
    }
    // Exactly two colons are needed: "1:02" and "1:02:03:04" both give nullopt.
    const auto c1 = field.find(':');
    const auto c2 = c1 == std::string_view::npos ? c1 : field.find(':', c1 + 1);
    if (c2 == std::string_view::npos || field.find(':', c2 + 1) != std::string_view::npos)
        return std::nullopt;
    std::string_view secondsText = field.substr(c2 + 1);
    long long ms = 0;
    // One to three fraction digits are scaled up to milliseconds, so ".5" becomes 500 and ".25"
    // becomes 250.
    if (const auto dot = secondsText.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = secondsText.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 3 || !ParseDigits(fraction, ms))
            return std::nullopt;
        for (std::size_t k = fraction.size(); k < 3; ++k)
            ms *= 10;
        secondsText = secondsText.substr(0, dot);
    }
    long long h = 0, m = 0, s = 0;
    // Hours take any number of digits, while minutes and seconds must not exceed 59 and seconds
    // have at most two digits.
    if (!ParseDigits(field.substr(0, c1), h) ||
        !ParseDigits(field.substr(c1 + 1, c2 - c1 - 1), m) || !ParseDigits(secondsText, s) ||
        m > 59 || s > 59 || secondsText.size() > 2)
        return std::nullopt;
    // For example, "12:30:05.25" gives 12*3600 + 30*60 + 5 + 0.25 = 45005.25 seconds.
    const long double total = h * 3600.0L + m * 60.0L + s + ms / 1000.0L;
    return negative ? -total : total;
}

} // namespace

// Derived numbers are computed into a parameter the column holds itself; own stays false if that
// gives null. Next comes the collection's own parameter. Last comes the probe's, which is not own,
// so TxtSave reads no series for it.
TExportColumn ResolveExportColumn(const TParamCollection& col, std::int32_t number) {
    TExportColumn c;
    if (IsDerivedColumn(number)) {
        c.holder = ComputeDerivedColumn(col, number);
        c.para = c.holder.get();
        c.own = c.derived = c.para != nullptr;
        return c;
    }
    if (TParameter* p = col.FindPara(number)) {
        c.para = p;
        c.own = true;
        return c;
    }
    c.para = col.Probe().FindPara(number);
    return c;
}

// These three columns depend on the conductivity unit, so the export unit must be applied to them.
bool IsExportConductivity(std::int32_t number) {
    return number == ConductivityPara || number == Cond20Para || number == Cond25Para;
}

// Resolves each listed number and stops at a missing one or an empty list, leaving problem set and
// no series touched. Otherwise the conductivity series are recomputed in the export's unit, the
// other own columns are updated in the general context, and smoothing is applied where it is set.
TExportColumns::TExportColumns(const TParamCollection& col, const TTextFileCfg& cfg,
                               const TValueContext& general)
    : general_(general) {
    const int count = ListCount(cfg.ParaList);
    for (int i = 0; i < count; ++i) {
        TColumn c;
        static_cast<TExportColumn&>(c) = ResolveExportColumn(col, cfg.ParaList.List[i]);
        // Only the first missing number is named in problem.
        if (!c.para && problem.empty())
            problem = "Parameter not found: " + std::string(" - ") +
                      std::to_string(cfg.ParaList.List[i]);
        columns.push_back(std::move(c));
    }
    if (columns.empty())
        problem = "Parameter list empty";
    if (!problem.empty())
        return;
    // The conductivity columns are computed in the export's unit with a context of their own.
    TValueContext exported = general;
    exported.Formula.CondUnit = cfg.CondUnit;
    // Tells the destructor that the conductivity series now hold the export's unit and must be
    // computed again in the general context.
    changedUnit_ = true;
    ComputeConductivities(exported);
    for (TColumn& c : columns) {
        if (!c.own || c.derived)
            continue;
        c.para->CalcUpdated(IsExportConductivity(c.para->GetParaNb()) ? exported : general);
        // Smoothing needs both the export setting and a smoothing buffer on the parameter. Columns
        // smoothed here are written from SmoothBuffer instead of SortedBuffer.
        if (cfg.UseSmoothing && c.para->ParaSmooth.SmoothType != Smo_None &&
            c.para->SmoothBuffer) {
            c.para->Smooth(general);
            c.smoothed = true;
        }
    }
}

// Puts the conductivity series back into the general context once the export is done. A failure is
// reported rather than thrown, since this runs in a destructor.
TExportColumns::~TExportColumns() {
    if (!changedUnit_)
        return;
    try {
        ComputeConductivities(general_);
    } catch (...) {
        ReportFailure({"Error in TExportColumns"}, CurrentFailureMessage());
    }
}

// Derived and probe columns are skipped, as are columns without a series. Each series that is kept
// is cleared before CalcUpdated fills it with ctx.
void TExportColumns::ComputeConductivities(const TValueContext& ctx) {
    for (const TColumn& c : columns)
        if (c.own && !c.derived && IsExportConductivity(c.para->GetParaNb()) &&
            c.para->SortedBuffer) {
            c.para->SortedBuffer->Clear();
            c.para->CalcUpdated(ctx);
        }
}

// ---- Pure pieces --------------------------------------------------------------------------------

std::string ExportNumberText(long double value, int decimals) {
    // Decimals are held within 0..18. Values that are not finite print as fmt spells them.
    // Magnitudes of 1e8 or more switch to scientific notation with eight significant digits.
    const double v = static_cast<double>(value);
    decimals = std::clamp(decimals, 0, 18);
    if (!std::isfinite(v))
        return fmt::format("{}", v);
    if (std::fabs(v) >= 1e8)
        return fmt::format("{:.7E}", v);
    // Rounded to 8 significant digits first; fmt and from_chars ignore the locale.
    const std::string significant = fmt::format("{:.7e}", v);
    double rounded = v;
    // For example, 1234.56789012 with 3 decimals becomes "1.2345679e+03", which is read back as
    // 1234.5679 and printed as "1234.568".
    std::from_chars(significant.data(), significant.data() + significant.size(), rounded);
    std::string text = fmt::format("{:.{}f}", rounded, decimals);
    // A text made only of '-', '0' and '.' is a value rounded to zero. For example, -0.0004 with 3
    // decimals becomes "0.000".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1); // no "-0.000"
    return text;
}

std::string ExportTimeText(long double seconds, std::uint8_t timeUnit, TDateTime castStart) {
    const double s = static_cast<double>(seconds);
    switch (timeUnit) {
    case Time_hhhmmss:
        // Halves go to the even second.
        return ClockText(static_cast<long long>(std::nearbyint(s)));
    case Time_hmsd: {
        // Milliseconds are rounded from the absolute value. The sign is kept only if some
        // milliseconds are left, so 3661.25 gives "001:01:01.250" and -0.0004 gives
        // "000:00:00.000".
        const long long ms = std::llround(std::fabs(s) * 1000.0);
        return (s < 0 && ms != 0 ? "-" : "") + ClockText(ms / 1000) +
               fmt::format(".{:03d}", ms % 1000);
    }
    // The elapsed seconds are turned into days and added to the cast start.
    case Time_DateTime: return DateTimeText(castStart + SecondsToDays(s));
    case Time_DateTime_Hmsd: {
        double whole = 0;
        // The date and time of the moment are followed by three digits of the absolute seconds'
        // fraction.
        const double fraction = std::modf(std::fabs(s), &whole);
        return DateTimeText(castStart + SecondsToDays(s)) + "." +
               RightChars("000" + std::to_string(std::llround(fraction * 1000)), 3);
    }
    default: {
        // The unit indexes this table, and any unit above Time_Day that is not one of the clock
        // formats above falls back to seconds.
        constexpr int decimals[] = {3, 4, 5, 6};
        const std::uint8_t u = timeUnit <= Time_Day ? timeUnit : std::uint8_t{Time_Second};
        return ExportNumberText(seconds / TimeDivisor(u), decimals[u]);
    }
    }
}

// An empty field reads as InvalidFV, and so does a field with no leading number. A field with a
// colon is clock text, and clock text that is not valid gives nullopt. A number followed by other
// text, such as the flag mark in "12.5**", is read as 12.5 with flag 1.
std::optional<TFlaggedValue> ReadExportField(std::string_view field) {
    if (field.empty())
        return InvalidFV;
    if (field.find(':') != std::string_view::npos) {
        const auto seconds = ClockSeconds(field);
        if (!seconds)
            return std::nullopt;
        return TFlaggedValue{static_cast<float>(*seconds), 0};
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc())
        return InvalidFV;
    const bool whole = end == field.data() + field.size();
    return TFlaggedValue{static_cast<float>(value), static_cast<std::uint8_t>(whole ? 0 : 1)};
}

// A line is taken as data only if it has at least five characters and holds nothing but digits,
// spaces, '-', '.', ':' and 'E' or 'e'. Header lines that hold other letters are passed over.
bool IsExportDataLine(std::string_view line) {
    return line.size() >= 5 && line.find_first_not_of(" -.0123456789:Ee") == std::string_view::npos;
}

// ---- Text export --------------------------------------------------------------------------------

TParaStatus TParamCollection::SaveAsTxt() {
    TParamCollection& cast = *this;
    // Nothing is written when no cast data is loaded.
    if (cast.Loaded.TypeLoaded == FileTypeNone)
        return ParaFailed;
    return GuardOr({"Error in TParamCollection.SaveAsTxt", "Text file write"}, ParaFailed, [&] {
        const TConfig& config = Cfg();
        // Without a data folder the cruise's folders would be taken from the working folder.
        const fs::path root = Env().DataRootPath();
        if (root.empty())
            Raise("no data folder");
        const fs::path txtDir = config.TxtDir(root);
        // The cruise's text folder is created even when the manual folder is used.
        if (!txtDir.empty())
            fs::create_directories(txtDir);
        fs::path name = cast.Loaded.FileLoaded.filename();
        name.replace_extension(".txt");
        const TExtractionTextFoldersCfg& folders = config.ExtractionFoldersCfg;
        const std::string manual = folders.ManualExtractionFolderName.Get();
        // The manual extraction folder is used only when it is enabled and named; otherwise the
        // cruise's text folder is used.
        const fs::path folder =
            folders.ManualExtractionFolderEnabled && !manual.empty() ? fs::path(manual) : txtDir;
        if (folder.empty())
            Raise("no text folder");
        fs::create_directories(folder);
        std::int32_t startidx = 0;
        // TxtSave reports its own failure.
        cast.TxtSave(folder / name, false, false, startidx);
        return ParaOk;
    });
}

// startidx holds the next row of a periodic export. It is read only when both append and onTimeout
// are set, and it is set on every successful call to the row after the last one written.
bool TParamCollection::TxtSave(const fs::path& StreamName, bool append, bool onTimeout,
                               std::int32_t& startidx) {
    return GuardOr({"Error in TParamCollection.TxtSave"}, false, [&] {
        const TConfig& config = Cfg();
        const TTextFileCfg& cfg = config.DataTextCfg;
        const TGenConfig& gen = Gen();
        // Without a cast header the latitude is 0, both in the value context and in the formula
        // settings of the header.
        const long double latitude =
            Loaded.CastHeader ? Loaded.CastHeader->latitude[0].ToLongDouble() : 0;
        const TValueContext general = ValueContextOf(*this, gen, config.DataValidation, latitude);
        // The prepared columns live until the method returns, and their destructor restores the
        // conductivity series in every case.
        const TExportColumns prepared(*this, cfg, general);
        const std::vector<TExportColumns::TColumn>& columns = prepared.columns;
        if (!prepared.problem.empty()) {
            ReportFailure({"Error in TParamCollection.TxtSave"}, prepared.problem);
            Operator().Message("Cannot export parameters!\r\n" + prepared.problem, "Warning",
                               TMessageKind::Warning);
            return false;
        }

        // The rows.
        const std::int32_t maxDown = Bin.SortInfo.MaxDownIndex, maxIndex = Bin.SortInfo.MaxIndex;
        const bool periodic = append && onTimeout;
        // A periodic export made before the first row is binned writes nothing yet: its header
        // and first row come with the first call that has rows.
        if (periodic && maxIndex < 0)
            return true;
        std::int32_t first = 0, last = 0;
        // Rows by direction, for example with MaxDownIndex 120 and MaxIndex 250: Down writes
        // 0..120, Up writes 120..250, and Both writes 0..250. With an unknown direction only row 0
        // is written.
        switch (cfg.Direction) {
        case Direction_Down:
            if (maxDown > 0)
                last = maxDown;
            break;
        case Direction_Up:
            if (maxDown > 0)
                first = maxDown;
            if (maxIndex > 0)
                last = maxIndex;
            break;
        case Direction_Both:
            if (maxIndex > 0)
                last = maxIndex;
            break;
        default: break;
        }
        // Without binned rows there is no row 0 to write.
        if (maxIndex < 0)
            last = -1;
        // A periodic export continues from the previous call: after a first call writes rows
        // 0..40, the next call with MaxIndex 75 writes rows 41..75 and no header.
        if (periodic)
            first = startidx;

        // The text is made whole first: a new file takes its name only once written, and an
        // appended part goes in one write.
        std::string text;
        // Each UTF-8 piece is converted to cp1252 and added to the buffer; the label argument is
        // not used.
        const auto put = [&](const std::string& utf8, std::string_view) {
            text += Utf8ToCp1252(utf8);
        };

        THeaderSources sources;
        sources.Cruise = Loaded.CruiseHeader;
        sources.Cast = Loaded.CastHeader;
        sources.Config = &config;
        sources.ProbeSN = ProbeInfo.UnitSN.Get();
        sources.Formula = FormulaSettingsOf(gen, latitude);
        std::vector<TParameter*> columnParas;
        for (const TExportColumns::TColumn& c : columns)
            columnParas.push_back(c.para);

        // The header is written for every call except a periodic one that already wrote rows.
        if (!(periodic && startidx >= 1)) {
            // A failing header line ends the export before any row is built.
            const bool written = Guard({"Error in TParamCollection.TxtSave.WriteHeader"}, [&] {
                for (int i = 0; i < ListCount(cfg.HeadList); ++i) {
                    // Header entries are resolved like the columns, and a number found nowhere is
                    // skipped without a line.
                    const TExportColumn head = ResolveExportColumn(*this, cfg.HeadList.List[i]);
                    TParameter* p = head.para;
                    if (!p)
                        continue;
                    std::string line = cfg.AddPrompt ? p->HeaderPrompt() : std::string();
                    line += HeaderString(*p, DataExport, columnParas, sources);
                    put(line + std::string(LineEnd), "header");
                }
            });
            if (!written) {
                StatusMessage("Error in TParamCollection.TxtSave: WriteLine");
                return false;
            }
        }

        const std::string_view separator = SeparatorOf(cfg.Separator);
        const TDateTime castStart = Loaded.CastHeader ? Loaded.CastHeader->CastTime[0] : 0;
        const long double timeFactor = TimeDivisor(gen.TimeUnit);
        // The data error button inverts the ShowFlagged setting: with the setting on and the
        // button down, flagged rows are hidden.
        const bool showFlagged = (config.DataValidation.ShowFlagged != 0) != ShowDataErrorButton();
        for (std::int32_t r = first; r <= last; ++r) {
            const bool written = Guard({"Error in TParamCollection.TxtSave.WritedataLine"}, [&] {
                std::string line;
                bool flaggedRow = false;
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    if (i > 0)
                        line += separator;
                    const TExportColumns::TColumn& c = columns[i];
                    const TParameter& p = *c.para;
                    // A header-type column repeats its header text in every row.
                    if (p.ParaType() == Pt_header) {
                        line += HeaderString(p, DataExport, columnParas, sources);
                        continue;
                    }
                    const TLinearArray* sorted = c.own ? p.SortedBuffer.get() : nullptr;
                    TFlaggedValue v = SeriesRow(sorted, r);
                    bool flagged = v.flag != 0;
                    // The smoothed value replaces the raw value, and the row counts as flagged if
                    // either value carries a flag.
                    if (c.smoothed) {
                        const TFlaggedValue smooth = SeriesRow(p.SmoothBuffer.get(), r);
                        flagged = flagged || smooth.flag != 0;
                        v = smooth;
                    }
                    const int decimals = p.ParaText.Decimal[txt_File];
                    switch (p.GetParaNb()) {
                    case PressurePara:
                    case DepthPara:
                        // YMinus writes pressure and depth negated. TxtRead negates them back.
                        line += ExportNumberText(cfg.YMinus ? -v.value : v.value, decimals);
                        break;
                    case TimePara:
                        // The series holds time in the general unit, and multiplying by the
                        // divisor gives seconds for ExportTimeText.
                        line += ExportTimeText(v.value * timeFactor, cfg.TimeUnit, castStart);
                        break;
                    case LatitudePara:
                    case LongitudePara:
                        line += Trimmed(PositionText(v.value, cfg.PosFormat));
                        break;
                    default: line += ExportNumberText(v.value, decimals); break;
                    }
                    // A column the cast does not hold at all is marked invalid, but does not
                    // hide the rows: they hold nothing flagged of the cast's own data.
                    if (flagged) {
                        line += FlagMark;
                        flaggedRow = flaggedRow || c.own;
                    }
                }
                // A row is dropped only when one of the cast's own columns is flagged and flagged
                // rows are hidden.
                if (!flaggedRow || showFlagged)
                    put(line + std::string(LineEnd), fmt::format("row {}", r));
            });
            // Nothing reaches the file when a row fails, since the file is written only after the
            // loop.
            if (!written) {
                WriteLog("Error in TParamCollection.TxtSave: WriteLine");
                return false;
            }
        }
        // Appending to an existing file seeks to its end and writes the new text in one piece. A
        // new or missing file is written whole by WriteOutputFile.
        if (append && fs::exists(StreamName)) {
            TFileStream out(StreamName, TFileMode::OpenReadWrite);
            out.Seek(out.Size());
            TRecordWriter(out, "write error - ").PutBytes(text.data(), text.size(), "rows");
        } else {
            WriteOutputFile(StreamName, [&](TStream& out) {
                TRecordWriter(out, "write error - ")
                    .PutBytes(text.data(), text.size(), StreamName.filename().string());
            });
        }
        // With no binned rows last is -1, so startidx becomes 0.
        startidx = last + 1;
        return true;
    });
}

// ---- Read-back ----------------------------------------------------------------------------------

bool TParamCollection::TxtRead(const fs::path& StreamName) {
    ResetBuffers();
    Loaded.TypeLoaded = FileTypeNone;
    // Both indexes start at -1, so the first data line becomes row 0.
    Bin.SortInfo.MaxIndex = -1;
    Bin.SortInfo.MaxDownIndex = -1;

    std::string bytes;
    const TTextFileCfg* cfg = nullptr;
    if (!Guard({"Error in TParamCollection.TxtRead", "Txt file read"}, [&] {
            cfg = &Cfg().DataTextCfg;
            TFileStream in(StreamName, TFileMode::OpenRead);
            bytes.resize(static_cast<std::size_t>(in.Size()));
            TRecordReader(in, "TProbeCollection.TxtRead: read error - ")
                .GetBytes(bytes.data(), bytes.size(), StreamName.filename().string());
        }))
        return false;

    // Whole lines only: the text after the last LF is not a line yet.
    std::size_t at = 0;
    // Takes the next line up to its LF and drops each CR inside it. It returns false when no
    // complete line is left.
    const auto nextLine = [&](std::string& line) {
        const auto lf = bytes.find('\n', at);
        if (lf == std::string::npos)
            return false;
        line.clear();
        for (std::size_t k = at; k < lf; ++k)
            if (bytes[k] != '\r')
                line += bytes[k];
        at = lf + 1;
        return true;
    };

    std::string line;
    if (!Guard({"Error in TParamCollection.TxtRead.ReadHeader", "Txt file read hedaer"}, [&] {
            // One line is skipped for each entry of the current head list. A file shorter than
            // that fails; extra header lines are still filtered out later by IsExportDataLine.
            for (int i = 0; i < ListCount(cfg->HeadList); ++i)
                if (!nextLine(line))
                    Raise("TProbeCollection.TxtRead.ReadHeader: End of file detected");
        }))
        return false;

    // The series of each column in this collection; null for a column it does not hold.
    std::vector<TParameter*> columns;
    // Columns follow the current ParaList. A number the collection does not hold stays null, but
    // its field is still read so that the later fields keep their positions.
    for (int i = 0; i < ListCount(cfg->ParaList); ++i) {
        TParameter* p = FindPara(cfg->ParaList.List[i]);
        if (p && !p->SortedBuffer)
            p->SortedBuffer = std::make_unique<TLinearArray>();
        columns.push_back(p);
    }
    const bool ok =
        Guard({"Error in TParamCollection.TxtRead.DecodeLine", "Txt file read data"}, [&] {
            while (nextLine(line)) {
                if (!IsExportDataLine(line))
                    continue;
                // Every data line adds one row to each held series, so all of them keep the same
                // length, MaxIndex + 1.
                ++Bin.SortInfo.MaxDownIndex;
                Bin.SortInfo.MaxIndex = Bin.SortInfo.MaxDownIndex; // a text file is all down-cast
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const std::string word = ExtractWord(line, static_cast<int>(i) + 1);
                    auto v = ReadExportField(word);
                    // Only clock text that is not valid stops the read. The message numbers data
                    // lines from 1.
                    if (!v)
                        Raise(fmt::format("line {}: \"{}\" is no time", Bin.SortInfo.MaxIndex + 1,
                                          word));
                    TParameter* p = columns[i];
                    if (!p)
                        continue;
                    // Back into the units the series hold: the export may write the vertical axis
                    // negated and the time in a unit of its own.
                    const std::int32_t n = p->GetParaNb();
                    // An empty field stays InvalidFV without any unit conversion.
                    if (!word.empty()) {
                        if ((n == PressurePara || n == DepthPara) && cfg->YMinus)
                            v->value = -v->value;
                        if (n == TimePara) {
                            const bool clock = word.find(':') != std::string::npos;
                            // Clock fields and units above Time_Day are already seconds. A numeric
                            // field in an export unit is multiplied by that unit's divisor, then
                            // divided into the general time unit.
                            const long double unit =
                                clock || cfg->TimeUnit > Time_Day ? 1 : TimeDivisor(cfg->TimeUnit);
                            v->value = static_cast<float>(TimeFromSeconds(Gen(), v->value * unit));
                        }
                    }
                    p->SortedBuffer->AddFV(*v);
                }
            }
            // The loaded type and file are set only after every line is decoded; a failure leaves
            // FileTypeNone with partly filled series.
            Loaded.TypeLoaded = FileTypeText;
            Loaded.FileLoaded = StreamName;
        });
    return ok;
}

} // namespace marevo
