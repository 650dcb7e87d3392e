// No trained forest is compiled in yet: the empty tables fail the self-test, so
// breath detection runs without the model and the status line says so.
#include "analysis/BreathForest.h"

const BreathForest& embeddedBreathForest() noexcept
{
    static const BreathForest forest {};
    return forest;
}
