#include "dsp/core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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
        EXPECT_EQ (dspcore::parseNumberText (c.text), c.expected);
    }
    EXPECT_TRUE (std::isnan (dspcore::parseNumberText ("nan")));
}
} // namespace numbertexttest
