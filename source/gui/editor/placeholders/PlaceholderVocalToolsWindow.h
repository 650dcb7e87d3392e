#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace placeholder
{
// Stands in for the floating Vocal Tools window until it is built: a window
// titled "Vocal Tools" with an empty content component. Closing it asks its
// owner, through onCloseRequested, to delete it.
class VocalToolsWindow : public juce::DocumentWindow
{
public:
    VocalToolsWindow();

    std::function<void()> onCloseRequested;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalToolsWindow)
};
} // namespace placeholder
