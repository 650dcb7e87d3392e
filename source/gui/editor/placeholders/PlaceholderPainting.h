#pragma once

#include <juce_graphics/juce_graphics.h>

namespace placeholder
{
// A panel that is not built yet: a dark rounded card with its name, so the
// editor's frame shows where it goes. Dimmed when the panel is switched off.
void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name, bool on = true);

constexpr juce::uint32 panelFill = 0xff2a2d31;
constexpr juce::uint32 panelOutline = 0xff44484e;
constexpr juce::uint32 panelText = 0xffc9ccd0;
} // namespace placeholder
