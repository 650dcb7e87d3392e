#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editorscopelayerstest
{
// Touching a control on a card shows it on the scope: the card's layer comes
// to the front and the scope draws the control's read-out.

namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

juce::Slider* firstKnob (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
            return slider;
        if (auto* inner = firstKnob (*child))
            return inner;
    }
    return nullptr;
}

// The pixels of the plot that differ between two snapshots of the scope.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> plot)
{
    int count = 0;
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        for (int x = plot.getX(); x < plot.getRight(); ++x)
            count += guitest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 12 ? 1 : 0;
    return count;
}

TEST (EditorScopeLayers, TouchingAKnobOnEachCardShowsItsLayerAndReadout)
{
    guitest::ScopedEnvironmentVariable noBoot ("KD_SCREEN_BOOT", "0");
    guitest::ManualClock clock;
    guitest::GuiFixture fixture;
    fixture.processor.prepareToPlay (48000.0, 512);
    // Every card on, so its knobs take a touch and its layer is live.
    for (const auto* id : { "inputEnabled", "cleanOn", "micPreOn", "eqOn", "deesserOn", "dynamicsOn", "tapeOn", "outputOn" })
        fixture.setParameter (id, 1.0f);
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (fixture.processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    // On the desktop (the test's X server), as a host shows it: the Clean
    // card's knobs report only while they are showing.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The editor's ticks hand the scope its records: two ticks run here, so
    // the records are there however late the timer would fire.
    guitest::pumpMessages (100);
    editor->timerCallback();
    editor->timerCallback();
    auto& scope = editor->getScopePanel();
    const auto plot = scope.getPlotArea();
    clock.advanceMs (2000.0);

    // The layer each card brings to the front (the Input card's filters are
    // drawn with the EQ).
    const int layerOf[8] { 3, 1, 2, 3, 4, 5, 6, 7 };
    const int emphasisIndex[8] { 0, 5, 4, 0, 1, 2, 3, 6 };
    auto sections = editor->getSections();
    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& card = *sections[i];
        auto* knob = firstKnob (card);
        ASSERT_NE (knob, nullptr) << card.title;

        // Let any earlier read-out run out.
        for (int t = 0; t < 60; ++t)
        {
            clock.advanceMs (40.0);
            guitest::snapshot (scope);
        }
        const auto before = guitest::snapshot (scope);

        // A press on the knob reaches the card as its listener, then the drag
        // moves the value.
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        card.mouseDown (guitest::mouseEventAt (*knob, centre, juce::ModifierKeys::leftButtonModifier));
        const auto range = knob->getRange();
        knob->setValue (knob->getValue() > range.getStart() + 0.5 * range.getLength() ? range.getStart() + 0.2 * range.getLength()
                                                                                          : range.getStart() + 0.8 * range.getLength(),
                        juce::sendNotificationSync);
        guitest::pumpMessages (20);

        EXPECT_EQ (scope.lastSectionId, layerOf[i]) << card.title;
        for (int t = 0; t < 10; ++t)
        {
            clock.advanceMs (40.0);
            scope.runTimerStep();
            guitest::snapshot (scope);
        }
        // The touched card's layer comes to the front, another live layer (the
        // Clean status, or the de-esser for the Clean card) steps back.
        EXPECT_EQ (scope.getLayerEmphasis()[(size_t) emphasisIndex[i]], 1.0f) << card.title;
        EXPECT_LT (scope.getLayerEmphasis()[layerOf[i] == 1 ? 1u : 5u], 0.9f) << card.title;
        EXPECT_GT (scope.getFocusAlpha(), 0.9f) << card.title << ": the read-out shows";

        const auto after = guitest::snapshot (scope);
        guitest::saveSnapshot (after, "editor-scope-touch-" + juce::String ((int) i));
        EXPECT_GT (changedPixels (before, after, plot), 150) << card.title << ": the read-out is drawn";
    }
    editor->removeFromDesktop();
}
} // namespace
} // namespace editorscopelayerstest
