/*
 * Turns the header parameters of an export into text or numbers, taken from the cruise header, the
 * cast header, the text-file configuration or the list of exported parameters. Untrimmed picks the
 * source by parameter number, HeaderString chooses the text configuration by export type and
 * strips surrounding blanks, and HeaderValue gives flagged numbers for the cast fields 1006 to
 * 1038. PositionText writes a position as decimal degrees, degrees and minutes, or degrees,
 * minutes and seconds. A missing configuration or header raises inside the public functions, which
 * catch the failure, report it with the parameter's text and return an empty or invalid result.
 */
#include "processing/HeaderText.h"

#include "foundation/DateTime.h"
#include "foundation/Guard.h"
#include "parameters/ParaNumbers.h"
#include "parameters/Parameter.h"
#include "records/CastInfo.h"
#include "records/Config.h"
#include "records/Environ.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace marevo {

namespace {

constexpr std::string_view DegreeSign = "°";
constexpr std::string_view LineBreak = "\r\n";

// Positions beyond this are no positions; the minute and second forms count in whole units.
constexpr long double MaxPositionDegrees = 1e6L;

// Keeps the last n characters, which left-pads with zeros: "0" + "5.1234" gives "05.1234" at n =
// 7, while "0" + "12.3456" drops the extra zero and gives "12.3456".
std::string LastChars(const std::string& text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// Whole degrees right-aligned in 4 characters; the sign belongs to the whole position, so a
// position just below zero shows "-0".
std::string DegreeField(bool negative, long long degrees) {
    // The sign is written before the field is padded, so negative 0 gives "  -0" and positive 12
    // gives "  12".
    return fmt::format("{:>4}", fmt::format("{}{}", negative ? "-" : "", degrees));
}

std::string TrimBlanks(std::string_view text) {
    // Only spaces are stripped, not tabs or line breaks, so "  ab " gives "ab" and a text of
    // nothing but spaces gives an empty string.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// 8 significant digits, written with `decimals` decimals.
std::string Fixed(long double value, int decimals) {
    const double v = static_cast<double>(value);
    // The value is first rounded to 8 significant digits through a 7-decimal scientific form and
    // read back. Example: 123.456789 becomes "1.2345679e+02", then 123.45679, and with 2 decimals
    // "123.46". Infinities and NaN are written as fmt writes them.
    decimals = std::clamp(decimals, 0, 20);
    if (!std::isfinite(v))
        return fmt::format("{}", v);
    const double rounded = std::strtod(fmt::format("{:.7e}", v).c_str(), nullptr);
    return fmt::format("{:.{}f}", rounded, decimals);
}

// An unknown time (not a number) is an empty field, as an unknown position is.
std::string DateText(TDateTime t) {
    return IsKnownValue(t) ? FormatDateTime("dd/MM/yyyy", t) : std::string();
}

std::string DateTimeText(TDateTime t) {
    // A time whose time-of-day part is 0 shows the date alone.
    if (!IsKnownValue(t) || TimeOf(t) == 0)
        return DateText(t);
    return DateText(t) + " " + FormatDateTime("HH:mm:ss", t);
}

std::string_view TimeUnitName(std::uint8_t unit) {
    constexpr std::string_view names[] = {"s", "mn", "h", "day"};
    // An index outside the table gives an empty name, so the unit line shows "[]".
    return unit < 4 ? names[unit] : std::string_view();
}

std::string_view CondUnitName(std::uint8_t unit) {
    constexpr std::string_view names[] = {"uS/cm", "mS/cm", "S/m"};
    return unit < 3 ? names[unit] : std::string_view();
}

std::string_view SeparatorText(TTextSeparator separator) {
    switch (separator) {
    case sep_tab: return "\t";
    case sep_comma: return ",";
    // sep_space and any other value give a blank.
    default: return " ";
    }
}

const TCastInfo& Need(const TCastInfo* header, std::string_view what) {
    // Raises instead of returning null; the catch in HeaderString or HeaderValue reports the
    // failure.
    if (!header)
        Raise(fmt::format("no {} header", what));
    return *header;
}

TFlaggedValue DepthOf(const TFlaggedValue& pressure, const TCastInfo& cast,
                      const THeaderSources& sources) {
    TFormulaSettings settings = sources.Formula;
    const long double latitude = cast.latitude[0].ToLongDouble();
    // A copy of the formula settings is used, so the caller's settings stay unchanged. It takes
    // the cast's first latitude, or NominalLatitude when that latitude is unknown.
    settings.Latitude = IsKnownValue(latitude) ? latitude : NominalLatitude;
    return ComputeDerived(403, &pressure, nullptr, settings);
}

std::string Untrimmed(const TParameter& para, const TTextFileCfg& cfg,
                      std::span<TParameter* const> list, const THeaderSources& src) {
    const int decimals = para.ParaText.Decimal[txt_File];
    // The headers are looked up only when a case asks for them, so cruise fields still work
    // without a cast header.
    const auto cruise = [&]() -> const TCastInfo& { return Need(src.Cruise, "cruise"); };
    const auto cast = [&]() -> const TCastInfo& { return Need(src.Cast, "cast"); };
    const auto position = [&](const TExtended& x) {
        return PositionText(x.ToLongDouble(), cfg.PosFormat);
    };
    // The 9xx numbers read the cruise header, except 924 and 926, which read the parameter list.
    // The 10xx numbers read the cast header. Any other number gives empty text.
    switch (para.GetParaNb()) {
    case 900: return cruise().InfoStr[1].Get();
    case 902: return cruise().InfoStr[2].Get();
    case 904: return cruise().InfoStr[0].Get();
    case 906: return cruise().InfoStr[4].Get();
    case 908: return DateText(cruise().CastTime[0]);
    case 910: return DateText(cruise().CastTime[2]);
    case 912: return position(cruise().latitude[0]);
    case 914: return position(cruise().latitude[2]);
    case 916: return position(cruise().longitude[0]);
    case 918: return position(cruise().longitude[2]);
    case 920: return cruise().InfoStr[3].Get();
    case 922: return cruise().comment.Get();
    case 924: {
        std::string line;
        bool first = true;
        for (const TParameter* p : list) {
            if (!p)
                continue;
            // Null entries are skipped without adding a separator, so separators fall only between
            // names.
            if (!first)
                line += SeparatorText(cfg.Separator);
            // Between blank-separated columns a name keeps its blanks as "_", so the names line
            // splits into as many names as a row has values.
            std::string name = p->HeaderPrompt();
            if (cfg.Separator == sep_space)
                std::replace(name.begin(), name.end(), ' ', '_');
            line += name;
            first = false;
        }
        return line;
    }
    case 926: {
        std::string lines;
        // The column count covers only non-null parameters and starts at 1. Each entry begins with
        // CRLF, so the text opens with a line break that TrimBlanks keeps: "\r\nCol 1 : <prompt>
        // [<unit>]".
        int column = 0;
        for (const TParameter* p : list) {
            if (!p)
                continue;
            std::string unit;
            switch (p->GetParaNb()) {
            // Time and the three conductivity parameters take the unit set in the text
            // configuration; every other parameter shows its OrigUnit.
            case TimePara: unit = TimeUnitName(cfg.TimeUnit); break;
            case ConductivityPara:
            case Cond20Para:
            case Cond25Para: unit = CondUnitName(cfg.CondUnit); break;
            default: unit = p->ParaGeneral.OrigUnit.Get(); break;
            }
            lines += fmt::format("{}Col {} : {} [{}]", LineBreak, ++column, p->HeaderPrompt(),
                                 unit);
        }
        return lines;
    }
    case 1000:
    case 1004: return cast().InfoStr[0].Get();
    case 1002: return cast().InfoStr[1].Get();
    case 1003:
        // The cruise's InfoStr[2] is followed by the cast's InfoStr[0], zero-padded or cut to
        // three characters: "7" gives "007" and "1234" gives "234".
        return cruise().InfoStr[2].Get() + LastChars("000" + cast().InfoStr[0].Get(), 3);
    case 1005: return cast().InfoStr[4].Get();
    case 1006: return DateTimeText(cast().CastTime[0]);
    case 1008: return DateTimeText(cast().CastTime[1]);
    case 1010: return DateTimeText(cast().CastTime[2]);
    case 1012: return position(cast().latitude[0]);
    case 1014: return position(cast().latitude[1]);
    case 1016: return position(cast().latitude[2]);
    case 1018: return position(cast().longitude[0]);
    case 1020: return position(cast().longitude[1]);
    case 1022: return position(cast().longitude[2]);
    case 1024: return Fixed(cast().BottomValue[0].value, decimals);
    // The same bottom values as 1024 and 1028, passed through DepthOf with the cast's latitude.
    case 1026: return Fixed(DepthOf(cast().BottomValue[0], cast(), src).value, decimals);
    case 1028: return Fixed(cast().BottomValue[1].value, decimals);
    case 1030: return Fixed(DepthOf(cast().BottomValue[1], cast(), src).value, decimals);
    case 1032: return Fixed(cast().BottomValue[2].value, decimals);
    case 1034: return Fixed(cast().BottomValue[3].value, decimals);
    case 1036: return std::to_string(cast().DataSetNb);
    case 1038: return std::to_string(cast().FrameError);
    case 1040: return "Quorvel";
    case 1042: return src.ProbeSN;
    case 1044: return cast().comment.Get();
    case 1046: return Fixed(cast().ScanRate.ToLongDouble(), decimals);
    case 1048: return Fixed(cast().ExtractStep.ToLongDouble(), decimals);
    case 1050: return std::string(AcquiModeName(cast().ExtractMode));
    default: return {};
    }
}

} // namespace

std::string PositionText(long double x, std::uint8_t posFormat) {
    // Infinite or NaN input gives an empty field.
    if (!std::isfinite(x))
        return {};
    switch (posFormat) {
    case Pos_Minute:
    case Pos_Second: {
        if (std::fabs(x) >= MaxPositionDegrees)
            return {};
        // Rounded once in the last unit written, so that 59.99996 minutes carry into the
        // degrees instead of showing as 60 minutes.
        const bool negative = x < 0;
        if (posFormat == Pos_Minute) {
            // Example: 12.9999999 gives 7799999.94, which rounds to 7800000. That is 13 degrees
            // with remainder 0, written "  13°00.0000". A tiny negative value whose total rounds
            // to 0 loses its sign.
            const long long total = std::llround(std::fabs(x) * 600'000); // 1e-4 minute
            const long long degrees = total / 600'000;
            const std::string minutes = fmt::format("{:.4f}", (total % 600'000) / 10'000.0);
            return DegreeField(negative && total != 0, degrees) + std::string(DegreeSign) +
                   LastChars("0" + minutes, 7);
        }
        // Example: 1.5 gives 5400000, which is 1 degree with 1800000 left. That makes 30 minutes
        // and 0 ms, written "   1°30'00.000".
        const long long total = std::llround(std::fabs(x) * 3'600'000); // 1e-3 second
        const long long degrees = total / 3'600'000;
        const long long rest = total % 3'600'000;
        const std::string minutes = std::to_string(rest / 60'000);
        const std::string seconds = fmt::format("{:.3f}", (rest % 60'000) / 1000.0);
        return DegreeField(negative && total != 0, degrees) + std::string(DegreeSign) +
               LastChars("0" + minutes, 2) + "'" + LastChars("0" + seconds, 6);
    }
    // Decimal degrees, 5 decimals, at least 9 characters wide: 12.5 gives " 12.50000".
    default: return fmt::format("{:9.5f}", static_cast<double>(x));
    }
}

const TTextFileCfg& TextCfgOf(const TConfig& config, int DataType) {
    // DataType 0 is the data export, 1 the header export and 2 the bottle export; any other value
    // raises.
    switch (DataType) {
    case 0: return config.DataTextCfg;
    case 1: return config.HeaderTextCfg;
    case 2: return config.BottleTextCfg;
    default: Raise(fmt::format("export type {} unknown", DataType));
    }
}

std::string HeaderString(const TParameter& para, int DataType,
                         std::span<TParameter* const> list, const THeaderSources& sources) {
    // Any failure, including a missing configuration or header, is reported with the parameter's
    // text and gives an empty string.
    try {
        if (!sources.Config)
            Raise("no configuration");
        return TrimBlanks(Untrimmed(para, TextCfgOf(*sources.Config, DataType), list, sources));
    } catch (...) {
        ReportFailure({"Error in Parameter.HeaderString"},
                      CurrentFailureMessage() + para.GetParaStr());
        return {};
    }
}

TFlaggedValue HeaderValue(const TParameter& para, const THeaderSources& sources) {
    try {
        const int number = para.GetParaNb();
        // Numbers outside 1006..1038 give ZeroFV without reading any header; inside that range a
        // missing cast header is a failure.
        if (number < 1006 || number > 1038)
            return ZeroFV;
        const TCastInfo& cast = Need(sources.Cast, "cast");
        // A time or position never measured is no number a column could show as valid.
        const auto number0 = [](long double v) {
            // A known value becomes a float with flag 0; an unknown one becomes InvalidFV.
            return IsKnownValue(v) ? TFlaggedValue{static_cast<float>(v), 0} : InvalidFV;
        };
        switch (number) {
        case 1006: return number0(cast.CastTime[0]);
        case 1008: return number0(cast.CastTime[1]);
        case 1010: return number0(cast.CastTime[2]);
        case 1012: return number0(cast.latitude[0].ToLongDouble());
        case 1014: return number0(cast.latitude[1].ToLongDouble());
        case 1016: return number0(cast.latitude[2].ToLongDouble());
        case 1018: return number0(cast.longitude[0].ToLongDouble());
        case 1020: return number0(cast.longitude[1].ToLongDouble());
        case 1022: return number0(cast.longitude[2].ToLongDouble());
        case 1024: return number0(cast.BottomValue[0].value);
        case 1026: return DepthOf(cast.BottomValue[0], cast, sources);
        case 1028: return number0(cast.BottomValue[1].value);
        case 1030: return DepthOf(cast.BottomValue[1], cast, sources);
        // The two stored bottom values are returned as held, flag included, without the
        // known-value check.
        case 1032: return cast.BottomValue[2];
        case 1034: return cast.BottomValue[3];
        case 1036: return number0(cast.DataSetNb);
        case 1038: return number0(cast.FrameError);
        // Numbers inside the range that have no case, such as 1007, give ZeroFV.
        default: return ZeroFV;
        }
    } catch (...) {
        // A failure gives InvalidFV, while a number with no value gives ZeroFV.
        ReportFailure({"Error in Parameter.HeaderValue"},
                      CurrentFailureMessage() + para.GetParaStr());
        return InvalidFV;
    }
}

} // namespace marevo
