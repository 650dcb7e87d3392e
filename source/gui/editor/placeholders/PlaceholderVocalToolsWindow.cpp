/*
 * Builds a window with a native title bar and only a close button around an owned, 560 by 640
 * empty card. Close clicks go to onCloseRequested rather than closing the window.
 */
#include "gui/editor/placeholders/PlaceholderVocalToolsWindow.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"

namespace placeholder
{
namespace
{
struct EmptyContent : juce::Component
{
    void paint (juce::Graphics& g) override { paintPanel (g, getLocalBounds(), "VOCAL TOOLS"); }
};
} // namespace

VocalToolsWindow::VocalToolsWindow()
    : juce::DocumentWindow ("Vocal Tools", juce::Colour (0xff1c1e20), juce::DocumentWindow::closeButton)
{
    auto content = std::make_unique<EmptyContent>();
    content->setSize (560, 640);
    // The window takes ownership of the content and resizes itself to fit it.
    setContentOwned (content.release(), true);
    setUsingNativeTitleBar (true);
}

void VocalToolsWindow::closeButtonPressed()
{
    // With no callback set, the close button does nothing.
    if (onCloseRequested)
        onCloseRequested();
}
} // namespace placeholder
