#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LevelLoudnessMeter;
struct EngineTelemetry;

namespace placeholder
{
// Stands in for the right-hand meter column until it is built: it holds the
// processor's meter and telemetry records and draws an empty column.
class MeterStrip : public juce::Component
{
public:
    MeterStrip() = default;

    void setSources (LevelLoudnessMeter* meter, EngineTelemetry* telemetry)
    {
        levelMeter = meter;
        engineTelemetry = telemetry;
    }

    LevelLoudnessMeter* getLevelMeter() const noexcept { return levelMeter; }
    EngineTelemetry* getTelemetry() const noexcept { return engineTelemetry; }

    void paint (juce::Graphics& g) override;

private:
    LevelLoudnessMeter* levelMeter = nullptr;
    EngineTelemetry* engineTelemetry = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterStrip)
};
} // namespace placeholder
