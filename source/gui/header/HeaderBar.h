#pragma once

#include "gui/foundation/ArtworkCache.h"
#include "gui/foundation/FrameTimer.h"
#include "gui/header/PocketComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's top band: the brand block (a logo that rocks and a wave that
// swells on the host's beat, the product name and the tagline), the pocket
// with the two rockers and the status screen, and the gear and FX buttons.
// It holds no processing state: the editor installs the callbacks, writes the
// mode, channel mode and oversampling label each tick and supplies the host
// transport through beatProvider. Message thread only.
class HeaderBar : public juce::Component,
                  private FrameTimer
{
public:
    struct BeatInfo
    {
        double bpm = 0.0;
        double ppq = 0.0;
        bool isPlaying = false;
        juce::uint32 timeMs = 0;   // millisecond counter when the transport was stored
    };

    class GearButton : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<void()> onClick;
        bool isHovering = false;
        bool isPressed = false;
    };

    class FxButton : public juce::Button
    {
    public:
        FxButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    HeaderBar();
    ~HeaderBar() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Writes the status screen's lines, tooltip and clickability for the current mode.
    void updateOversamplingButton();
    // The channel mode as the editor reads it from the parameters.
    void setChannelMode (bool mono)
    {
        isMono = mono;
        pocket.setChannelMode (mono);
    }
    // One step of the beat pulse (the 33 ms timer calls it).
    void updateBeatPulse();

    RockerSwitch& getModeRocker() noexcept { return pocket.modeRocker; }
    RockerSwitch& getChannelRocker() noexcept { return pocket.channelRocker; }
    StatusScreenComponent& getStatusScreen() noexcept { return pocket.screen; }
    juce::String getScreenLine1() const { return pocket.screen.line1; }
    juce::String getScreenLine2() const { return pocket.screen.line2; }

    std::function<void (bool)> onProcessingModeChanged;
    std::function<void (bool)> onChannelModeChanged;
    std::function<void (juce::Component*)> onGearClicked;
    std::function<void()> onFxClicked;
    std::function<void()> onOversamplingClicked;
    std::function<BeatInfo()> beatProvider;
    // The millisecond counter the transport stamps are compared with.
    std::function<juce::uint32()> millisecondCounter { [] { return juce::Time::getMillisecondCounter(); } };

    juce::Rectangle<int> contentArea, brandArea, pocketArea, logoBounds, textBlockArea, titleArea, waveArea, taglineArea,
        debugLabelArea;
    float titleFontSize = 32.0f;
    float taglineFontSize = 18.0f;
    float titleWidth = 0.0f;
    bool layoutInvalid = false;
    juce::Image logoImage, symbolImage, accentSilhouette, shadowSilhouette, highlightSilhouette;
    float pulseLevel = 0.0f;
    float lastPaintedLevel = -1.0f;
    double beatPhase = 0.0;
    bool beatActive = false;
    PocketComponent pocket;
    GearButton gearButton;
    FxButton fxButton;
    bool isLive = true;
    bool isMono = false;
    juce::String osLabel;

private:
    void timerCallback() override { updateBeatPulse(); }
    void prepareArtwork();
    void installPocketCallbacks();
    juce::Rectangle<int> layoutPocket (juce::Rectangle<int> work);
    void layoutBrand();
    void layoutUtilityColumn (juce::Rectangle<int> work);
    void paintLogo (juce::Graphics&) const;
    void paintTitle (juce::Graphics&) const;
    void paintWaveAndTagline (juce::Graphics&) const;

    // The grained logo silhouettes and tagline runs of the current layout:
    // the grain is fixed to header pixels, so they change only with it.
    struct BrandLayers
    {
        juce::Image shadow, accent, highlight, taglineShadow, tagline;
        juce::Rectangle<int> logo { -1, -1, 0, 0 }, taglineArea { -1, -1, 0, 0 };
        float taglineFontSize = 0.0f;
        juce::uint64 generation = 0; // counts the times the layers were made
    };
    const BrandLayers& brandLayers() const;

    mutable BrandLayers brandLayerCache;
    // The title's glyph outline for the layout it was made for.
    struct TitleOutline
    {
        juce::Path path;
        juce::Rectangle<int> area { -1, -1, 0, 0 };
        float fontSize = 0.0f;
    };
    mutable TitleOutline titleOutline;
    mutable ArtworkCache titleArtwork;
    // The logo's three layers and the tagline's two, each set composited at
    // the device scale: a rocking logo is one picture drawn through the
    // rotation, and the grained 1x layers are not resampled on every paint.
    mutable ArtworkCache logoArtwork, taglineArtwork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
