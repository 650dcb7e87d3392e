#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// The editor's fixed table of named rectangles. Built for an area of W x H
// with every rectangle relative to (0, 0); the editor builds it for 788 x 1140
// and shifts it 26 px right, between the wooden side cheeks.
struct EditorLayout
{
    juce::Rectangle<int> content;
    juce::Rectangle<int> header, scope, sectionsArea, meterStrip;
    juce::Rectangle<int> input, clean, micPre, eq, deEsser, dynamics, tape, output;

    // "header", "scope", "meterStrip", then the eight cards in chain order.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> namedRects;
};

// Only the area's width and height are used. Divisions truncate toward zero.
EditorLayout buildEditorLayout (juce::Rectangle<int> area);
