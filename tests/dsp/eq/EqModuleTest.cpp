/*
 * Tests EqModule by driving it block by block through a fixture that reapplies every setter before
 * each process call, then compares channel 0 with the input exactly or with a gain in dB measured
 * over a settled stretch. The fixture's fields hold the parameter values passed on each block, so
 * a test changes a field and the next run picks it up. Module state carries over from one run to
 * the next unless prepare is called again, which the fade and cleanup tests rely on. Suites cover
 * transparency at defaults, tone and parametric bands, the level-driven mud and box cuts with
 * their delta output, how cleanup centres are derived, colour boosts and an unprepared module.
 */
#include "dsp/eq/EqModule.h"

#include "dsp/SyntheticVoice.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace eqmoduletest
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The length is seconds times rate, truncated: 0.5 s at 48 kHz gives 24000 samples. The phase
// comes from the sample index, so every call starts at zero phase.
std::vector<float> sine (double hz, double seconds, float amplitude, double rate)
{
    std::vector<float> out ((size_t) (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * (float) std::sin (2.0 * pi * hz * (double) i / rate);
    return out;
}

// RMS over the half-open range [from, to); jmax keeps the divisor at least 1, so an empty range
// returns 0 instead of dividing by zero.
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) juce::jmax<size_t> (1, to - from));
}

// Both RMS values cover the same range, so an output with twice the input's RMS reads 20 log10 2,
// about +6.02 dB.
double gainDb (const std::vector<float>& in, const std::vector<float>& out, size_t from, size_t to)
{
    return 20.0 * std::log10 (rms (out, from, to) / rms (in, from, to));
}

// A loud voice with a strong build-up around 250 Hz.
const std::vector<float>& muddyVoice()
{
    // Built once on first use and shared by every test; callers get a const reference and copy it
    // before scaling, as the quiet test does.
    static const auto voice = []
    {
        testvoice::VoiceSettings s;
        s.seconds = 3.0;
        s.peakLevel = 0.7f;
        s.bumpHz = 250.0;
        s.bumpDb = 12.0;
        s.bumpOctaves = 0.3;
        s.breathDb = -12.0;
        return testvoice::makeVoice (s);
    }();
    return voice;
}

// Drives one EqModule block by block like the chain does: the setters with
// the block road's default parameter values first (overridable by the test),
// then process.
class EqFixture : public ::testing::Test
{
protected:
    // The stored rate, block size and channel count are what run and the tests use to size buffers
    // and signals; a later prepare at another rate therefore changes what sine generates from then
    // on.
    void prepare (double rate = 48000.0, int block = 512, int channels = 2)
    {
        sampleRate = rate;
        blockSize = block;
        numChannels = channels;
        eq.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
        eq.active = true;
    }

    // Runs before every process call in run, so tune and offsets are put back to 0 on each block;
    // tests that set them directly call process themselves instead of run.
    void applyDefaults()
    {
        eq.setEqVoiceRange (voiceRange);
        eq.setEqCleanupTune (0.0f);
        eq.setEqCleanupOffsets (0.0f, 0.0f);
        eq.setEqToneGains (tone[0], tone[1], tone[2]);
        eq.setEqToneFrequencies (105.0f, 3000.0f, 10000.0f);
        eq.setEqToneQs (1.0f, 0.7f, 0.707f);
        eq.setEqToneTypes (toneTypes[0], toneTypes[1], toneTypes[2]);
        eq.setEqCleanupBands (mud, box, 1.0f);
        eq.setEqColour (colour[0], colour[1], colour[2], colour[3], character);

        for (int i = 0; i < EqModule::numBands; ++i)
            eq.setEqBand (i, bands[(size_t) i].on, bands[(size_t) i].freqHz, bands[(size_t) i].gainDb,
                          bands[(size_t) i].q, bands[(size_t) i].type);
    }

