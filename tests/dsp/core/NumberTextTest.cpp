/*
 * Checks that parseNumberText reads the number at the start of a text, that writeFixedText gives
 * the same characters as a stream in fixed notation, and that FixedText::append adds text only
 * while all of it fits. Parsing skips leading blanks and ignores trailing text. It reads text with
 * no number as 0, overflow as a signed infinity and underflow as 0.
 */
#include "dsp/core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace numbertexttest
{
TEST (NumberText, ReadsTheNumberAtTheStartOfATextAsTheFrameworkDoes)
{
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
    };
    // "-" alone and "abc" have no digits, so they read as 0. The 310-digit run of nines overflows
    // a double just as an exponent too large does.
    const Case cases[] {
        { "0.5", 0.5 }, { "  -12.25dB", -12.25 }, { "+3", 3.0 }, { "1e3", 1000.0 }, { "2.5E-2x", 0.025 },
        { "", 0.0 }, { "abc", 0.0 }, { "-", 0.0 }, { ".5", 0.5 }, { "\t7", 7.0 },
        { "1e999999999999999999", inf }, { "-1e400", -inf }, { "1e-999999999999", 0.0 },
        { "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
          "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
          "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
          "9999999999",
          inf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The comparison is exact, so infinities must match in sign and finite results to the last
        // bit.
        EXPECT_EQ (dspcore::parseNumberText (c.text), c.expected);
    }
    // NaN is checked on its own because it never compares equal, even to itself.
    EXPECT_TRUE (std::isnan (dspcore::parseNumberText ("nan")));
}

// The framework writes a number with decimals through a stream set to fixed
// notation and that precision.
std::string streamed (double value, int decimals)
{
    std::ostringstream stream;
    stream.setf (std::ios_base::fixed);
    stream.precision (decimals);
    stream << value;
    return stream.str();
}

TEST (NumberText, WritesFixedDecimalsAsTheFrameworksStreamDoes)
{
    // Halfway values, whose rounding tells the methods apart, and a sweep of
    // the figures a level readout shows, just either side of each tenth.
    std::vector<std::pair<double, int>> cases { { 0.25, 1 }, { 0.35, 1 }, { 2.5, 0 }, { 3.5, 0 }, { (double) 0.05f, 1 },
                                                { -0.04, 1 }, { -0.0, 1 }, { 0.0, 2 }, { 99.95, 1 }, { -12.345, 2 },
                                                { 1.0e30, 1 }, { 123456.0, 3 } };
    // Tenths from 0 to 100, each passed through float as a level readout would hold it. The 0.05
    // offset lands near the halfway point between tenths, where the rounding matters most.
    for (int tenth = 0; tenth <= 1000; ++tenth)
        for (const auto offset : { -1.0e-6, 0.0, 1.0e-6, 0.05 })
            cases.push_back ({ (double) (float) (tenth * 0.1 + offset), 1 });
    for (const auto& [value, decimals] : cases)
    {
        SCOPED_TRACE (testing::Message() << value << ", " << decimals);
        EXPECT_EQ (dspcore::writeFixedText (value, decimals).view(), streamed (value, decimals));
    }

    EXPECT_EQ (dspcore::writeFixedText (12.34, 1), dspcore::writeFixedText (12.3, 1));
    EXPECT_NE (dspcore::writeFixedText (12.36, 1), dspcore::writeFixedText (12.3, 1));
    // In fixed notation 1e300 needs over 300 digits, so the result is empty.
    EXPECT_TRUE (dspcore::writeFixedText (1.0e300, 1).view().empty()) << "too long for the storage";
}

TEST (NumberText, AppendsWhatTheStorageHolds)
{
    auto text = dspcore::writeFixedText (-3.25, 1);
    EXPECT_TRUE (text.append (" dB"));
    // -3.25 at one decimal comes out as -3.2, and the appended text follows it.
    EXPECT_EQ (text.view(), "-3.2 dB");

    dspcore::FixedText word;
    EXPECT_TRUE (word.append ("-inf"));
    EXPECT_EQ (word.view(), "-inf");

    // Filled to the last place, then one character too many: refused whole.
    dspcore::FixedText full;
    // The storage takes chars.size() characters in all, so this append and the next one fill it
    // exactly.
    EXPECT_TRUE (full.append (std::string (full.chars.size() - 1, '9')));
    EXPECT_TRUE (full.append ("8"));
    EXPECT_FALSE (full.append ("7"));
    // A refused append leaves the text it had.
    EXPECT_EQ (full.view(), std::string (full.chars.size() - 1, '9') + "8");
    auto nearlyFull = dspcore::writeFixedText (1.0, 1);
    // Text longer than the space left is refused outright, not cut to fit.
    EXPECT_FALSE (nearlyFull.append (std::string (full.chars.size(), 'x')));
    EXPECT_EQ (nearlyFull.view(), "1.0");
}
} // namespace numbertexttest
