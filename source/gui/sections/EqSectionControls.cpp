/*
 * Holds the EQ card's behaviour: value texts for its knobs, the focus event posted when a knob
 * moves, AUTO dispatch by mode, per-mode visibility and enablement, the curve record for the
 * scope, and the knob layout for each mode. A focus event carries text, a shaded frequency band
 * and a 0..1 position. Knob values are read straight from the sliders, so the curve record and
 * focus bands follow what is on screen. Mode ids 1, 2 and 3 stand for TONE, CLEANUP and COLOUR
 * throughout.
 */
#include "gui/sections/EqSection.h"

#include "gui/foundation/SectionLayout.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
juce::String percentText (double value)
{
    // Rounds to a whole percent: 0.456 gives 46%.
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

juce::String signedGainText (double value)
{
    // Knob values scale to ±12 dB: 0.25 gives +3.0 dB and -0.5 gives -6.0 dB.
    const double g = 12.0 * value;
    return juce::String (g >= 0.0 ? "+" : "") + juce::String (g, 1) + " dB";
}
} // namespace

juce::String EqSection::gainText (double value)
{
    const double g = 12.0 * value;
    // Magnitudes under 0.05 dB show as an unsigned 0.0 dB.
    if (std::abs (g) < 0.05)
        return "0.0 dB";
    return juce::String (g > 0.0 ? "+" : "") + juce::String (g, 1) + " dB";
}

juce::String EqSection::depthText (double value)
{
    if (value < 0.001)
        return "Off";
    // Depth follows a square-root curve up to 30 dB: 0.25 gives 15.0 dB and 1.0 gives 30.0 dB.
    return juce::String (30.0 * std::sqrt (value), 1) + " dB";
}

juce::String EqSection::tuneText (double value)
{
    // Magnitudes under 0.01 show as a bare 0; anything else shows 100 × value with a sign.
    if (std::abs (value) < 0.01)
        return "0";
    return juce::String (value > 0.0 ? "+" : "") + juce::String (100.0 * value) + "%";
}

juce::String EqSection::qText (double value)
{
    return "Q " + juce::String (value, 2);
}

juce::String EqSection::colourText (double value)
{
    if (value < 0.001)
        return "Off";
    return percentText (value);
}

void EqSection::knobMoved (int index)
{
    const auto& spec = knobSpecs()[(size_t) index];
    const double v = knob (index).getValue();
    juce::String text;
    float norm = (float) v;

    // TONE gains show signed dB and map -1..1 onto 0..1. Q maps 0.4..3.5 onto 0..1, so 1.95 gives
    // 0.5. Every other knob shows a percent and uses its raw value as the position.
    switch (index)
    {
        case body: case clarity: case air:
            text = juce::String (spec.caption) + " " + signedGainText (v);
            norm = 0.5f + 0.5f * (float) v;
            break;
        case q:
            text = qText (v);
            norm = ((float) v - 0.4f) / 3.1f;
            break;
        default:
            text = juce::String (spec.caption) + " " + percentText (v);
            break;
    }

    const auto band = focusBandOf (index);
    // The position is clamped to 0..1 before posting.
    postFocusEvent (spec.focusKind, text, band.getStart(), band.getEnd(), juce::jlimit (0.0f, 1.0f, norm));
    if (onEqCurveChanged)
        onEqCurveChanged();
}

juce::Range<float> EqSection::bandAround (float centreHz, float q)
{
    // A non-positive or NaN centre or Q gives an empty range, because the negated comparison also
    // catches NaN.
    if (! (centreHz > 0.0f && q > 0.0f))
        return {};
    // Computes half the octave bandwidth. For example, Q 1 gives asinh(0.5) / ln 2 ≈ 0.694, so a
    // 1000 Hz centre spans about 618 to 1618 Hz.
    const auto halfOctaves = std::asinh (0.5f / q) / std::log (2.0f);
    return { centreHz * std::exp2 (-halfOctaves), centreHz * std::exp2 (halfOctaves) };
}