    // Runs a mono signal (copied to every channel) and returns channel 0. The
    // callback, when given, runs after each block with the block's start.
    template <typename AfterBlock>
    std::vector<float> run (const std::vector<float>& input, AfterBlock&& afterBlock)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        // For example, 0.3 s at 48 kHz is 14400 samples: 28 full blocks of 512, then one block of
        // 64.
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto n = (int) juce::jmin ((size_t) blockSize, input.size() - start);
            // Shrinks the buffer for the short last block while reusing its memory, since
            // avoidReallocating is true and the old contents need not be kept.
            buffer.setSize (numChannels, n, false, false, true);
            testvoice::fillBlock (buffer, input, (int) start);
            applyDefaults();
            eq.process (buffer);

            // Every channel received the same mono input, so any difference between channels means
            // the module treated them differently.
            for (int ch = 1; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << "channels differ";

            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
            // Runs after the block is copied out, so the callback reads the module's gains and
            // display values for exactly that block.
            afterBlock ((int) start);
        }

        return output;
    }

    std::vector<float> run (const std::vector<float>& input)
    {
        return run (input, [] (int) {});
    }

    EqModule eq;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;

    float voiceRange = 0.0f;
    std::array<float, 3> tone { 0.0f, 0.0f, 0.0f };
    // The tone band types passed on every block unless a test overrides them.
    std::array<int, 3> toneTypes { 0, 0, 2 };
    float mud = 0.0f;
    float box = 0.0f;
    std::array<float, 4> colour { 0.0f, 0.0f, 0.0f, 0.0f };
    int character = 0;
    // Value-initialised, so every band starts switched off.
    std::array<EqBandSettings, EqModule::numBands> bands {};
};

//==============================================================================
class EqTransparency : public EqFixture,
                       public ::testing::WithParamInterface<std::tuple<double, int, int, bool>> {};
} // namespace

// ASSERT_EQ demands bit-exact samples: at defaults the module must pass the signal through
// untouched, not merely close to it.
TEST_P (EqTransparency, DefaultsPassTheSignalUnchanged)
{
    const auto [rate, block, channels, cleanup] = GetParam();
    prepare (rate, block, channels);
    eq.cleanupMode = cleanup; // "Cleanup" with mud and box at 0 cuts nothing either

    testvoice::VoiceSettings s;
    s.sampleRate = rate;
    s.seconds = 0.4;
    s.breathDb = -12.0;
    const auto input = testvoice::makeVoice (s);
    const auto output = run (input);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i]) << "sample " << i;

    EXPECT_EQ (eq.display.mudCutDb, 0.0f);
    EXPECT_EQ (eq.display.colourMaxBoostDb, 0.0f);

    // A zero-length buffer must go through process without failing.
    juce::AudioBuffer<float> empty (channels, 0);
    eq.process (empty); // an empty block is harmless
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksLayouts, EqTransparency,
                          ::testing::Values (std::make_tuple (48000.0, 512, 2, false),
                                             std::make_tuple (48000.0, 1, 2, true),
                                             std::make_tuple (22050.0, 17, 1, false),
                                             std::make_tuple (192000.0, 512, 1, true),
                                             std::make_tuple (96000.0, 333, 2, true)),
                          [] (const auto& testInfo)
                          {
                              // The name joins rate, channel count and block size, plus a suffix
                              // when cleanup mode is on.
                              const auto& c = testInfo.param;
                              return testsupport::layoutName (std::get<0> (c), std::get<2> (c), std::get<1> (c)) + (std::get<3> (c) ? "_Cleanup" : "");
                          });

