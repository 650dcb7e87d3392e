// Phosphor text of the retro screens: optional glow rings, a faint shadow
// and the text, each fitted on one line and clipped to the caller's area.

#include "gui/foundation/RetroScreenPainter.h"

#include "gui/foundation/UiFonts.h"

namespace
{
// One glow ring: eight copies of the text at this distance in pixels, in the run colour at this
// alpha. The farther rings are fainter.
struct GlowRing
{
    float distance, alpha;
};

constexpr GlowRing glowRings[] = { { 1.0f, 0.085f }, { 2.0f, 0.05f }, { 3.4f, 0.026f } };

// Mono runs pass the bold flag to makeMonoFont, and other runs pass a bold or plain style to
// makeUiFont. Extra kerning is applied only when it is non-zero.
juce::Font runFont (const ScreenTextRun& run)
{
    auto font = run.mono ? makeMonoFont (run.size, run.bold) : makeUiFont (run.size, run.bold ? juce::Font::bold : juce::Font::plain);
    if (run.kerning != 0.0f)
        font = font.withExtraKerningFactor (run.kerning);
    return font;
}

// The run's rectangle is shifted by the offset and each component is rounded to whole pixels. A
// maximum of one line keeps the text fitted on a single line instead of wrapping.
void drawRunAt (juce::Graphics& g, const ScreenTextRun& run, float ox, float oy)
{
    const juce::Rectangle<int> r (juce::roundToInt (run.rect.getX() + ox), juce::roundToInt (run.rect.getY() + oy),
                                  juce::roundToInt (run.rect.getWidth()), juce::roundToInt (run.rect.getHeight()));
    g.drawFittedText (run.text, r, run.justification, 1);
}

void drawRun (juce::Graphics& g, const ScreenTextRun& run)
{
    g.setFont (runFont (run));
    if (run.glow)
    {
        // Roughly one over root two, so the diagonal copies sit at the ring's distance too. At the
        // 2.0 ring each diagonal copy is offset 1.414 along both axes.
        constexpr float diagonal = 0.7071f;
        for (const auto& ring : glowRings)
        {
            // With glow a run takes 26 draws: 8 per ring for 3 rings, then the shadow and the
            // text.
            g.setColour (run.colour.withAlpha (ring.alpha));
            const auto d = ring.distance, e = diagonal * ring.distance;
            const juce::Point<float> offsets[] = { { d, 0 }, { -d, 0 }, { 0, d }, { 0, -d }, { e, e }, { -e, e }, { e, -e }, { -e, -e } };
            for (const auto& o : offsets)
                drawRunAt (g, run, o.x, o.y);
        }
    }
    // A faint black copy one pixel down and right, drawn before the text so the text covers all
    // but its edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x12));
    drawRunAt (g, run, 1.0f, 1.0f);
    g.setColour (run.colour);
    drawRunAt (g, run, 0.0f, 0.0f);
}
} // namespace

void drawScreenTextRuns (juce::Graphics& g, juce::Rectangle<float> clip, const std::vector<ScreenTextRun>& runs)
{
    // Returns before any state is saved, so an empty list leaves the context untouched.
    if (runs.empty())
        return;
    // Restores the clip, colour and font on return, so the clip reduction and each run's settings
    // don't reach the caller.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::roundToInt (clip.getX()), juce::roundToInt (clip.getY()),
                        juce::roundToInt (clip.getWidth()), juce::roundToInt (clip.getHeight()));
    // Runs with empty text, or narrower or shorter than 2 px, are skipped.
    for (const auto& run : runs)
        if (run.text.isNotEmpty() && run.rect.getWidth() >= 2.0f && run.rect.getHeight() >= 2.0f)
            drawRun (g, run);
}

void drawScreenLabel (juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& text, float size,
                      juce::Justification justification, juce::Colour colour)
{
    ScreenTextRun run;
    run.rect = rect;
    run.text = text;
    run.size = size;
    run.justification = justification;
    run.colour = colour;
    // The clip is the label's own rectangle. A plain label has no glow, bold or mono.
    drawScreenTextRuns (g, rect, { run });
}

void drawScreenText (juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& text, float size, juce::Colour colour)
{
    ScreenTextRun run;
    run.rect = rect;
    run.text = text;
    run.size = size;
    run.justification = juce::Justification (0x24);
    run.colour = colour;
    // Screen text turns on all three: glow rings, bold and the mono font.
    run.glow = run.bold = run.mono = true;
    drawScreenTextRuns (g, rect, { run });
}