// The frequencies a knob's read-out shades on the scope: Clarity's bell, a
// Cleanup cut, the span TUNE moves (MUD centre to BOX centre) or the two
// cuts Q widens; none for the knobs whose read-out is text alone.
juce::Range<float> EqSection::focusBandOf (int index) const
{
    const auto cleanupQ = (float) knob (q).getValue();
    switch (index)
    {
        case clarity:
        {
            // Clarity reads its centre and Q from the parameters rather than from a knob; if
            // either parameter is missing, there is no band.
            const auto* centre = parameters.getRawParameterValue (parameterIdTable::clarityHz);
            const auto* width = parameters.getRawParameterValue (parameterIdTable::clarityQ);
            return centre != nullptr && width != nullptr ? bandAround (centre->load(), width->load()) : juce::Range<float>();
        }
        case mud: return bandAround (mudCentreHz, cleanupQ);
        case box: return bandAround (boxCentreHz, cleanupQ);
        case tune: return { juce::jmin (mudCentreHz, boxCentreHz), juce::jmax (mudCentreHz, boxCentreHz) };
        // The union spans both cuts and everything between them.
        case q: return bandAround (mudCentreHz, cleanupQ).getUnionWith (bandAround (boxCentreHz, cleanupQ));
        default: return {};
    }
}

void EqSection::autoClicked()
{
    // Clicks are ignored while a run is in progress.
    if (autoRunning)
        return;

    const int id = modeId();
    if (id == 1)
    {
        if (onEqAutoRequested)
            onEqAutoRequested();
    }
    else if (id == 3)
    {
        if (onColourAutoRequested)
            onColourAutoRequested();
    }
    else if (onCleanupAutoRequested)
    {
        onCleanupAutoRequested();
    }
}

void EqSection::setAutoRunning (bool running, const juce::String& text)
{
    // Text, toggle behaviour and toggle state are set on every call, so the running text can
    // change mid-run. The progress animation starts or stops only when the running state actually
    // changes.
    autoChip.setButtonText (running ? text : juce::String ("AUTO"));
    autoChip.setClickingTogglesState (running);
    autoChip.setToggleState (running, juce::dontSendNotification);

    if (running == autoRunning)
        return;
    autoRunning = running;
    if (running)
        autoChip.startProgress (2750);
    else
        autoChip.stopProgress();
}

void EqSection::updateEqModeVisibility()
{
    const int id = modeId();
    for (int i = 0; i < knobCount; ++i)
    {
        // TONE shows body..air. CLEANUP shows mud..q, that is mud, box, tune and q. COLOUR shows
        // warmth..silk.
        const bool shown = (id == 1 && i <= air) || (id == 2 && i >= mud && i <= q) || (id == 3 && i >= warmth);
        knob (i).setVisible (shown);
        caption (i).setVisible (shown);
    }
    deltaChip.setVisible (id == 2);
    characterBox.setVisible (id == 3);
    // AUTO and AUTO GAIN show in every mode; the range dropdown and its caption always stay
    // hidden.
    autoChip.setVisible (true);
    autoGainChip.setVisible (true);
    rangeBox.setVisible (false);
    captions[11].setVisible (false);
}

void EqSection::setEqControlsEnabled (bool on)
{
    modeBox.setEnabled (on);
    for (auto& k : knobs)
        k->setEnabled (on);
    rangeBox.setEnabled (on);
    characterBox.setEnabled (on);
    deltaChip.setEnabled (on);
    // AUTO and AUTO GAIN stay enabled while the EQ is off, both here and after the base class's
    // power update.
    autoChip.setEnabled (true);
    autoGainChip.setEnabled (true);
}

void EqSection::updatePowerState()
{
    SectionBase::updatePowerState();
    autoChip.setEnabled (true);
    autoGainChip.setEnabled (true);
}

EqCurveState EqSection::makeEqCurveState (float hpfHz, float lpfHz, float bodyHz, float clarityHz, float airHz,
                                          float bodyQ, float clarityQ, float airQ) const
{
    EqCurveState state;
    // A missing power parameter reads as on.
    state.on = powerParam == nullptr || powerParam->load() >= 0.5f;
    state.hpfHz = hpfHz;
    state.lpfHz = lpfHz;
    state.bodyGainDb = (float) knob (body).getValue() * 12.0f;
    state.clarityGainDb = (float) knob (clarity).getValue() * 12.0f;
    state.airGainDb = (float) knob (air).getValue() * 12.0f;
    state.bodyHz = bodyHz;
    state.clarityHz = clarityHz;
    state.airHz = airHz;
    state.bodyQ = bodyQ;
    state.clarityQ = clarityQ;
    state.airQ = airQ;
    state.cleanupMode = modeId() == 2;
    state.mudAmount = (float) knob (mud).getValue();
    state.boxAmount = (float) knob (box).getValue();
    state.colourMode = modeId() == 3;
    state.warmth = (float) knob (warmth).getValue();
    state.honey = (float) knob (honey).getValue();
    state.bite = (float) knob (bite).getValue();
    state.silk = (float) knob (silk).getValue();
    // Range ids 1..4 map to 0, 1/3, 2/3 and 1.
    state.voiceRange = (float) (rangeBox.getSelectedId() - 1) / 3.0f;
    state.cleanupTune = (float) knob (tune).getValue();
    return state;
}

