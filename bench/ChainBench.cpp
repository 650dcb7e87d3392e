#include "ChainRig.h"

#include <benchmark/benchmark.h>

// Real-time factor of the whole processing chain and of each stage alone:
// CPU seconds spent per second of audio ("rtf"; 0.01 is one percent of a
// core), measured on the rig's voice-like recording at 48 kHz stereo.
namespace
{
using namespace chainrig;

void runChain (benchmark::State& state, const Settings& settings, float mode, float oversampling)
{
    ChainRig rig (settings, mode, oversampling);
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize (rig.output().getReadPointer (0));
    }

    // CPU seconds per second of audio: the rate of audio seconds, inverted.
    state.counters["rtf"] = benchmark::Counter ((double) benchBlock / benchRate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void chainDefaults (benchmark::State& state) { runChain (state, {}, post, oversampling2x); }
static void chainAllOnPost2x (benchmark::State& state) { runChain (state, everyStageOn(), post, oversampling2x); }
static void chainAllOnLive (benchmark::State& state) { runChain (state, everyStageOn(), live, oversampling2x); }
static void chainAllOff (benchmark::State& state) { runChain (state, allOff, post, oversampling2x); }

BENCHMARK (chainDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOnPost2x)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOnLive)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOff)->Unit (benchmark::kMicrosecond);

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
