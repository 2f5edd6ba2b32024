/*
 * Builds the table of environment settings that can be read and changed by name as text, and
 * applies a set of FIELD=VALUE assignments to a TEnviron. MakeFields fills a TBuilder with one
 * TEnvironField per setting. Each entry pairs a name and a range description with a getter that
 * formats the value and a setter that parses, checks and stores it. EnvironFields builds the table
 * once, and FindEnvironField looks names up in it. SetEnvironFields runs the setters on a copy,
 * copies back only when every assignment passed, and then rebuilds the derived parameter lists.
 */
#include "records/EnvironFields.h"

#include "records/Environ.h"
#include "records/FieldText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace marevo {

namespace {

using fieldtext::NumberText;
using fieldtext::Parse;
using fieldtext::SameName;
using fieldtext::Trim;


class TBuilder {
public:
    std::vector<TEnvironField> fields;

    // Access returns a reference to the field inside a TEnviron. The description reads "lo..hi:
    // meaning", e.g. "0..1: write the event log".
    template <class Access>
    void Int(std::string name, Access access, long long lo, long long hi, std::string meaning) {
        fields.push_back(
            {std::move(name), fmt::format("{}..{}{}", lo, hi, meaning.empty() ? "" : ": " + meaning),
             [access](const TEnviron& e) {
                 // The accessor takes a non-const TEnviron, hence the const_cast; the getter only
                 // reads through it.
                 return std::to_string(static_cast<long long>(access(const_cast<TEnviron&>(e))));
             },
             [access, lo, hi](TEnviron& e, std::string_view text, std::string& why) {
                 long long v = 0;
                 // Text that does not parse, or that lies outside lo..hi, leaves the field
                 // untouched and sets why.
                 if (!Parse(text, v) || v < lo || v > hi) {
                     why = fmt::format("must be a whole number from {} to {}", lo, hi);
                     return false;
                 }
                 auto& field = access(e);
                 // The range check above keeps the value within the field's own type, e.g. 0..1
                 // into a uint8_t or 1..3600 into an int32_t.
                 field = static_cast<std::remove_reference_t<decltype(field)>>(v);
                 return true;
             }});
    }

    // A number of at least min (a double or a 10-byte extended).
    template <class Access>
    void Real(std::string name, Access access, std::string meaning,
              double min = -std::numeric_limits<double>::infinity(), bool above = false) {
        fields.push_back(
            {std::move(name), "number: " + meaning,
             [access](const TEnviron& e) { return NumberText(Get(access(const_cast<TEnviron&>(e)))); },
             [access, min, above](TEnviron& e, std::string_view text, std::string& why) {
                 double v = 0;
                 // Infinities and NaN are refused even when min is minus infinity.
                 if (!Parse(text, v) || !std::isfinite(v)) {
                     why = "must be a number (with \".\" as decimal separator)";
                     return false;
                 }
                 // With above, min itself is refused: ExtParScale=0 fails with "must be above 0",
                 // while CommDelay[0]=0 passes.
                 if (above ? v <= min : v < min) {
                     why = fmt::format("must be {} {}", above ? "above" : "at least", NumberText(min));
                     return false;
                 }
                 Put(access(e), v);
                 return true;
             }});
    }

private:
    // Reading as long double keeps a TExtended's precision in the shown text, but Put stores
    // through double, so a value set here carries only double precision.
    static long double Get(double v) { return v; }
    static long double Get(const TExtended& v) { return v.ToLongDouble(); }
    static void Put(double& f, double v) { f = v; }
    static void Put(TExtended& f, double v) { f = TExtended::FromDouble(v); }
};

// FIELD names a member, and ENTRY names an element of a member array at the loop index i that it
// captures.
#define FIELD(expr)                                                                                \
    [](TEnviron & e) -> auto& {                                                                    \
        return e.expr;                                                                             \
    }
#define ENTRY(expr)                                                                                \
    [i](TEnviron & e) -> auto& {                                                                   \
        return e.expr[i];                                                                          \
    }

std::vector<TEnvironField> MakeFields() {
    TBuilder b;
    // GPS.
    b.fields.push_back(
        {"NMEAPrefix",
         "talker preferred when several send: \"$\" and two capital letters (\"$GP\", \"$GN\"), or "
         "empty for none; GGA and GLL of every talker are read",
         [](const TEnviron& e) { return e.NMEAPrefix.Get(); },
         [](TEnviron& e, std::string_view text, std::string& why) {
             std::string t = Trim(text);
             // A bare talker is completed, so "GN" becomes "$GN"; empty text clears the
             // preference.
             if (t.size() == 2)
                 t = "$" + t;
             const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
             if (!t.empty() && !(t.size() == 3 && t[0] == '$' && capital(t[1]) && capital(t[2]))) {
                 why = "must be \"$\" and two capital letters (e.g. $GN), or empty";
                 return false;
             }
             e.NMEAPrefix.Set(t);
             return true;
         }});
    // Only the first three entries are given; the rest are null and are described as standing for
    // no parameter.
    static const char* const gpsItems[ExtItemCount] = {
        "latitude (800); with items 1 and 2", "longitude (801); with items 0 and 2",
        "GPS quality (808); with items 0 and 1"};
    for (std::size_t i = 0; i < ExtItemCount; ++i)
        b.Int(fmt::format("NMEAParaArray[{}]", i), ENTRY(NMEAParaArray), 0, 1,
              gpsItems[i] ? std::string("GPS item: ") + gpsItems[i] : "stands for no parameter");
    // External sensor.
    static const char* const extItems[ExtItemCount] = {"PAR reference (807)", "winch meter (809)"};
    for (std::size_t i = 0; i < ExtItemCount; ++i)
        b.Int(fmt::format("ExtParaArray[{}]", i), ENTRY(ExtParaArray), 0, 1,
              extItems[i] ? std::string("external item: ") + extItems[i] : "stands for no parameter");
    b.Real("ExtParOffsetV", FIELD(ExtParOffsetV), "PAR offset, V");
    b.Real("ExtParScale", FIELD(ExtParScale), "PAR scale, V per quanta/cm2/s", 0, true);
    b.Real("ExtParMultiplier", FIELD(ExtParMultiplier), "PAR, quanta to uE");
    b.Real("ExtWinchPulseToMeter", FIELD(ExtWinchPulseToMeter), "winch, m per pulse");
    b.Real("ExtWinchSpeedConversion", FIELD(ExtWinchSpeedConversion), "winch, m/min to cm/min");
    b.Real("ExtWinchOffset", FIELD(ExtWinchOffset), "winch, m");
    // Probe protocol and refresh.
    static const char* const delays[] = {"first byte",         "between bytes",
                                         "after ^T",           "command to answer",
                                         "get-attention step", "communication start-up",
                                         "between commands"};
    // Only the seven described delays, and below them three refresh intervals, are offered, out of
    // the ten and five slots of CommDelay and RefreshRate.
    for (std::size_t i = 0; i < std::size(delays); ++i)
        b.Real(fmt::format("CommDelay[{}]", i), ENTRY(CommDelay),
               std::string("s, probe protocol delay: ") + delays[i], 0);
    static const char* const refresh[] = {"plot", "values", "raw data saving"};
    for (std::size_t i = 0; i < std::size(refresh); ++i)
        b.Real(fmt::format("RefreshRate[{}]", i), ENTRY(RefreshRate),
               std::string("s, refresh interval: ") + refresh[i], 0, true);
    b.Int("DF7Enabling", FIELD(DF7Enabling), 0, 1, "data format 7 offered");
    b.Int("RemoteDepth.Enabled", FIELD(RemoteDepth.Enabled), 0, 1, "remote depth repeater");
    b.Int("RemoteDepth.RefreshInterval", FIELD(RemoteDepth.RefreshInterval), 1, 3600, "s");
    b.Int("Preferences.logStatusCheck", FIELD(Preferences.logStatusCheck), 0, 1,
          "write the event log");
    b.Int("Preferences.AutoCfgCheck", FIELD(Preferences.AutoCfgCheck), 0, 1,
          "save the configuration automatically");
    b.Int("Preferences.AudioBrdCheck", FIELD(Preferences.AudioBrdCheck), 0, 1,
          "an audio board is present (alarm sound)");
    return std::move(b.fields);
}

#undef FIELD
#undef ENTRY

} // namespace