void EqSection::resized()
{
    const int W = getWidth(), H = getHeight();
    // Header height t is up to 38; from it the title line c takes up to 18 and the chip row r up
    // to 16.
    const int t = juce::jmin (juce::jmax (H - 20, 0), 38);
    const int c = juce::jmin (t, 18);
    const int r = juce::jmin (t - c, 16);
    const int id = modeId();

    std::vector<ChipRowItem> left { { &autoChip, measureChipWidth (autoChip.getButtonText()) },
                                    { &autoGainChip, measureChipWidth (autoGainChip.getButtonText()) } };
    // DELTA joins the left chips only in CLEANUP; the character dropdown joins the right side in
    // any mode other than TONE and CLEANUP.
    if (id == 2)
        left.push_back ({ &deltaChip, measureChipWidth (deltaChip.getButtonText()) });
    std::vector<ChipRowItem> right { { &modeBox, 72 } };
    if (id != 1 && id != 2)
        right.push_back ({ &characterBox, 70 });
    layoutChipRow ({ 10, c + 10, juce::jmax (W - 20, 0), r }, left, right, 3);
    // Each left chip keeps the x from layoutChipRow but takes its measured width, an 18 px height
    // and a y below the title line.
    for (auto& [chip, width] : left)
        chip->setBounds (chip->getX(), c + 1 + r / 2, width, 18);

    const int u = juce::jmax (W - 20, 0);
    const int o = juce::jmax (H - 20, 0) - t;
    const int w = juce::jmax (u - 16, 0);
    // a is the body height less 4 and then less 10, floored at zero at each step.
    const int a = juce::jmax (juce::jmax (o - 4, 0) - 10, 0);
    const juce::Rectangle<int> bodyArea (10, t + 10, u, o);

    if (id == 1)
        layoutKnobRow (bodyArea, { body, clarity, air }, w, a);
    else if (id == 3)
        layoutKnobRow (bodyArea, { warmth, honey, bite, silk }, w, a);
    else if (id == 2)
        layoutCleanupKnobs (t + 14, w, a);
}

void EqSection::layoutKnobRow (juce::Rectangle<int> bodyArea, std::initializer_list<int> knobIndices, int w, int a)
{
    const auto cells = makeKnobCells (bodyArea, (int) knobIndices.size(), 18, 0);
    // Knob size is the smaller of (w - 42) / 4 and a - 31, held to 30..40. The caption width is at
    // least 86 but no wider than a cell.
    const int k = juce::jlimit (30, 40, juce::jmin ((w - 42) / 4, a - 31));
    const int textWidth = juce::jmin (juce::jmax (k + 18, 86), cells[0].getWidth());
    const KnobCaptionLayout layout { 18, 5, 8, 18, 12, 6, true };
    size_t cell = 0;
    for (int index : knobIndices)
        placeKnobWithCaption (cells[cell++], caption (index), knob (index), k, textWidth, layout);
}

void EqSection::layoutCleanupKnobs (int top, int w, int a)
{
    // Four columns of width d sit beside 18 px of gaps. For example, w 318 gives d = 75, and k =
    // min(a - 32, 63) clamped to 34..40.
    const int d = (w - 18) / 4;
    const int k = juce::jlimit (34, 40, juce::jmin (a - 32, d - 12));
    const int textWidth = juce::jmin (juce::jmax (k + 10, 70), d);
    const KnobCaptionLayout layout { 13, 1, 4, 14, 12, 6, true };

    // Columns start at x 18 and run MUD, BOX, Q, TUNE, which is not index order.
    int x = 18;
    int remaining = w;
    const std::array<int, 4> order { mud, box, q, tune };
    for (size_t i = 0; i < order.size(); ++i)
    {
        // The first three columns take d or whatever remains; TUNE takes everything left. With w
        // 318, each column gets 75 and each gap 6.
        const int width = i < 3 ? juce::jmin (remaining, d) : juce::jmax (remaining, 0);
        placeKnobWithCaption ({ x, top, width, a }, caption (order[i]), knob (order[i]), k, textWidth, layout);
        remaining -= width;
        const int gap = juce::jmin (6, juce::jmax (remaining, 0));
        x += width + gap;
        remaining -= gap;
    }
}
