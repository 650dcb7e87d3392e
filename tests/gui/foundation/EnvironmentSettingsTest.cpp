/*
 * Tests that the environment readers return a variable's value or a default, checked row by row
 * against tables. Integer (plain and clamped), decimal and flag readers each run with the test
 * variable set to a row's text, or absent for `std::nullopt`, through a scoped guard. Two single
 * tests then check that a changed variable is seen at the very next read, and that text falls back
 * to its default only when the variable is missing.
 */
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace environmentsettingstest
{
namespace
{
// The one variable every test sets and reads.
constexpr const char* variable = "KD_TEST_ENV_READER";
using Value = std::optional<juce::String>;

struct IntCase
{
    // Names the generated test through the instantiation's lambda, and is all that `PrintTo`
    // prints of a row.
    const char* label;
    Value text;
    int defaultValue, lo, hi;
    int clamped; // envIntClamped
    int plain;   // envInt with the same default
};

// Prints only the label, so a failing row is reported by name rather than as the struct's raw
// bytes.
void PrintTo (const IntCase& c, std::ostream* os) { *os << c.label; }

class EnvIntReading : public ::testing::TestWithParam<IntCase> {};

TEST_P (EnvIntReading, ReadsLeadingIntegerOrDefault)
{
    // Example rows: "abc" reads as 0, which the clamped reader raises to the limit 3. A missing
    // variable with default 50 gives 50 plainly but 12 clamped, so the default is limited too.
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable env (variable, c.text);
    EXPECT_EQ (envIntClamped (variable, c.defaultValue, c.lo, c.hi), c.clamped);
    EXPECT_EQ (envInt (variable, c.defaultValue), c.plain);
}

// The header's top edge (default 4, limits 3..12) and plain integer texts.
INSTANTIATE_TEST_SUITE_P (Table, EnvIntReading, ::testing::Values (
    IntCase { "missing", std::nullopt, 4, 3, 12, 4, 4 },
    IntCase { "empty", juce::String(), 4, 3, 12, 4, 4 },
    IntCase { "belowLimit", "1", 4, 3, 12, 3, 1 },
    IntCase { "aboveLimit", "99", 4, 3, 12, 12, 99 },
    IntCase { "inRange", "7", 4, 3, 12, 7, 7 },
    IntCase { "lettersReadAsZero", "abc", 4, 3, 12, 3, 0 },
    IntCase { "hexReadAsZero", "0x10", 4, 0, 100, 0, 0 },
    IntCase { "trailingUnits", "12px", 4, 0, 100, 12, 12 },
    IntCase { "leadingBlankAndSign", " -3", 4, -10, 10, -3, -3 },
    IntCase { "plusSign", "+5", 4, -10, 10, 5, 5 },
    IntCase { "signWithoutDigits", "- 3", 4, -10, 10, 0, 0 },
    IntCase { "wordOffIsZero", "off", 1, -100, 100, 0, 0 },
    IntCase { "saturatesHigh", "99999999999", 4, INT_MIN, INT_MAX, INT_MAX, INT_MAX },
    IntCase { "saturatesLow", "-99999999999", 4, INT_MIN, INT_MAX, INT_MIN, INT_MIN },
    IntCase { "defaultAboveLimits", std::nullopt, 50, 3, 12, 12, 50 },
    IntCase { "defaultBelowLimits", juce::String(), -5, 3, 12, 3, -5 }),
    [] (const auto& row) { return std::string (row.param.label); });

struct FloatCase
{
    const char* label;
    Value text;
    float expected;
};

void PrintTo (const FloatCase& c, std::ostream* os) { *os << c.label; }

class EnvFloatReading : public ::testing::TestWithParam<FloatCase> {};

TEST_P (EnvFloatReading, ReadsDecimalOrDefault)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable env (variable, c.text);
    // A text that is present but not a number ("n/a") reads as 0, not as the default 0.03.
    EXPECT_FLOAT_EQ (envFloat (variable, 0.03f), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, EnvFloatReading, ::testing::Values (
    FloatCase { "missing", std::nullopt, 0.03f },
    FloatCase { "empty", juce::String(), 0.03f },
    FloatCase { "decimal", "0.05", 0.05f },
    FloatCase { "notANumber", "n/a", 0.0f },
    FloatCase { "signedExponent", "-2.5e1", -25.0f },
    FloatCase { "leadingBlank", " 1.5", 1.5f }),
    [] (const auto& row) { return std::string (row.param.label); });

struct FlagCase
{
    const char* label;
    Value text;
    bool flag;  // envFlag: non-zero integer
    bool exact; // envFlagExact: only "1"
};

void PrintTo (const FlagCase& c, std::ostream* os) { *os << c.label; }

class EnvFlagReading : public ::testing::TestWithParam<FlagCase> {};

TEST_P (EnvFlagReading, IntegerFlagAndExactTextFlag)
{
    const auto& c = GetParam();
    guitest::ScopedEnvironmentVariable env (variable, c.text);
    // "01" and "1 " count as flags but not as the exact one. Words such as "yes" or "true" are
    // neither, since the integer reading treats them as 0.
    EXPECT_EQ (envFlag (variable), c.flag);
    EXPECT_EQ (envFlagExact (variable), c.exact);
}

INSTANTIATE_TEST_SUITE_P (Table, EnvFlagReading, ::testing::Values (
    FlagCase { "missing", std::nullopt, false, false },
    FlagCase { "empty", juce::String(), false, false },
    FlagCase { "one", "1", true, true },
    FlagCase { "two", "2", true, false },
    FlagCase { "minusOne", "-1", true, false },
    FlagCase { "zero", "0", false, false },
    FlagCase { "leadingZero", "01", true, false },
    FlagCase { "oneThenBlank", "1 ", true, false },
    FlagCase { "yes", "yes", false, false },
    FlagCase { "on", "on", false, false },
    FlagCase { "true", "true", false, false }),
    [] (const auto& row) { return std::string (row.param.label); });

TEST (EnvironmentSettings, ChangedVariableTakesEffectAtNextRead)
{
    guitest::ScopedEnvironmentVariable env (variable, "5");
    // No value is kept between reads: each call looks the variable up again.
    EXPECT_EQ (envInt (variable, 0), 5);
    ::setenv (variable, "6", 1);
    EXPECT_EQ (envInt (variable, 0), 6);
    ::unsetenv (variable);
    // Once the variable is removed, the default comes back.
    EXPECT_EQ (envInt (variable, 9), 9);
}

TEST (EnvironmentSettings, TextReadingGivesDefaultOnlyWhenMissing)
{
    {
        guitest::ScopedEnvironmentVariable env (variable, std::nullopt);
        // A missing variable gives the default.
        EXPECT_EQ (envText (variable, "dflt"), "dflt");
    }
    guitest::ScopedEnvironmentVariable env (variable, juce::String());
    // Unlike the number readers, an empty but present text is returned as it is rather than
    // replaced by the default.
    EXPECT_EQ (envText (variable, "dflt"), "");
}
} // namespace
} // namespace environmentsettingstest
