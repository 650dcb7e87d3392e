#pragma once

#include "gui/foundation/CustomLookAndFeel.h"
#include "gui/foundation/GuiClock.h"
#include "processor/KestrelDuneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Helpers for tests of editor components, built in the test's own process
// (no X server needed): a real processor with its parameter tree, snapshots
// with region checks, a clock the test moves, and the message loop pumped.
namespace guitest
{
// A real processor and parameter tree with the editor's look-and-feel, as
// every component of the editor is built on them.
struct GuiFixture
{
    KestrelDuneAudioProcessor processor;
    CustomLookAndFeel lookAndFeel;

    juce::AudioProcessorValueTreeState& parameters() { return processor.getParameters(); }

    // Sets a parameter to a plain value, as the host would.
    void setParameter (const juce::String& id, float plain);
};

// Runs the message loop for the given time, so posted messages and async
// updates are delivered; it returns only once every message posted before the
// call has been delivered, however long that takes on a busy machine. A timer
// may or may not have fired by then: wait for what it does with pumpUntil.
void pumpMessages (int milliseconds = 20);

// Runs the message loop until the condition holds or the time-out (generous,
// for a busy machine) has passed; returns whether it held.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000);

// A clock for timed behaviour: GuiClock reads it while this lives, and it
// moves only when the test advances it.
class ManualClock
{
public:
    explicit ManualClock (double startMs = 1000.0);

    void advanceMs (double ms) { nowMs += ms; }
    double getMs() const noexcept { return nowMs; }

private:
    double nowMs;
    GuiClock::ScopedSource source;
};

// A mouse event at a point in the component's own coordinates, as the
// desktop's main mouse source would deliver it; dragged marks a drag.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys modifiers = {}, int clicks = 1, bool dragged = false);

// Calls the component's mouseDown and mouseUp handlers for a click there.
void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {});

// Paints the component (and its children) into an image at the given scale.
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

// Saves an image as build/gui-snapshots/NAME.png for people to look at when a
// test fails; tests never compare whole images. Returns the file.
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

// Region measurements, in image pixels.
struct RegionStats
{
    juce::Colour mean;       // average of every channel, alpha included
    juce::Colour darkest;    // the pixel of lowest brightness
    juce::Colour lightest;   // the pixel of highest brightness
    int pixels = 0;
};

RegionStats measureRegion (const juce::Image& image, juce::Rectangle<int> region);

// Largest difference of any channel (alpha included) between two colours.
int colourDistance (juce::Colour a, juce::Colour b);

// How two images differ over a region: the largest colourDistance of a
// pixel, and how many pixels differ at all.
struct ImageDifference
{
    int largest = 0;
    int pixels = 0;
};
ImageDifference compareRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region);

// Share of the region's pixels within the tolerance of the colour.
double fractionNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance);

// Share of the region's pixels further than the tolerance from the colour:
// the "ink" drawn over a known background.
double fractionAway (const juce::Image& image, juce::Rectangle<int> region, juce::Colour background, int tolerance);

// The colour over an opaque background, composited as the renderer does.
juce::Colour over (juce::Colour top, juce::Colour background);

// Sets an environment variable (nullopt: removes it) and restores it after.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, std::optional<juce::String> value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name;
    std::optional<juce::String> previous;
};
} // namespace guitest