//==============================================================================
TEST_F (EqFixture, ToneCutBandFiltersOnlyWhileItsGainIsAwayFromZero)
{
    prepare();
    toneTypes = { 3, 4, 2 }; // Body "Low Cut", Clarity "High Cut"
    const auto low = sine (60.0, 0.5, 0.3f, sampleRate);
    const auto high = sine (12000.0, 0.5, 0.3f, sampleRate);
    // Measuring from 0.3 s to the end skips the filter's start-up transient and any parameter
    // ramp.
    const auto steady = (size_t) (0.3 * sampleRate);

    // Gain 0: the cut bands do nothing at all.
    EXPECT_EQ (run (low), low);
    EXPECT_EQ (run (high), high);

    // Gain 1 dB: Body acts as a 105 Hz high-pass with its Q of 1, whatever
    // the gain's size (analogue prototype: about -8.6 dB at 60 Hz).
    tone = { 1.0f / 12.0f, 0.0f, 0.0f };
    // Second-order high-pass magnitude with Q = 1 at r = f / f0: r² / sqrt((1 - r²)² + r²). With r
    // = 0.5714, r² = 0.3265, giving 0.3265 / 0.8832 = 0.370, about -8.64 dB.
    const auto ratio = 60.0 / 105.0;
    const auto expectedLow = 20.0 * std::log10 (ratio * ratio / std::sqrt (std::pow (1.0 - ratio * ratio, 2.0) + ratio * ratio));
    EXPECT_NEAR (gainDb (low, run (low), steady, low.size()), expectedLow, 0.1);

    // Clarity "High Cut" at 3 kHz with a negative gain: 12 kHz is two octaves
    // above, close to -24 dB.
    tone = { 0.0f, -0.5f, 0.0f };
    EXPECT_LT (gainDb (high, run (high), steady, high.size()), -22.0);
}

TEST_F (EqFixture, ToneBellReachesItsGainAtTheCentre)
{
    prepare();
    tone = { 0.5f, 0.0f, 0.0f }; // Body +6 dB at 105 Hz
    const auto input = sine (105.0, 0.5, 0.2f, sampleRate);
    const auto output = run (input);
    EXPECT_NEAR (gainDb (input, output, (size_t) (0.25 * sampleRate), input.size()), 6.0, 0.05);
}

TEST_F (EqFixture, ParametricBandFadesInAndOut)
{
    prepare();
    // Fields in order: on, frequency in Hz, gain in dB, Q, type.
    bands[2] = { true, 1000.0f, 6.0f, 1.0f, 0 };
    const auto input = sine (1000.0, 0.3, 0.2f, sampleRate);
    const auto fadeIn = run (input);

    // The first block after prepare is still on its way up from 0 dB; the end
    // sits exactly on the band's gain.
    EXPECT_LT (gainDb (input, fadeIn, 100, 512), 5.0);
    // From 0.15 s on, the ramp has finished and the gain must be within 0.02 dB of the band's 6
    // dB.
    EXPECT_NEAR (gainDb (input, fadeIn, (size_t) (0.15 * sampleRate), input.size()), 6.0, 0.02);

    // Switched off, the band glides back over about 20 ms, then stops running.
    bands[2].on = false;
    const auto fadeOut = run (input);
    const auto firstBlockDb = gainDb (input, fadeOut, 0, 512);

    EXPECT_GT (firstBlockDb, 0.5); // still boosting in the first block
    EXPECT_LT (firstBlockDb, 5.9);
    // 0.05 s is 2400 samples, beyond the roughly 20 ms glide; after that the output must equal the
    // input exactly, which shows the band is no longer running.
    const auto settled = (size_t) (0.05 * sampleRate);
    for (size_t i = settled; i < input.size(); ++i)
        ASSERT_EQ (fadeOut[i], input[i]) << "band still running at sample " << i;
}

TEST_F (EqFixture, EightBandsEachReachTheirGain)
{
    prepare();
    const std::array<float, 8> centres { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f, 12800.0f };
    const std::array<float, 8> gains { 6.0f, -6.0f, 12.0f, -12.0f, 3.0f, -3.0f, 18.0f, -18.0f };

    // Q 8 keeps each bell narrow enough that its octave-spaced neighbours leave every centre
    // within the 0.3 dB tolerance.
    for (size_t i = 0; i < 8; ++i)
        bands[i] = { true, centres[i], gains[i], 8.0f, 0 };

    for (size_t i = 0; i < 8; ++i)
    {
        const auto input = sine (centres[i], 0.5, 0.05f, sampleRate);
        EXPECT_NEAR (gainDb (input, run (input), (size_t) (0.3 * sampleRate), input.size()), gains[i], 0.3)
            << "band " << i + 1;
    }
}

