#pragma once

#include <functional>

// The editor's clock for timed behaviour (progress sweeps, fades, listens):
// the framework's high-resolution millisecond counter, or a source that a
// test installs for as long as its ScopedSource lives. Message thread only.
class GuiClock
{
public:
    static double nowMs();
    static double nowSeconds() { return nowMs() * 0.001; }

    class ScopedSource
    {
    public:
        explicit ScopedSource (std::function<double()> millisecondSource);
        ~ScopedSource();

        ScopedSource (const ScopedSource&) = delete;
        ScopedSource& operator= (const ScopedSource&) = delete;

    private:
        std::function<double()> previous;
    };
};
