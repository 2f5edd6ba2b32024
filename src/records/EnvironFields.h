#pragma once
// The workstation settings of the environment by the names the code uses ("NMEAPrefix",
// "NMEAParaArray[0]", "CommDelay[3]"), read and written as text: what the command-line tool shows
// and sets. Checked like the configuration's fields: a refused value changes nothing. Ports have
// their own verb (config ports); folders, window places, the print layout and the batch lists are
// not listed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marevo {

class TEnviron;

struct TEnvironField {
    std::string name;
    std::string kind; // what the field holds, with its unit or meaning
    std::function<std::string(const TEnviron&)> get;
    // Stores text into the field; false with the reason when text is not a value of the field.
    std::function<bool(TEnviron&, std::string_view text, std::string& why)> set;
};

const std::vector<TEnvironField>& EnvironFields();
// The field of that name (letter case ignored); null when there is none.
const TEnvironField* FindEnvironField(std::string_view name);

// Applies "FIELD=VALUE" assignments to env all together: every one is checked on a copy first, and
// when GPS items are set, the three of them together (the record carries latitude, longitude and
// quality side by side), so either all are stored or none; false with the reasons. The parameter
// lists follow the items.
bool SetEnvironFields(TEnviron& env, const std::vector<std::string>& assignments,
                      std::vector<std::string>& refused);

} // namespace marevo
