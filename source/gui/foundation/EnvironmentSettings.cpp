/*
 * Reads environment variables as integers, floats, flags and text, each call asking
 * platform::getEnvironmentText afresh. The integer readers share parseLeadingInt, which saturates
 * instead of overflowing, and envIntClamped lays its limits over envInt.
 */
#include "gui/foundation/EnvironmentSettings.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace
{
// The variable's text when it exists and is not empty, else nothing.
std::optional<juce::String> readNonEmpty (const char* name)
{
    // The empty default makes a missing variable look the same as an empty one.
    auto text = platform::getEnvironmentText (name, {});
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

int parseLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    // getAndAdvance steps past the sign, so the digit loop starts at the first digit.
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;

    // Capping at highest + 1 keeps the sum from overflowing on long digit runs and still lets
    // "-2147483648" become int's minimum once negated. "99999999999" stops at 2147483648 and is
    // clamped to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min (magnitude * 10 + (*p - '0'), highest + 1);

    const auto value = negative ? -magnitude : magnitude;
    return (int) std::clamp (value, lowest, highest);
}

int envIntClamped (const char* name, int defaultValue, int lo, int hi)
{
    const auto value = envInt (name, defaultValue);
    // With lo 0 and hi 10, "-5" gives 0, "25" gives 10, and an unset variable with default 12
    // gives 10.
    if (value < lo)
        return lo;
    return value > hi ? hi : value;
}

int envInt (const char* name, int defaultValue)
{
    if (auto text = readNonEmpty (name))
        return parseLeadingInt (*text);
    return defaultValue;
}

float envFloat (const char* name, float defaultValue)
{
    if (auto text = readNonEmpty (name))
        return (float) text->getDoubleValue();
    return defaultValue;
}

bool envFlag (const char* name)
{
    // A missing variable takes the text "0" and so reads as off.
    return parseLeadingInt (envText (name, "0")) != 0;
}

juce::String envText (const char* name, const juce::String& defaultText)
{
    return platform::getEnvironmentText (name, defaultText);
}

bool envFlagExact (const char* name)
{
    return envText (name, "0") == "1";
}
