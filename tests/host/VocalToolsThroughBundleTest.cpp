#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace vocaltoolsthroughbundletest
{
namespace
{
// kd-host opens the editor through the VST3 layer and clicks the header's FX
// button as a person would; a picture of the whole screen then shows the
// dark Vocal Tools window over the light editor, centred on it.
TEST (VocalToolsThroughBundle, FxOpensTheWindowOverTheEditor)
{
    if (! testsupport::canTakeEditorScreenshots())
        GTEST_SKIP() << "needs ImageMagick's import and Xvfb";

    const auto [image, log] = testsupport::takeEditorScreenshot (2.0, { "--press-fx" });
    ASSERT_TRUE (image.isValid()) << log;
    ASSERT_TRUE (log.contains ("editor_clicked")) << log;

    auto brightness = [&image] (juce::Rectangle<int> r)
    {
        double sum = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / ((double) r.getWidth() * r.getHeight());
    };
    // The window (820 x 650 centred on the 840 x 1140 editor at the screen's
    // corner: x 10, y 245) is dark; the editor's cards outside it stay light.
    EXPECT_LT (brightness ({ 60, 560, 700, 60 }), 0.25) << "the tiles and effects card of the window";
    EXPECT_GT (brightness ({ 60, 1000, 250, 60 }), 0.5) << "the editor below the window";
}
} // namespace
} // namespace vocaltoolsthroughbundletest
