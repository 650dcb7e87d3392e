/*
 * Lays out the Dynamics card in one of two views, chosen by advancedOpen. The basic view holds the
 * peak, level and parallel knobs with a flow arrow between the first two. The advanced view is a
 * grid of ratio, attack and release knobs in a peak row and a level row. Controls of the view not
 * in use are parked offscreen at 1×1 rather than hidden. The divider fields record where
 * paintOverChildren draws a line between the grid rows; the basic view zeroes them so no line is
 * drawn. The flow-arrow button paints its own pill and an arrow whose direction and colour follow
 * its toggle state.
 */
#include "gui/sections/DynamicsSection.h"

#include "gui/foundation/LookAndFeelKeys.h"
#include "gui/foundation/SectionLayout.h"

namespace
{
const juce::Colour peakAccent { 0xfff08530u };
const juce::Colour levelAccent { 0xff00a896u };

// Moves a control to a 1×1 box above and left of the card, so it stays a child but is out of view.
void parkOffscreen (juce::Component& c) { c.setBounds (-100, -100, 1, 1); }

// Each colour channel times num/den, truncated; alpha kept.
juce::Colour scaled (juce::Colour c, int num, int den)
{
    // Example: with 25/28, a channel of 200 becomes 5000 / 28 = 178 after truncation.
    return juce::Colour ((juce::uint8) (c.getRed() * num / den), (juce::uint8) (c.getGreen() * num / den),
                         (juce::uint8) (c.getBlue() * num / den), c.getAlpha());
}

// The three equal columns of a grid row, 22 px apart, centred in it.
std::array<juce::Rectangle<int>, 3> layoutAdvancedRow (juce::Rectangle<int> row)
{
    // Column width is the row less two 22 px gaps, split three ways and never negative. For
    // example, a 300 px row gives (300 - 44) / 3 = 85.
    const int c = juce::jmax (row.getWidth() - 44, 0) / 3;
    // Centres the slack left by integer division: 300 - 255 - 44 = 1, which halves to 0, so the
    // first column starts at the row's x.
    const int x0 = row.getX() + (row.getWidth() - 3 * c - 44) / 2;
    return { juce::Rectangle<int> (x0, row.getY(), c, row.getHeight()),
             juce::Rectangle<int> (x0 + c + 22, row.getY(), c, row.getHeight()),
             juce::Rectangle<int> (x0 + 2 * (c + 22), row.getY(), c, row.getHeight()) };
}

// A grid knob centred in its column, its value shown only in the pill.
void placeGridKnob (juce::Rectangle<int> column, DetentRotarySlider& knob, int knobSize)
{
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 1);
    knob.getProperties().set (LookAndFeelKeys::transientValueText, true);
    // Any Label child is kept but made fully transparent, so the slider's own text never shows.
    for (auto* child : knob.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            child->setAlpha (0.0f);
    // The knob box is 8 px wider and 1 px taller than knobSize, centred on the column.
    knob.setBounds (juce::Rectangle<int> (knobSize + 8, knobSize + 1).withCentre (column.getCentre()));
}
} // namespace

void DynamicsSection::resized()
{
    const int w = juce::jmax (0, getWidth() - 20), h = juce::jmax (0, getHeight() - 20);
    // After a 10 px margin on every side, the header takes up to 38 px. Up to 18 px of it go to
    // the title line and up to 16 px to the chip row.
    const int header = juce::jmin (h, 38), titleLine = juce::jmin (header, 18), rowHeight = juce::jmin (header - titleLine, 16);

    layoutChipRow ({ 10, 10 + titleLine, w, rowHeight },
                   { { &autoChip, measureChipWidth ("AUTO") }, { &autoGainChip, measureChipWidth ("AUTO GAIN") },
                     { &advChip, measureChipWidth ("ADV") } },
                   { { &inputPushDropdown, 72 } }, 6);
    // Chips keep the x and width that layoutChipRow gave them but get a fixed 18 px height and a y
    // from the title line and row height. For example, 18 and 16 give y = 27.
    for (auto* chip : { &autoChip, &autoGainChip, &advChip })
        chip->setBounds (chip->getX(), titleLine + rowHeight / 2 + 1, chip->getWidth(), 18);

    const juce::Rectangle<int> body (10, 10 + header, w, h - header);
    const int wi = juce::jmax (w - 16, 0), hi = juce::jmax (body.getHeight() - 14, 0);
    if (advancedOpen)
        layoutAdvancedView (header, wi, hi);
    else
        layoutBasicView (body, wi, hi);
}

