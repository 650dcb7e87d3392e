// The Tape card's views and layout: the chip row with the speed dropdown at
// its right, then three basic or four advanced knob cells.

#include "gui/sections/TapeSection.h"

#include "gui/foundation/SectionLayout.h"

void TapeSection::applyPowerState (bool on)
{
    for (juce::Component* c : { static_cast<juce::Component*> (&speedDropdown), static_cast<juce::Component*> (&autoGainChip),
                                static_cast<juce::Component*> (&advChip), static_cast<juce::Component*> (&linkChip) })
        c->setEnabled (on);
    for (auto* knob : { &satKnob, &pushKnob, &toneKnob, &biasKnob, &bumpKnob, &flutterKnob, &wowKnob })
        knob->setEnabled (on);
    autoChip.setEnabled (true);
}

void TapeSection::updatePowerState()
{
    SectionBase::updatePowerState();
    // The base class updates first, then the card's controls are enabled or disabled from the
    // current power switch.
    applyPowerState (isPowerSwitchOn());
}

// Exactly one knob set is visible at a time, and the LINK chip only in the advanced view;
// resized() has to run afterwards because both the chip row and the knob cells it lays out depend
// on advancedOpen.
void TapeSection::setTapeAdvancedView()
{
    for (juce::Component* c : { static_cast<juce::Component*> (&satKnob), static_cast<juce::Component*> (&satCaption),
                                static_cast<juce::Component*> (&pushKnob), static_cast<juce::Component*> (&pushCaption),
                                static_cast<juce::Component*> (&toneKnob), static_cast<juce::Component*> (&toneCaption) })
        c->setVisible (! advancedOpen);
    for (juce::Component* c : { static_cast<juce::Component*> (&biasKnob), static_cast<juce::Component*> (&biasCaption),
                                static_cast<juce::Component*> (&bumpKnob), static_cast<juce::Component*> (&bumpCaption),
                                static_cast<juce::Component*> (&wowKnob), static_cast<juce::Component*> (&wowCaption),
                                static_cast<juce::Component*> (&flutterKnob), static_cast<juce::Component*> (&flutterCaption),
                                static_cast<juce::Component*> (&linkChip) })
        c->setVisible (advancedOpen);
    resized();
    repaint();
}

void TapeSection::resized()
{
    // Worked sizes for a 300 by 140 card: w 280, h 120, header 38, chipH 18, rowGap min(20, 16) =
    // 16.
    const int w = juce::jmax (getWidth() - 20, 0);
    const int h = juce::jmax (getHeight() - 20, 0);
    const int header = juce::jmin (h, 38);
    const int chipH = juce::jmin (header, 18);
    const int rowGap = juce::jmin (header - chipH, 16);

    std::vector<ChipRowItem> left { { &autoChip, measureChipWidth ("AUTO") },
                                    { &autoGainChip, measureChipWidth ("AUTO GAIN") },
                                    { &advChip, measureChipWidth ("ADV") } };
    if (advancedOpen)
        left.push_back ({ &linkChip, measureChipWidth ("LINK") });
    layoutChipRow ({ 10, chipH + 10, w, rowGap }, left, { { &speedDropdown, 72 } }, 6);
    // After layoutChipRow has set each chip's x and width, every chip is moved to y = chipH +
    // rowGap / 2 + 1 (27 in the example above) with height 18; the hidden LINK chip is moved too.
    for (auto* chip : { &autoChip, &autoGainChip, &advChip, &linkChip })
        chip->setBounds (chip->getX(), chipH + rowGap / 2 + 1, chip->getWidth(), 18);

    const juce::Rectangle<int> body (10, header + 10, w, h - header);
    const int inner = juce::jmax (juce::jmax (body.getHeight(), 0) - 14, 0);
    // Knob size is clamped to 30..40 by both width and height; for the 300 by 140 example, body
    // height is 82 and inner is 68, so it is min((264 - 42) / 4 = 55, 68 - 31 = 37) = 37.
    const int knobSize = juce::jlimit (30, 40, juce::jmin ((juce::jmax (w - 16, 0) - 42) / 4, inner - 31));
    const KnobCaptionLayout style { 18, 5, 8, 18, 12, 6, true };

    const auto place = [&] (std::initializer_list<std::pair<juce::Label*, DetentRotarySlider*>> knobs)
    {
        const auto cells = makeKnobCells (body, (int) knobs.size(), 18, 0);
        // Each caption box is at least knobSize + 18 or 86 wide, but never wider than its cell.
        const int boxWidth = juce::jmin (cells[0].getWidth(), juce::jmax (knobSize + 18, 86));
        size_t i = 0;
        for (const auto& [caption, knob] : knobs)
            placeKnobWithCaption (cells[i++], *caption, *knob, knobSize, boxWidth, style);
    };

    // The advanced view splits the body into four cells and the basic view into three, in the
    // order the knobs appear on the card.
    if (advancedOpen)
        place ({ { &biasCaption, &biasKnob }, { &bumpCaption, &bumpKnob }, { &wowCaption, &wowKnob }, { &flutterCaption, &flutterKnob } });
    else
        place ({ { &satCaption, &satKnob }, { &pushCaption, &pushKnob }, { &toneCaption, &toneKnob } });
}
