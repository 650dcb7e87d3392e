#include "Commands.h"
#include "HostSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
// Feeds the plug-in a quiet sine in real time while its editor is open, the
// way a playing DAW track would.
class AudioFeeder : public juce::Thread
{
public:
    AudioFeeder (HostSession& s, double r, int b) : juce::Thread ("kd-host audio"), session (s), rate (r), block (b) {}

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, block);
        double phase = 0.0;
        const auto increment = 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
        const auto blockMs = juce::jmax (1, (int) (1000.0 * block / rate));

        while (! threadShouldExit())
        {
            for (int i = 0; i < block; ++i)
            {
                const auto v = (float) (0.1 * std::sin (phase));
                phase += increment;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            session.process (buffer);
            ++blocks;
            wait (blockMs);
        }
    }

    std::atomic<int> blocks { 0 };

private:
    HostSession& session;
    double rate;
    int block;
};
} // namespace

int runEditorCommand (const HostOptions& options)
{
    const auto seconds = options.getDouble ("seconds", 2.0);
    const auto scale = options.getDouble ("scale", 1.0);
    if (! (scale >= 0.25 && scale <= 8.0))
        return fail ("--scale must be between 0.25 and 8");
    const double rate = 48000.0;
    const int block = 512;

    HostSession session;
    juce::String error;
    if (! session.open (options, rate, block, 2, error))
        return fail (error);

    session.prepare();
    auto& plugin = session.getInstance();

    if (! plugin.hasEditor())
        return fail ("the plug-in has no editor");

    AudioFeeder feeder (session, rate, block);
    feeder.startThread();

    int width = 0, height = 0;
    {
        auto window = std::make_unique<juce::DocumentWindow> ("kd-host editor", juce::Colours::black, 0);
        auto* editor = plugin.createEditorIfNeeded();

        if (editor == nullptr)
        {
            feeder.stopThread (2000);
            return fail ("the plug-in did not create an editor");
        }

        // A DAW on a high-density screen tells the plug-in's view its content
        // scale through the VST3 layer; this does the same.
        editor->setScaleFactor ((float) scale);
        window->setContentOwned (editor, true);
        window->setUsingNativeTitleBar (true);
        window->setVisible (true);
        width = editor->getWidth();
        height = editor->getHeight();
        std::cout << "editor_opened: " << width << "x" << height << std::endl;

        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
        window.reset();
    }

    feeder.stopThread (2000);
    session.release();

    std::cout << "editor_closed: 1\n"
              << "blocks: " << feeder.blocks.load() << std::endl;
    return 0;
}
