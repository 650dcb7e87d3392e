#include "ChainRig.h"

#include <benchmark/benchmark.h>

// Real-time factor of the whole processing chain and of each stage alone:
// CPU seconds spent per second of audio ("rtf"; 0.01 is one percent of a
// core), measured on the rig's voice-like recording at 48 kHz stereo.
namespace
{
using namespace chainrig;

void reportRealTimeFactor (benchmark::State& state)
{
    // CPU seconds per second of audio: the rate of audio seconds, inverted.
    state.counters["rtf"] = benchmark::Counter ((double) benchBlock / benchRate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runChain (benchmark::State& state, const Settings& settings, float mode, float oversampling)
{
    ChainRig rig (settings, mode, oversampling);
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize (rig.output().getReadPointer (0));
    }
    reportRealTimeFactor (state);
}

// The EQ's air band, the level compressor and the limiter, with air, level and
// the ceiling either held or moved by the host before every block, so that
// their glides never come to rest: the difference is what gliding costs.
const Settings airLevelCeiling { { "eqOn", 1.0f }, { "air", 0.3f }, { "dynamicsOn", 1.0f }, { "level", 0.5f },
                                 { "limiterCeilingDb", -3.0f } };

void runAirLevelCeiling (benchmark::State& state, bool moving)
{
    ChainRig rig (airLevelCeiling, post, oversampling2x);
    int block = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            const auto swing = (float) std::sin (0.05 * block++);
            rig.set ("air", 0.3f + 0.5f * swing);
            rig.set ("level", 0.5f + 0.4f * swing);
            rig.set ("limiterCeilingDb", -3.0f + 2.5f * swing);
        }
        rig.processBlock();
        benchmark::DoNotOptimize (rig.output().getReadPointer (0));
    }
    reportRealTimeFactor (state);
}
} // namespace

static void chainDefaults (benchmark::State& state) { runChain (state, {}, post, oversampling2x); }
static void chainAllOnPost2x (benchmark::State& state) { runChain (state, everyStageOn(), post, oversampling2x); }
static void chainAllOnLive (benchmark::State& state) { runChain (state, everyStageOn(), live, oversampling2x); }
static void chainAllOff (benchmark::State& state) { runChain (state, allOff, post, oversampling2x); }
// Clean on with nothing to do: every stage passes its input through its delay.
static void chainCleanIdle (benchmark::State& state) { runChain (state, { { "cleanOn", 1.0f } }, post, oversampling2x); }

BENCHMARK (chainDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOnPost2x)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOnLive)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOff)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainCleanIdle)->Unit (benchmark::kMicrosecond);

static void chainAirLevelCeilingHeld (benchmark::State& state) { runAirLevelCeiling (state, false); }
static void chainAirLevelCeilingMoving (benchmark::State& state) { runAirLevelCeiling (state, true); }

BENCHMARK (chainAirLevelCeilingHeld)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAirLevelCeilingMoving)->Unit (benchmark::kMicrosecond);

namespace
{
// Each stage alone on the POST path at 2X, registered under "stage" + its name.
const bool stagesRegistered = []
{
    for (auto& stage : stageTable())
        benchmark::RegisterBenchmark (("stage" + std::string (stage.name)).c_str(),
                                      [settings = stageAlone (stage.settings)] (benchmark::State& state)
                                      { runChain (state, settings, post, oversampling2x); })
            ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
