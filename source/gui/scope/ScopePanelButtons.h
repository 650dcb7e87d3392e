#pragma once

#include "gui/scope/ScopePanel.h"

// The scope bar's IN, OUT and HOLD pills: toggle buttons drawn as small
// pills lit in their accent colour while on.
class ScopePanel::PillToggle : public juce::ToggleButton
{
public:
    PillToggle (const juce::String& label, juce::Colour accentColour);

    juce::Colour accent;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// MASTER AUTO: starts the Master AUTO pass, shows its progress as a sweep,
// and in revert mode reads "REVERT AUTO" and reverts the pass.
class ScopePanel::MasterAutoButton : public juce::Button
{
public:
    MasterAutoButton();

    void setRevertMode (bool revert);
    bool isRevertMode() const noexcept { return revertMode; }

    float progress = 0.0f;
    bool showProgress = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool revertMode = false;
};