const std::vector<TEnvironField>& EnvironFields() {
    // The table is built on the first call and kept for the run, so pointers returned by
    // FindEnvironField stay valid.
    static const std::vector<TEnvironField> fields = MakeFields();
    return fields;
}

const TEnvironField* FindEnvironField(std::string_view name) {
    // The search is linear, and the first entry whose name matches by SameName wins; nullptr means
    // no such setting.
    for (const TEnvironField& f : EnvironFields())
        if (SameName(f.name, name))
            return &f;
    return nullptr;
}

bool SetEnvironFields(TEnviron& env, const std::vector<std::string>& assignments,
                      std::vector<std::string>& refused) {
    refused.clear();
    // Assignments go to a copy so that env is changed wholly or not at all.
    TEnviron trial = env;
    bool gpsItems = false;
    // Processing goes on after a refusal, so every bad assignment is reported in one pass. A later
    // assignment to the same field overrides an earlier one.
    for (const std::string& a : assignments) {
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos) {
            refused.push_back("\"" + a + "\": write FIELD=VALUE");
            continue;
        }
        // Only the name is trimmed here; the value text after the first "=" goes to the setter as
        // it stands.
        const std::string name = Trim(std::string_view(a).substr(0, eq));
        const TEnvironField* field = FindEnvironField(name);
        if (!field) {
            refused.push_back(name + ": no such setting");
            continue;
        }
        std::string why;
        if (!field->set(trial, std::string_view(a).substr(eq + 1), why))
            refused.push_back(field->name + ": " + why);
        // The flag is set for any NMEAParaArray entry named, even one whose value was refused.
        gpsItems = gpsItems || field->name.starts_with("NMEAParaArray[");
    }
    const auto* gps = trial.NMEAParaArray;
    // This is checked only when every assignment passed. For example, NMEAParaArray[0]=1 alone,
    // while entries 1 and 2 are 0, is refused, since the three GPS items go on or off together.
    if (refused.empty() && gpsItems && !(gps[0] == gps[1] && gps[1] == gps[2]))
        refused.push_back("NMEAParaArray[0..2]: the GPS items latitude, longitude and GPS quality "
                          "are switched on or off together");
    if (!refused.empty())
        return false;
    env = trial;
    // The parameter lists are derived from the item arrays and not stored, so they are rebuilt
    // after the copy back.
    env.SetMNEATab();
    env.SetExtParaList();
    return true;
}

} // namespace marevo
