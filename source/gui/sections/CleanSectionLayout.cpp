/*
 * Lays out and paints the CleanSection card for whichever clean tool is selected. resized shows
 * only the AUTO chip that belongs to that tool, builds the chip row from DELTA plus that tool's
 * chips, and places one captioned knob per entry of knobsOfTool. paintOverChildren reads the
 * postOnlyLocked, analysisLocked and analysisRunning flags that updateToolControls computes. While
 * the clean stage is on, it draws a translucent lock panel over the knob body through
 * paintLockOverlay, which repeats resized's header and body arithmetic so the panel lines up with
 * the knobs.
 */
#include "gui/sections/CleanSection.h"

#include "gui/foundation/SectionLayout.h"
#include "gui/foundation/UiFonts.h"

void CleanSection::resized()
{
    // W is the inner width after a 10 px margin on each side, and T is the header height, capped
    // at 38 px. A 300 x 200 card gives W = 280, T = 38, header = 18, row = 16 and a body of (10,
    // 48, 280, 142).
    const int W = juce::jmax (0, getWidth() - 20);
    const int T = juce::jmin (juce::jmax (0, getHeight() - 20), 38);
    const int header = juce::jmin (T, 18);
    const int row = juce::jmin (T - header, 16);
    const juce::Rectangle<int> body (10, 10 + T, W, juce::jmax (0, getHeight() - 20) - T);

    gateAutoChip.setVisible (selectedTool == gateTool);
    deroomAutoChip.setVisible (selectedTool == deroomTool);
    denoiseAutoChip.setVisible (selectedTool == denoiseTool);
    clickAutoChip.setVisible (selectedTool == clickTool);
    debreathAutoChip.setVisible (selectedTool == debreathTool);
    // The ML chip shows together with the de-breath tool's AUTO chip.
    mlChip.setVisible (selectedTool == debreathTool);

    std::vector<ChipRowItem> left { { &deltaChip, measureChipWidth ("DELTA") } };
    switch (selectedTool)
    {
        case gateTool: left.push_back ({ &gateAutoChip, measureChipWidth ("AUTO") }); break;
        case deroomTool: left.push_back ({ &deroomAutoChip, measureChipWidth (deroomAutoChip.getButtonText()) }); break;
        case denoiseTool: left.push_back ({ &denoiseAutoChip, measureChipWidth (denoiseAutoChip.getButtonText()) }); break;
        case clickTool: left.push_back ({ &clickAutoChip, measureChipWidth (clickAutoChip.getButtonText()) }); break;
        // The default branch serves the de-breath tool and any other value, giving it two chips
        // after DELTA.
        default:
            left.push_back ({ &mlChip, measureChipWidth ("ML") });
            left.push_back ({ &debreathAutoChip, measureChipWidth (debreathAutoChip.getButtonText()) });
            break;
    }
    layoutChipRow ({ 10, 10 + header, W, row }, left, { { &toolDropdown, 82 } }, 3);
    // Each chip keeps its current x and its measured width but gets a fixed 18 px height at y =
    // header + row / 2 + 1, which is 27 for the 300 x 200 example.
    for (auto& [chip, width] : left)
        chip->setBounds (chip->getX(), header + row / 2 + 1, width, 18);

    // The badge is 36 px wide and ends 6 px left of the dropdown, with its 14 px height centred on
    // the dropdown's vertical middle.
    postBadge.setBounds (toolDropdown.getX() - 42, toolDropdown.getY() + toolDropdown.getHeight() / 2 - 7, 36, 14);

    // The knob diameter is limited by a quarter of the usable width and by the body height, then
    // clamped to 30..40. For the 300 x 200 card this is min((264 - 42) / 4, 128 - 31) = min(55,
    // 97) = 55, which clamps to 40.
    const int d = juce::jlimit (30, 40, juce::jmin ((juce::jmax (0, W - 16) - 42) / 4,
                                                    juce::jmax (0, juce::jmax (0, body.getHeight() - 4) - 10) - 31));
    const auto toolKnobs = knobsOfTool (selectedTool);
    const int count = (int) toolKnobs.size();
    const auto cells = makeKnobCells (body, count, 18, selectedTool == clickTool ? 96 : 0);
    // The value box is at least 86 px wide but never wider than a cell.
    const int boxWidth = juce::jmin (juce::jmax (86, d + 18), cells[0].getWidth());
    const KnobCaptionLayout layout { 18, 5, 8, 18, 12, 6, true };
    // knobsOfTool returns at most three knobs (the gate's three), so three captions cover every
    // tool, and caption i labels knob i.
    juce::Label* captionsInOrder[] = { &knobCaption1, &knobCaption2, &knobCaption3 };
    for (int i = 0; i < count; ++i)
        placeKnobWithCaption (cells[(size_t) i], *captionsInOrder[i], knob (toolKnobs[(size_t) i]), d, boxWidth, layout);
}

void CleanSection::paintOverChildren (juce::Graphics& g)
{
    SectionBase::paintOverChildren (g);
    // Lock panels appear only while the clean stage is on; a switched-off stage shows no overlay.
    if (! isCleanOn())
        return;

    // POST ONLY is checked first. analysisLocked can only be set when postOnlyLocked is not, so at
    // most one panel is drawn. Passing an empty line draws the badge alone.
    if (postOnlyLocked)
        paintLockOverlay (g, "POST ONLY", {}, 72);
    else if (analysisLocked)
        paintLockOverlay (g, analysisRunning ? "ANALYZING" + juce::String::fromUTF8 ("\xe2\x80\xa6") : juce::String ("RUN AUTO"),
                          analysisRunning ? "unlocks when the pass finishes" : "this tool works from a track analysis", 96);
}

void CleanSection::paintLockOverlay (juce::Graphics& g, const juce::String& badgeText, const juce::String& line, int badgeWidth)
{
    const int W = juce::jmax (0, getWidth() - 20);
    const int T = juce::jmin (juce::jmax (0, getHeight() - 20), 38);
    const int bodyHeight = juce::jmax (0, getHeight() - 20) - T;
    // The panel sits 6 px inside the body on each side. The 300 x 200 example gives fw = 268, fh =
    // 130 and fy = 54.
    const float fw = (float) juce::jmax (0, W - 12), fh = (float) juce::jmax (0, bodyHeight - 12), fy = (float) (T + 16);

    g.setColour (juce::Colour (0x73e2e4e6u));
    g.fillRoundedRectangle ({ 16.0f, fy, fw, fh }, 12.0f);

    const bool withLine = line.isNotEmpty();
    const juce::Rectangle<float> badge (fw / 2.0f + 16.0f - (float) badgeWidth / 2.0f,
                                        fh / 2.0f + fy - (withLine ? 18.0f : 10.0f), (float) badgeWidth, 20.0f);
    g.setColour (juce::Colour (0x4c000000u));
    g.fillRoundedRectangle (badge, 10.0f);
    g.setColour (juce::Colour (0x1f000000u));
    g.drawRoundedRectangle (badge, 10.0f, 1.0f);

    g.setFont (makeUiFont (10.6f, juce::Font::bold));
    g.setColour (juce::Colour (0xccffffffu));
    g.drawText (badgeText, badge.toNearestInt(), juce::Justification::centred, true);

    if (withLine)
    {
        g.setColour (juce::Colour (0x9e181a1cu));
        g.drawText (line, juce::Rectangle<float> (16.0f, badge.getY() + 24.0f, fw, 16.0f).toNearestInt(),
                    juce::Justification::centred, true);
    }
}
