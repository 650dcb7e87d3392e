#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace dspcore
{
// The number at the start of a text, read as the framework's text-to-number
// conversions read it (leading spaces and one sign skipped, reading stops at
// the first character that cannot continue the number, 0 when there is no
// number), but well defined for any text: a saved state, preset or project
// file may hold digits no host writes, and the framework's own reader then
// overflows its exponent. A magnitude beyond double's range reads as an
// infinity, one below it as 0, so callers refuse or clamp it as they would
// any other value. Independent of the C locale's decimal point.
inline double parseNumberText (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const auto* first = text.data() + i;
    const auto* last = text.data() + text.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;

    if (error == std::errc::result_out_of_range)
    {
        // Past double's range one way or the other: a negative exponent is
        // a magnitude too small, anything else one too large.
        const std::string_view number (first, (size_t) (end - first));
        const auto exponent = number.find_first_of ("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// A number written with a fixed count of decimals, as the framework's
// String (value, decimals) writes it under the classic locale (correctly
// rounded, a '.' before the decimals), but into storage of its own without
// a stream or an allocation: for a figure written and compared on every
// tick. A number too long for the storage leaves the text empty.
struct FixedText
{
    std::array<char, 40> chars {};
    size_t length = 0;

    std::string_view view() const noexcept { return { chars.data(), length }; }

    // Adds more after the text; false, leaving the text as it was, when the
    // storage cannot hold both.
    bool append (std::string_view more) noexcept
    {
        if (more.size() > chars.size() - length)
            return false;
        std::copy (more.begin(), more.end(), chars.data() + length);
        length += more.size();
        return true;
    }
    bool operator== (const FixedText& other) const noexcept { return view() == other.view(); }
    bool operator!= (const FixedText& other) const noexcept { return ! operator== (other); }
};

inline FixedText writeFixedText (double value, int decimals) noexcept
{
    FixedText text;
    auto* first = text.chars.data();
    const auto [end, error] = std::to_chars (first, first + text.chars.size(), value, std::chars_format::fixed, decimals);
    if (error == std::errc())
        text.length = (size_t) (end - first);
    return text;
}
} // namespace dspcore