void DynamicsSection::layoutBasicView (juce::Rectangle<int> body, int innerWidth, int innerHeight)
{
    const auto cells = makeKnobCells (body, 3, 18, 0);
    // Knob size is the smaller of a quarter of (width - 42) and (height - 31), held to 30..40. For
    // example, width 300 and height 100 give min(64, 69) = 64, clamped to 40.
    const int s = juce::jlimit (30, 40, juce::jmin ((innerWidth - 42) / 4, innerHeight - 31));
    // The caption width is at least 86 (or s + 18 if larger) but never wider than a cell.
    const int b = juce::jmin (juce::jmax (s + 18, 86), cells[0].getWidth());
    const KnobCaptionLayout style { 18, 5, 8, 18, 12, 6, true };
    placeKnobWithCaption (cells[0], peakCaption, peakKnob, s, b, style);
    placeKnobWithCaption (cells[1], levelCaption, levelKnob, s, b, style);
    placeKnobWithCaption (cells[2], parallelCaption, parallelKnob, s, b, style);

    // The 42×22 arrow is centred in the gap between the first two cells and vertically on the peak
    // caption.
    const int arrowX = (cells[0].getRight() + cells[1].getX()) / 2 - 21;
    flowArrow.setBounds (arrowX, peakCaption.getBounds().getCentreY() - 11, 42, 22);
    parkAdvancedControls();
    // A zero divider width tells paintOverChildren to draw nothing.
    dividerX = dividerY = dividerWidth = 0;
}

void DynamicsSection::layoutAdvancedView (int header, int innerWidth, int innerHeight)
{
    // Grid width is the inner width less 24 and then less 48, floored at zero at each step.
    const int gridW = juce::jmax (juce::jmax (innerWidth - 24, 0) - 48, 0);
    // The height budget is spent in order: the header row (up to 12), a 10 px gap, the peak row, a
    // 6 px gap, then the level row. Each piece takes what is left if that is less.
    int room = juce::jmax (innerHeight - 8, 0);
    const int h0 = juce::jmin (12, room);
    room -= h0;
    const int gap1 = juce::jmin (10, room);
    const int y1 = header + 18 + h0 + gap1;
    room -= gap1;
    // Each knob row's share is r. Example: inner height 130 leaves room 100 here, so r = 47, h1 =
    // 47, gap2 = 6 and h2 = 47.
    const int r = (room - 6) / 2;
    const int h1 = juce::jmin (room, r);
    room -= h1;
    const int gap2 = juce::jmin (6, room);
    const int y2 = y1 + h1 + gap2;
    room -= gap2;
    const int h2 = juce::jmin (room, r);

    // All three rows use x 78 and gridW, so each header sits over its knob column.
    const auto headers = layoutAdvancedRow ({ 78, header + 18, gridW, h0 });
    const auto peakRow = layoutAdvancedRow ({ 78, y1, gridW, h1 });
    const auto levelRow = layoutAdvancedRow ({ 78, y2, gridW, h2 });
    ratioHeader.setBounds (headers[0]);
    attackHeader.setBounds (headers[1]);
    releaseHeader.setBounds (headers[2]);

    // Grid knob size is the row share minus 4, held to 28..38.
    const int q = juce::jlimit (28, 38, r - 4);
    placeGridKnob (peakRow[0], peakRatioKnob, q);
    placeGridKnob (peakRow[1], peakAttackKnob, q);
    placeGridKnob (peakRow[2], peakReleaseKnob, q);
    placeGridKnob (levelRow[0], levelRatioKnob, q);
    placeGridKnob (levelRow[1], levelAttackKnob, q);
    placeGridKnob (levelRow[2], levelReleaseKnob, q);

    peakRowLabel.setBounds (30, y1 + h1 / 2 - 6, 40, 12);
    levelRowLabel.setBounds (30, y2 + h2 / 2 - 6, 40, 12);
    dividerX = 84;
    // The divider sits 3 px below the peak row, in the middle of the gap when that gap gets its
    // full 6 px.
    dividerY = y1 + h1 + 3;
    dividerWidth = gridW - 12;
    parkBasicControls();
}

