/*
 * Paints the dB scale beside the bars. A loop over 3 dB steps from -60 to +6 dB draws a grid line
 * at each step and either a minor tick or a labelled, shadowed major tick. A second loop adds
 * shorter ticks halfway between the steps. Colours come from ScaleColours::read, whose alphas are
 * read through envFloat on each paint.
 */
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/foundation/UiFonts.h"
#include "gui/header/LevelBarsComponent.h"

#include <cmath>

namespace
{
constexpr float scaleMarks[] = { -60.0f, -48.0f, -36.0f, -24.0f, -18.0f, -12.0f, -6.0f, 0.0f, 6.0f };

// Compares within 0.01 dB so that computed float steps still match the mark list.
bool isMark (float d)
{
    for (auto m : scaleMarks)
        if (std::abs (m - d) < 0.01f)
            return true;
    return false;
}

juce::Colour brighter (juce::Colour c, float amount)
{
    // Moves each channel toward 255 by dividing its distance from white by 1 + amount; alpha is
    // kept.
    auto up = [amount] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) / (1.0f + amount)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

struct ScaleColours
{
    juce::Colour labelMajor, labelZero, tickMinor, tickShadow, zeroTick, gridMajor, gridMinor;

    // The tick shadow and zero tick colours are fixed; every other colour takes an envFloat alpha
    // over one ink colour or black.
    static ScaleColours read()
    {
        const juce::Colour ink (0xff181a1c);
        return { ink.withAlpha (envFloat ("KD_SCALE_LABEL_MAJOR_A", 0.72f)), ink.withAlpha (envFloat ("KD_SCALE_LABEL_ZERO_A", 0.88f)),
                 ink.withAlpha (envFloat ("KD_SCALE_TICK_MINOR_A", 0.12f)), juce::Colours::black.withAlpha (0.12f),
                 brighter (juce::Colour (0xfff08530), 0.1f).withAlpha (0.85f),
                 juce::Colours::black.withAlpha (envFloat ("KD_SCALE_GRID_MAJOR_A", 0.012f)),
                 juce::Colours::black.withAlpha (envFloat ("KD_SCALE_GRID_MINOR_A", 0.005f)) };
    }
};
} // namespace

void LevelBarsComponent::paintScale (juce::Graphics& g, const Geometry& geo) const
{
    const auto colours = ScaleColours::read();
    const auto& a = geo.bars;
    const auto& tick = geo.ticks;
    const auto& labels = geo.labels;
    g.setFont (makeMonoFont (14.2f, true));

    auto line = [&g] (juce::Colour c, float x0, float y0, float x1, float thickness)
    {
        g.setColour (c);
        g.drawLine (x0, y0, x1, y0, thickness);
    };
    auto drawTick = [&] (float d, float thickness, juce::Colour c, bool major)
    {
        const auto y = levelToY (d, a);
        line (c, tick.getX() + 1.0f, y, major ? tick.getRight() + 4.0f : tick.getRight() - 2.0f, thickness);
    };
    auto drawLabel = [&] (const juce::String& text, float d, juce::Colour c)
    {
        const auto y = levelToY (d, a);
        // The 20 px label box is centred on the tick but held inside the labels area. The jmax
        // keeps the upper limit from falling below the lower one when the area is shorter than 20
        // px.
        const auto top = juce::jlimit ((int) std::round (labels.getY()), juce::jmax ((int) std::round (labels.getY()), (int) std::round (labels.getBottom()) - 20),
                                       (int) std::round (y - 10.0f));
        const juce::Rectangle<int> box ((int) labels.getX(), top, (int) labels.getWidth(), 20);
        g.setColour (colours.tickShadow);
        // A shadow copy goes 1 px below, then the text itself.
        g.drawText (text, box.translated (0, 1), juce::Justification::centredRight, false);
        g.setColour (c);
        g.drawText (text, box, juce::Justification::centredRight, false);
    };

    // 23 steps: -60, -57, … +6. Steps on a mark get a stronger grid line and a labelled tick; the
    // others get only a minor tick.
    for (int step = 0; step <= 22; ++step)
    {
        const auto d = -60.0f + 3.0f * (float) step;
        const auto y = levelToY (d, a);
        const auto labelled = isMark (d);
        line (labelled ? colours.gridMajor : colours.gridMinor, a.getX(), y, a.getRight(), labelled ? 0.5f : 0.3f);
        if (! labelled)
        {
            drawTick (d, 0.35f, colours.tickMinor, false);
            continue;
        }
        if (d == 0.0f)
        {
            line (juce::Colours::black.withAlpha (0.18f), tick.getX() + 1.0f, y + 1.2f, tick.getRight() + 4.0f, 2.0f);
            drawTick (d, 2.2f, colours.zeroTick, true);
            drawLabel ("0", d, colours.labelZero);
            continue;
        }
        // -18 dB gets a slightly thicker tick and shadow than the other labelled marks.
        const auto eighteen = d == -18.0f;
        line (colours.tickShadow, tick.getX() + 1.0f, y + (eighteen ? 1.0f : 0.8f), tick.getRight() + 3.0f, eighteen ? 1.0f : 0.8f);
        drawTick (d, eighteen ? 1.2f : 0.9f, colours.labelMajor, true);
        drawLabel ((d > 0.0f ? "+" : "") + juce::String ((int) d), d, colours.labelMajor);
    }
    // Odd steps of 1.5 dB, from -58.5 to +4.5, fall midway between the 3 dB steps. The two nearest
    // 0 dB (±1.5) are drawn stronger.
    for (int step = 1; step <= 44; step += 2)
    {
        const auto d = -60.0f + 1.5f * (float) step;
        if (isMark (d))
            continue;
        drawTick (d, 0.25f, colours.tickMinor.withAlpha (std::abs (d) < 3.0f ? 0.18f : 0.08f), false);
    }
}