TEST_F (EqFixture, LowCutBandKeepsFilteringAfterAPrepare)
{
    prepare();
    bands[0] = { true, 200.0f, 0.0f, 0.707f, 3 }; // "Low Cut", gain 0
    const auto input = sine (50.0, 0.3, 0.2f, sampleRate);
    EXPECT_LT (gainDb (input, run (input), (size_t) (0.2 * sampleRate), input.size()), -20.0);

    // The second prepare also sets sampleRate to 96 kHz, so input96 is generated at the new rate
    // and the band must be redesigned for it to keep cutting 50 Hz.
    prepare (96000.0); // e.g. oversampling switched on
    const auto input96 = sine (50.0, 0.3, 0.2f, sampleRate);
    EXPECT_LT (gainDb (input96, run (input96), (size_t) (0.2 * sampleRate), input96.size()), -20.0);
}

//==============================================================================
TEST_F (EqFixture, MudAndBoxCutsStayWithinTheirLimit)
{
    for (const auto amount : { 0.2f, 0.5f, 1.0f })
    {
        prepare();
        eq.cleanupMode = true;
        mud = amount;
        box = amount;
        // The deepest cut allowed: amount 0.2 gives 8.75 × 0.447 + 0.25 = 4.16 dB, 0.5 gives 6.44
        // dB and 1.0 gives 9.0 dB; the 1e-4 slack covers float rounding.
        const auto limitDb = 8.75 * std::sqrt (amount) + 0.25;
        double deepestMud = 0.0, deepestDisplay = 0.0, deepestBox = 0.0;

        const auto output = run (muddyVoice(), [&] (int)
        {
            // The gains are linear factors; the running minimum of their dB values is the deepest
            // cut seen over the whole run.
            deepestMud = std::min (deepestMud, 20.0 * std::log10 ((double) eq.getMudGain()));
            deepestBox = std::min (deepestBox, 20.0 * std::log10 ((double) eq.getBoxGain()));
            deepestDisplay = std::min ({ deepestDisplay, (double) eq.display.mudCutDb, (double) eq.display.boxCutDb });
        });

        EXPECT_GE (deepestMud, -limitDb - 1.0e-4) << amount;
        EXPECT_GE (deepestBox, -limitDb - 1.0e-4) << amount;
        EXPECT_GE (deepestDisplay, -limitDb - 1.0e-4) << amount;
        // Besides staying within the limit, the cut must reach at least half of it on this voice.
        EXPECT_LT (deepestMud, -0.5 * limitDb) << "the muddy voice should be cut, amount " << amount;

        for (auto v : output)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST_F (EqFixture, NothingIsCutBelowMinus58Dbfs)
{
    prepare();
    eq.cleanupMode = true;
    mud = 1.0f;
    box = 1.0f;

    // The muddy voice 62 dB down: its wideband level stays below -58 dBFS.
    auto quiet = muddyVoice();
    // 0.0008 is about -62 dB; the test expects the output to equal the input exactly and both
    // gains to stay at unity.
    for (auto& v : quiet)
        v *= 0.0008f;

    EXPECT_EQ (run (quiet), quiet);
    EXPECT_EQ (eq.getMudGain(), 1.0f);
    EXPECT_EQ (eq.getBoxGain(), 1.0f);
}

TEST_F (EqFixture, SilenceLetsTheCutsReturnToUnity)
{
    prepare();
    eq.cleanupMode = true;
    mud = 1.0f;
    run (muddyVoice());
    ASSERT_LT (eq.getMudGain(), 0.7f);

    // The level detectors release at 85 ms per e-fold, so the wideband level
    // needs about a second to fall below -58 dBFS; then the gains glide home.
    const std::vector<float> silence ((size_t) (1.5 * sampleRate), 0.0f);
    // 1.5 s of silence is 72000 samples, enough for the detectors to fall and the gains to glide
    // back.
    run (silence);
    EXPECT_GT (eq.getMudGain(), 0.9999f);
    EXPECT_EQ (eq.display.mudCutDb, 0.0f);
}

TEST_F (EqFixture, WithoutCleanupModeNoCutIsApplied)
{
    prepare();
    eq.cleanupMode = false;
    mud = 1.0f;
    box = 1.0f;
    EXPECT_EQ (run (muddyVoice()), muddyVoice());
    EXPECT_EQ (eq.display.mudCutDb, 0.0f);
    EXPECT_EQ (eq.display.boxCutDb, 0.0f);
}

TEST_F (EqFixture, CleanupDeltaIsWhatTheCutsRemoved)
{
    const auto deltaOf = [this] (float amount, bool active)
    {
        prepare();
        eq.cleanupMode = true;
        eq.cleanupDeltaActive = true;
        eq.active = active;
        mud = amount;
        box = amount;
        double energy = 0.0, expectedError = 0.0;
        juce::AudioBuffer<float> buffer (2, blockSize), dry (2, blockSize);
        const auto& voice = muddyVoice();

        // Only full blocks are processed: 3 s at 48 kHz is 144000 samples, so 281 blocks, and the
        // last 128 samples are skipped.
        for (int start = 0; start + blockSize <= (int) voice.size(); start += blockSize)
        {
            testvoice::fillBlock (buffer, voice, start);
            applyDefaults();
            // The copy is taken after the setters and before process, so it is the dry signal the
            // cuts work on.
            dry.makeCopyOf (buffer);
            eq.process (buffer);
            const auto processed = buffer.getSample (0, 100);
            // Called after process; its result replaces the buffer's contents, which are then read
            // as the delta signal.
            eq.processEqCleanupDelta (buffer);

            // Nothing but the cuts ran, so the delta is (dry - wet) 12 dB down.
            expectedError = std::max (expectedError, (double) std::abs (buffer.getSample (0, 100)
                                                                      - (dry.getSample (0, 100) - processed) * 0.25118864f));
            energy += buffer.getRMSLevel (0, 0, blockSize) + buffer.getRMSLevel (1, 0, blockSize);
        }

        if (active)
        {
            EXPECT_LT (expectedError, 1.0e-6);
        }

        return energy;
    };

    // With amount 0 nothing is cut, so the delta must be exactly silent; amount 1 must leave
    // audible energy.
    EXPECT_EQ (deltaOf (0.0f, true), 0.0);
    EXPECT_GT (deltaOf (1.0f, true), 1.0);
    EXPECT_EQ (deltaOf (1.0f, false), 0.0); // an inactive EQ delivers silence
}

//==============================================================================
TEST_F (EqFixture, CleanupCentresFollowVoiceRangeTuneAndOffsets)
{
    prepare();
    voiceRange = 1.0f; // "Wide": 350 / 900 Hz
    // Set directly, after which process is called without applyDefaults, so this tune and these
    // offsets survive into the block.
    eq.setEqCleanupTune (0.5f);
    eq.setEqCleanupOffsets (-1.0f, 0.25f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    eq.setEqVoiceRange (voiceRange);
    eq.process (buffer);

    // The expectations treat tune and offsets as octave shifts: tune 0.5 multiplies 350 Hz by √2
    // (495.0 Hz), offset -1 halves that to 247.5 Hz, and box becomes 900 × √2 × 2^0.25 = 1513.6
    // Hz.
    EXPECT_NEAR (eq.display.mudBaseHz, 350.0f * std::sqrt (2.0f), 0.01f);
    EXPECT_NEAR (eq.display.boxBaseHz, 900.0f * std::sqrt (2.0f), 0.01f);
    EXPECT_NEAR (eq.getMudHz(), 350.0f * std::sqrt (2.0f) * 0.5f, 0.01f);
    EXPECT_NEAR (eq.getBoxHz(), 900.0f * std::sqrt (2.0f) * std::exp2 (0.25f), 0.01f);
    EXPECT_EQ (eq.display.mudHz, eq.getMudHz());
}

TEST_F (EqFixture, CentresPushedPastNyquistStillFilterSafely)
{
    prepare (22050.0);
    eq.cleanupMode = true;
    mud = 1.0f;
    box = 1.0f;
    eq.setEqCleanupOffsets (10.0f, 10.0f); // 20 kHz centres at a 22.05 kHz rate
    testvoice::VoiceSettings s;
    s.sampleRate = 22050.0;
    s.seconds = 0.5;
    s.peakLevel = 0.9f;
    s.breathDb = 0.0;
    s.topHz = 10000.0;
    juce::AudioBuffer<float> buffer (2, 256);
    const auto voice = testvoice::makeVoice (s);

    for (int start = 0; start + 256 <= (int) voice.size(); start += 256)
    {
        testvoice::fillBlock (buffer, voice, start);
        // Only the band setter runs on each block, so the +10 offsets set above stay in force.
        eq.setEqCleanupBands (1.0f, 1.0f, 1.0f);
        eq.process (buffer);

        // Every sample must stay below 2.0 in magnitude even though the requested centres sit
        // above Nyquist.
        for (int i = 0; i < 256; ++i)
            ASSERT_LT (std::abs (buffer.getSample (0, i)), 2.0f);
    }

    // The mud centre comes out exactly at 20 kHz.
    EXPECT_FLOAT_EQ (eq.getMudHz(), 20000.0f);
}

TEST_F (EqFixture, LearnedCentresApplyUntilTheVoiceRangeChanges)
{
    prepare();
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    const auto block = [&]
    {
        applyDefaults();
        eq.process (buffer);
    };

    block();
    EXPECT_FLOAT_EQ (eq.getMudHz(), 150.0f);

    eq.applyCleanupAutoResult (230.0f, 1000.0f, 0.0f);
    block();
    EXPECT_FLOAT_EQ (eq.getMudHz(), 230.0f);
    EXPECT_FLOAT_EQ (eq.getBoxHz(), 1000.0f);
    EXPECT_FALSE (eq.forceCleanupUpdate.load());

    // The same centres again (within 0.5 Hz) force nothing.
    eq.applyCleanupAutoResult (230.3f, 999.8f, 0.0002f);
    EXPECT_FALSE (eq.forceCleanupUpdate.load());

    // Out-of-range learned centres are clamped.
    eq.applyCleanupAutoResult (50.0f, 5000.0f, 3.0f);
    block();
    // 50 Hz is raised to 120 Hz and 5000 Hz is lowered to 1250 Hz.
    EXPECT_FLOAT_EQ (eq.getMudHz(), 120.0f);
    EXPECT_FLOAT_EQ (eq.getBoxHz(), 1250.0f);

    voiceRange = 1.0f / 3.0f; // "Low"
    block();
    EXPECT_FALSE (eq.isUsingLearnedCentres());
    // 216.67 Hz fits a straight line from 150 Hz at range 0 to 350 Hz at range 1: 150 + 200 / 3.
    EXPECT_NEAR (eq.getMudHz(), 216.67f, 0.01f);
    EXPECT_NEAR (eq.getBoxHz(), 766.67f, 0.01f);
}

//==============================================================================
TEST_F (EqFixture, ColourBoostsOnlyWhatTheVoiceLacksAndStaysBounded)
{
    // A dull voice (nothing above 3 kHz harmonics, breath to 3 kHz): Silk finds
    // its band missing... but also more than 36 dB down, so presence keeps it
    // small; Warmth and Honey see a voice rich in lows and mids.
    prepare();
    colour = { 1.0f, 1.0f, 1.0f, 1.0f };
    testvoice::VoiceSettings s;
    s.seconds = 1.5;
    s.peakLevel = 0.5f;
    s.breathDb = -6.0;
    const auto voice = testvoice::makeVoice (s);
    std::array<double, 4> largest {};

    const auto output = run (voice, [&] (int)
    {
        const std::array<float, 4> shown { eq.display.warmthDb, eq.display.honeyDb, eq.display.biteDb, eq.display.silkDb };
        for (size_t m = 0; m < 4; ++m)
        {
            largest[m] = std::max (largest[m], 20.0 * std::log10 ((double) eq.getColourGain ((int) m)));
            EXPECT_GE (shown[m], 0.0f);
        }
        EXPECT_GE (eq.display.colourMaxBoostDb, 0.0f);
    });

    // Per-macro bounds: each largest boost must stay within its weight times 1.75, for example 7.5
    // × 1.75 = 13.1 dB for the fourth macro.
    const std::array<double, 4> weights { 6.5, 5.8, 6.2, 7.5 };
    for (size_t m = 0; m < 4; ++m)
        EXPECT_LE (largest[m], weights[m] * 1.75 + 1.0e-3) << "macro " << m;

    EXPECT_GT (largest[3], 1.0) << "Silk should lift the missing top";
    EXPECT_GT (eq.display.colourMaxBoostDb, 0.5f);
    EXPECT_NE (output, voice);

    // Amounts back to 0 (a 120 ms ramp): the boosts glide home to unity
    // before the macros stop, so they fade out rather than drop out at the
    // end of the ramp; once home, the output is the input exactly and the
    // read-outs clear.
    colour = { 0.0f, 0.0f, 0.0f, 0.0f };
    s.seconds = 2.5;
    const auto longer = testvoice::makeVoice (s);
    float boostAfterRamp = 0.0f;
    const auto fading = run (longer, [&] (int start)
    {
        // Blocks starting at or before 12000 samples (0.25 s) update the reading, so it ends up as
        // the value near 0.25 s.
        if (start <= (int) (0.25 * sampleRate))
            boostAfterRamp = eq.display.colourMaxBoostDb;
    });

    EXPECT_GT (boostAfterRamp, 0.2f) << "still fading 0.25 s after the amounts reached 0";
    // From 2.0 s (96000 samples) to the end of the 2.5 s voice, the output must match the input
    // sample for sample.
    const auto home = (size_t) (2.0 * sampleRate);
    EXPECT_TRUE (std::equal (fading.begin() + (long) home, fading.end(), longer.begin() + (long) home));
    EXPECT_EQ (eq.display.colourMaxBoostDb, 0.0f);
    EXPECT_EQ (eq.display.silkDb, 0.0f);
}

TEST_F (EqFixture, DirtyCharacterSaturatesWithinFullScale)
{
    prepare();
    colour = { 1.0f, 1.0f, 1.0f, 1.0f };
    const auto input = sine (220.0, 0.3, 0.95f, sampleRate);
    const auto clean = run (input);

    // A fresh prepare so the clean and dirty runs start from the same state and differ only in
    // character.
    prepare();
    character = 1;
    const auto dirty = run (input);

    EXPECT_NE (clean, dirty);
    for (auto v : dirty)
        ASSERT_LE (std::abs (v), 4.0f);
}

TEST (EqModuleLifecycle, UnpreparedModuleLeavesTheBlockAlone)
{
    EqModule eq;
    eq.active = true;
    eq.cleanupMode = true;
    eq.setEqCleanupBands (1.0f, 1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.5f, 64);

    eq.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 10), -0.5f);
    // Analysis on an unprepared module must report an invalid result.
    EXPECT_FALSE (eq.runCleanupAutoAnalysis().valid);
}
} // namespace eqmoduletest
