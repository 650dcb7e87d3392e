// The Output card's power, limiter and advanced views and its layout: ADV
// and LIM at the left of the chip row and AUTO at its right; TRIM, PUSH,
// CEILING and the well in the basic view, five knobs in the advanced view.

#include "gui/sections/OutputSection.h"

#include "gui/foundation/SectionLayout.h"

#include <utility>

// Trim, push, ADV and LIM follow the power state, but AUTO stays enabled, so Output AUTO can be
// clicked with the card off. Its preset then switches output on.
void OutputSection::applyPowerState (bool on)
{
    powered = on;
    for (juce::Component* c : { static_cast<juce::Component*> (&trimKnob), static_cast<juce::Component*> (&pushKnob),
                                static_cast<juce::Component*> (&advChip), static_cast<juce::Component*> (&limChip) })
        c->setEnabled (on);
    autoChip.setEnabled (true);
    refreshLimiterControls();
}

void OutputSection::refreshLimiterControls()
{
    // Ceiling, release and lookahead are live only while the card is powered and the limiter is
    // on. The well's limiter flag follows the same value.
    const auto limiting = powered && limiterEnabled;
    for (auto* knob : { &ceilingKnob, &releaseKnob, &lookKnob })
        knob->setEnabled (limiting);
    // Called from every paint through updatePowerState: repaint on a change only.
    if (std::exchange (well.limiterEnabled, limiting) != limiting)
        well.repaint();
}

void OutputSection::updatePowerState()
{
    SectionBase::updatePowerState();
    // The base class runs first, then the card re-reads its power switch.
    applyPowerState (isPowerSwitchOn());
}

void OutputSection::applyAdvancedView()
{
    for (juce::Component* c : { static_cast<juce::Component*> (&releaseKnob), static_cast<juce::Component*> (&releaseCaption),
                                static_cast<juce::Component*> (&lookKnob), static_cast<juce::Component*> (&lookCaption) })
        c->setVisible (advancedOpen);
    // The well and the two advanced knobs are never shown together, and resized is called because
    // the basic and advanced layouts place their cells differently.
    well.setVisible (! advancedOpen);
    resized();
}

void OutputSection::resized()
{
    // Example for a height of 100: h is 80, header is 38, chipH is 18, rowGap is 16 and chipY is
    // 27, which leaves a body of 42 below the header.
    const int w = juce::jmax (getWidth() - 20, 0);
    const int h = juce::jmax (getHeight() - 20, 0);
    const int header = juce::jmin (h, 38);
    const int chipH = juce::jmin (header, 18);
    const int rowGap = juce::jmin (header - chipH, 16);
    const int chipY = chipH + rowGap / 2 + 1;

    layoutChipRow ({ 10, chipH + 10, w, rowGap }, { { &advChip, measureChipWidth ("ADV") }, { &limChip, measureChipWidth ("LIM") } }, {}, 6);
    // layoutChipRow supplies the x positions and widths; the y position and the 18-pixel height
    // are then set to the shared chip row.
    advChip.setBounds (advChip.getX(), chipY, advChip.getWidth(), 18);
    limChip.setBounds (limChip.getX(), chipY, limChip.getWidth(), 18);
    const int autoWidth = measureChipWidth ("AUTO");
    // AUTO is right-aligned to the inner edge, 10 pixels in from the card's right side.
    autoChip.setBounds (10 + w - autoWidth, chipY, autoWidth, 18);

    const juce::Rectangle<int> body (10, header + 10, w, h - header);
    const int inner = juce::jmax (juce::jmax (body.getHeight(), 0) - 14, 0);
    const KnobCaptionLayout style { 18, 5, 8, 18, 12, 6, true };

    if (advancedOpen)
    {
        const auto cells = makeKnobCells (body, 5, 8, 0);
        // The advanced view uses five cells. With 60-pixel cells and an inner height of 100, the
        // knob is min(48, 51) = 40 after the 22..40 clamp.
        const int knobSize = juce::jlimit (22, 40, juce::jmin (cells[0].getWidth() - 12, inner - 49));
        const int boxWidth = juce::jmin (cells[0].getWidth(), juce::jmax (knobSize + 6, 38));
        placeKnobWithCaption (cells[0], trimCaption, trimKnob, knobSize, boxWidth, style);
        placeKnobWithCaption (cells[1], pushCaption, pushKnob, knobSize, boxWidth, style);
        placeKnobWithCaption (cells[2], ceilingCaption, ceilingKnob, knobSize, boxWidth, style);
        placeKnobWithCaption (cells[3], releaseCaption, releaseKnob, knobSize, boxWidth, style);
        placeKnobWithCaption (cells[4], lookCaption, lookKnob, knobSize, boxWidth, style);
        return;
    }

    const auto cells = makeKnobCells (body, 4, 18, 0);
    // The basic view uses four cells. At width 280 and an inner height of 128, (264 - 42) / 4 = 55
    // and 128 - 31 = 97, so the knob is clamped to 40.
    const int knobSize = juce::jlimit (30, 40, juce::jmin ((juce::jmax (w - 16, 0) - 42) / 4, inner - 31));
    const int boxWidth = juce::jmin (cells[0].getWidth(), 50);
    placeKnobWithCaption (cells[0], trimCaption, trimKnob, knobSize, boxWidth, style);
    placeKnobWithCaption (cells[1], pushCaption, pushKnob, knobSize, boxWidth, style);
    placeKnobWithCaption (cells[2], ceilingCaption, ceilingKnob, knobSize, boxWidth, style);

    const auto& cell = cells[3];
    const int wellWidth = juce::jmin (cell.getWidth(), 30);
    // The well is centred in the fourth cell and is at least 60 pixels tall, even when the cell is
    // shorter.
    well.setBounds (cell.getX() + cell.getWidth() / 2 - wellWidth / 2, cell.getY() + 12, wellWidth,
                    juce::jmax (cell.getHeight() - 14, 60));
}
