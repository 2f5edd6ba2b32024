#pragma once
// The text of settings given by name (`config set`, `env set`): one field's value read and
// written back, and the field names compared as the operator types them.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace marevo::fieldtext {

inline std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The whole text, blanks around it aside, as a number of type T.
template <class T> bool Parse(std::string_view text, T& out) {
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Shortest text that reads back as the same number, "." as decimal separator.
inline std::string NumberText(long double v) {
    if (v == std::trunc(v) && std::fabs(v) < 1e15L)
        return fmt::format("{}", static_cast<long long>(v));
    return fmt::format("{}", static_cast<double>(v));
}

// Field names are compared without regard to case.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace marevo::fieldtext
