#pragma once

#include <juce_graphics/juce_graphics.h>

// Small drawings shared by the scope's cursor read-out, the dragged-node
// read-out and the limiter view.

// A dark floating card with a title and an optional subtitle, placed beside
// the anchor point and kept inside the plot; nothing for an empty title, a
// fade below 0.02 or an empty plot. Its body (shadow, card, outline and
// title) and its subtitle are drawn apart, so a caller can keep a picture of
// the body while only the subtitle's figures change.
class ReadoutCard
{
public:
    ReadoutCard() = default;
    ReadoutCard (juce::Rectangle<int> plot, juce::Point<float> anchor, const juce::String& title, const juce::String& subtitle,
                 float fade);

    bool isEmpty() const noexcept { return card.isEmpty(); }
    // The pixels the body's drawing can reach.
    juce::Rectangle<int> bodyArea() const;
    // Whether two cards' bodies draw the same pixels (for the same accent).
    bool operator== (const ReadoutCard& other) const noexcept;

    void drawBody (juce::Graphics& g, juce::Colour accent) const;
    void drawSubtitle (juce::Graphics& g, juce::Colour accent) const;

private:
    // The title's line: the font's height, within the card's inner height.
    float titleHeight() const noexcept;

    juce::Font titleFont, subtitleFont;
    juce::Rectangle<float> card;
    juce::String title, subtitle;
    float fade = 0.0f;
};

void drawReadoutCard (juce::Graphics& g, juce::Rectangle<int> plot, juce::Point<float> anchor, const juce::String& title,
                      const juce::String& subtitle, juce::Colour accent, float fade);

// A vertical gain-reduction bar growing up from the bottom with 0/6/12/18 dB
// ticks and a peak line; level and peak are 0..1 of 24 dB.
void drawGainReductionBar (juce::Graphics& g, juce::Rectangle<float> r, float level, float peak, juce::Colour colour,
                           float alpha);