void DynamicsSection::parkBasicControls()
{
    for (juce::Component* c : { static_cast<juce::Component*> (&peakKnob), static_cast<juce::Component*> (&levelKnob),
                                static_cast<juce::Component*> (&parallelKnob), static_cast<juce::Component*> (&peakCaption),
                                static_cast<juce::Component*> (&levelCaption), static_cast<juce::Component*> (&parallelCaption),
                                static_cast<juce::Component*> (&flowArrow) })
        parkOffscreen (*c);
    // The per-knob advanced captions are parked here as well, so they stay offscreen in both
    // views.
    for (auto* caption : { &peakRatioCaption, &peakAttackCaption, &peakReleaseCaption, &levelRatioCaption, &levelAttackCaption, &levelReleaseCaption })
        parkOffscreen (*caption);
}

void DynamicsSection::parkAdvancedControls()
{
    for (auto* knob : { &peakRatioKnob, &peakAttackKnob, &peakReleaseKnob, &levelRatioKnob, &levelAttackKnob, &levelReleaseKnob })
        parkOffscreen (*knob);
    for (auto* label : { &peakRatioCaption, &peakAttackCaption, &peakReleaseCaption, &levelRatioCaption, &levelAttackCaption,
                         &levelReleaseCaption, &ratioHeader, &attackHeader, &releaseHeader, &peakRowLabel, &levelRowLabel })
        parkOffscreen (*label);
}

void DynamicsSection::paintOverChildren (juce::Graphics& g)
{
    SectionBase::paintOverChildren (g);
    // The divider is drawn only when power is on, the advanced grid is open and a layout has set a
    // width.
    if (! isPowerSwitchOn() || ! advancedOpen || dividerWidth <= 0)
        return;
    // A disabled card draws the divider at 35% of the normal 0.15 alpha, that is 0.0525.
    const float alpha = isEnabled() ? 0.15f : 0.15f * 0.35f;
    g.setColour (juce::Colour (0xfff0f1f2u).withAlpha (alpha));
    g.fillRect ((float) dividerX, (float) dividerY, (float) dividerWidth, 1.0f);
}

void DynamicsSection::FlowArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) juce::jmax (getWidth() - 2, 0), h = (float) juce::jmax (getHeight() - 2, 0);
    const bool enabled = isEnabled(), on = getToggleState();

    // The pill is inset 1 px on every side; a corner radius of half its height makes the ends
    // fully round.
    const auto pill = juce::Rectangle<float> (1.0f, 1.0f, w, h);
    g.setColour (juce::Colour (0xffe2e4e6u).interpolatedWith (juce::Colours::white, highlighted ? 0.34f : 0.18f)
                     .withAlpha (enabled ? 0.76f : 0.30f));
    g.fillRoundedRectangle (pill, h / 2.0f);
    g.setColour (juce::Colour (0xfff0f1f2u).withAlpha (enabled ? 0.34f : 0.14f));
    g.drawRoundedRectangle (pill, h / 2.0f, 1.0f);

    const float alpha = ! enabled ? 0.34f : (down ? 1.0f : 0.92f);
    // The peak accent is used when toggled on and the level accent when off, each darkened to
    // 25/28 per channel.
    g.setColour (scaled (on ? peakAccent : levelAccent, 25, 28).withAlpha (alpha));
    // For the 42×22 arrow button, w = 40 and h = 20, so y = 11 and xr = 32.
    const float y = juce::jmax (h - 14.0f, 0.0f) / 2.0f + 8.0f;
    const float xr = juce::jmax (w - 18.0f, 0.0f) + 10.0f;
    juce::Path head;
    // On draws the shaft from x 10 rightward with the head at xr. Off mirrors this, with the head
    // pointing left at x 10.
    if (on)
    {
        g.drawLine (10.0f, y, xr - 5.0f, y, 1.8f);
        head.addTriangle (xr, y, xr - 5.0f, y - 4.0f, xr - 5.0f, y + 4.0f);
    }
    else
    {
        g.drawLine (xr, y, 15.0f, y, 1.8f);
        head.addTriangle (10.0f, y, 15.0f, y - 4.0f, 15.0f, y + 4.0f);
    }
    g.fillPath (head);
}
