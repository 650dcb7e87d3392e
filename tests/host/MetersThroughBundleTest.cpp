#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace metersthroughbundletest
{
namespace
{
// kd-host feeds a 220 Hz sine at -20 dBFS while the editor is open; a picture
// of the real window shows the meter strip's bars lit to that level. The
// script shows the window on a display of its own, so other tests' windows
// running beside this one cannot cover it.
TEST (MetersThroughBundle, BarsMoveWithTheSignal)
{
    if (! testsupport::canTakeEditorScreenshots())
        GTEST_SKIP() << "needs ImageMagick's import and Xvfb";

    const auto [image, log] = testsupport::takeEditorScreenshot (2.0);
    ASSERT_TRUE (image.isValid()) << log;
    ASSERT_EQ (image.getWidth(), 840) << log;

    // The left bar of the meter strip (x about 718): lit teal from the bottom up to about
    // -20 dB (y about 600), dark above.
    auto mean = [&image] (juce::Rectangle<int> r)
    {
        double red = 0, green = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                red += image.getPixelAt (x, y).getRed();
                green += image.getPixelAt (x, y).getGreen();
            }
        const auto n = (double) r.getWidth() * r.getHeight();
        return std::make_pair (red / n, green / n);
    };
    const auto lit = mean ({ 716, 700, 4, 240 });
    const auto above = mean ({ 716, 380, 4, 150 });
    EXPECT_GT (lit.second, lit.first + 60.0) << "teal bar below -18 dB";
    EXPECT_LT (above.second - above.first, 20.0) << "grey track, no bar, above the level";
}
} // namespace
} // namespace metersthroughbundletest
