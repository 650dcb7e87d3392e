#pragma once

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/SharedGuiTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// The card every chain section is built on: a rounded panel with a header
// (icon, title, power lamp with an ON/OFF badge) over a recessed body. The
// card follows its on-parameter at every paint (dimming and disabling its
// controls while bypassed), reports every touch of itself or of its controls
// through onInteraction, and turns control touches into focus records for
// the scope. Subclasses build their controls, lay them out in resized() and
// may override updatePowerState(). Message thread only.
class SectionBase : public juce::Component,
                    public juce::TooltipClient
{
public:
    explicit SectionBase (juce::String sectionTitle);
    ~SectionBase() override;

    void setInteractionCallback (std::function<void (int)> callback) { onInteraction = std::move (callback); }
    void setFocusEventCallback (std::function<void (const ScopeFocusEvent&)> callback) { onFocusEvent = std::move (callback); }
    void setPowerToggleCallback (std::function<void()> callback) { onPowerToggle = std::move (callback); }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::String getTooltip() override { return powerTooltip; }

    // Applies the on-parameter to the card's children when it changed:
    // labels stay enabled (alpha 0.84 while bypassed), everything else is
    // enabled only while on.
    virtual void updatePowerState();

    // Posts a focus record with band edges (negative edges give 0) and a
    // normalised position clamped to 0..1; nothing without onFocusEvent.
    void postFocusEvent (int kind, juce::String text, float bandLowHz, float bandHighHz, float norm);

    // The same as a plain-text record (kind 9) with a centre and width.
    void postFocusEventPair (juce::String text, float centreHz, float widthHz, float norm);

    // The header glyph chosen by the section title, drawn in the box.
    static void drawSectionIcon (juce::Graphics&, juce::Rectangle<float> box, const juce::String& title, juce::Colour colour);

    // What lies under the card, painted in the card's coordinates (the
    // owner's background there). With one installed the card draws it into
    // its cached artwork and is opaque, so a repaint of one of its controls
    // paints nothing behind the card; without one the card is transparent
    // outside its rounded body.
    void setBackdropPainter (std::function<void (juce::Graphics&)> painter);

    // True when the section is on: no on-parameter, or its value >= 0.5.
    bool isSectionOn() const noexcept;

    // The power button's hit square in card coordinates.
    juce::Rectangle<int> getPowerHitArea() const noexcept;

    const juce::String title;
    int sectionId = 0;
    std::function<void (int)> onInteraction;
    std::function<void (const ScopeFocusEvent&)> onFocusEvent;
    std::function<void()> onPowerToggle;
    std::atomic<float>* powerParam = nullptr;
    bool powerOn = true;       // the on-state the children were last set for
    bool drawnPowerOn = true;  // the on-state the whole card (lamp, badge, veil) was last drawn in
    bool powerHover = false;
    bool powerArmed = false;
    juce::String powerTooltip;

private:
    // The card's layout for its size: the inner area (10 px in), the header
    // zone height (at most 38) and the title row height (at most 18).
    struct Geometry
    {
        int w = 0, h = 0;
        juce::Rectangle<int> inner;
        int hh = 0;
        int titleRow = 0;
    };
    Geometry geometry() const noexcept;
    bool isPowerLit() const noexcept;
    void updatePowerTooltip (bool hovering);
    void repaintTitleRow();
    void notifyInteraction();

    void paintArtwork (juce::Graphics&, const Geometry&) const;
    void paintCardBody (juce::Graphics&, const Geometry&) const;
    void paintCardTexture (juce::Graphics&, juce::Rectangle<float> card) const;
    void paintHeader (juce::Graphics&, const Geometry&) const;
    void paintPowerLamp (juce::Graphics&, const Geometry&) const;
    void paintBodyWell (juce::Graphics&, const Geometry&) const;
    void paintBadge (juce::Graphics&, const Geometry&) const;

    // Low 16 bits of the card's address: varies the line texture per card.
    const unsigned int textureSeed;

    // The card's artwork (backdrop, body, header, lamp and well) at the
    // device scale, drawn again on resize, scale, look-and-feel, lamp or
    // hover changes.
    ArtworkCache artwork;
    std::function<void (juce::Graphics&)> backdropPainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionBase)
};
