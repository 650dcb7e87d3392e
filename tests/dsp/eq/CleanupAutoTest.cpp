#include "dsp/eq/CleanupAutoAnalyzer.h"
#include "dsp/eq/CleanupAutoCapture.h"
#include "dsp/eq/EqModule.h"

#include "dsp/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace cleanupautotest
{
namespace
{
constexpr int blockSize = 512;

// Feeds a signal block by block through the EQ (or, with eqOff, through the
// capture alone as the chain does while the EQ is off), starting a listen at
// listenAtSeconds, and returns the result of one poll at the end.
CleanupAutoResult learn (EqModule& eq, const std::vector<float>& signal, double rate,
                         double listenAtSeconds = 2.8, bool eqOff = false)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto listenAt = (int) (listenAtSeconds * rate);
    auto started = false;

    for (int start = 0; start < (int) signal.size(); start += blockSize)
    {
        if (! started && start >= listenAt)
        {
            eq.beginCleanupAutoListen();
            started = true;
        }

        testvoice::fillBlock (buffer, signal, start);

        if (eqOff)
            eq.captureCleanupAutoInput (buffer);
        else
            eq.process (buffer);
    }

    return eq.runCleanupAutoAnalysis();
}

std::vector<float> breathyVoice (double bumpHz, double bumpDb = 10.0, double rate = 48000.0)
{
    testvoice::VoiceSettings s;
    s.sampleRate = rate;
    s.seconds = 7.0;
    s.bumpHz = bumpHz;
    s.bumpDb = bumpDb;
    s.voicedDb = -20.0;
    s.breathDb = 0.0;
    return testvoice::makeVoice (s);
}

void expectWithinRanges (const CleanupAutoResult& r)
{
    EXPECT_TRUE (r.mudHz == 250.0f || (r.mudHz >= 140.0f && r.mudHz <= 380.0f)) << r.mudHz;
    EXPECT_TRUE (r.boxHz == 800.0f || (r.boxHz >= 600.0f && r.boxHz <= 1100.0f)) << r.boxHz;
    EXPECT_GE (r.mudProminence, 0.0f);
    EXPECT_LE (r.mudProminence, 12.0f);
    EXPECT_GE (r.boxProminence, 0.0f);
    EXPECT_LE (r.boxProminence, 12.0f);
    EXPECT_GE (r.suggestedQ, 0.4f);
    EXPECT_LE (r.suggestedQ, 3.5f);
}
} // namespace

//==============================================================================
TEST (CleanupAutoAnalyzer, SnapsCentroidsTowardTheTypicalCentres)
{
    // 230 Hz is 0.091 octave from 245 Hz (closer than 215 Hz): 78 % of the way.
    EXPECT_NEAR (CleanupAutoAnalyzer::snapToTypicalCentre (230.0, 140.0, 380.0), 241.6, 0.05);
    // 300 Hz is 0.093 octave from 320 Hz, just closer than 280 Hz.
    EXPECT_NEAR (CleanupAutoAnalyzer::snapToTypicalCentre (300.0, 140.0, 380.0), 315.5, 0.05);
    // Exactly on a candidate stays there; BOX uses its own table.
    EXPECT_NEAR (CleanupAutoAnalyzer::snapToTypicalCentre (245.0, 140.0, 380.0), 245.0, 1.0e-9);
    EXPECT_NEAR (CleanupAutoAnalyzer::snapToTypicalCentre (700.0, 600.0, 1100.0),
                 std::exp2 (0.22 * std::log2 (700.0) + 0.78 * std::log2 (690.0)), 1.0e-9);
    // Results stay inside the search range.
    EXPECT_GE (CleanupAutoAnalyzer::snapToTypicalCentre (100.0, 140.0, 380.0), 140.0);
    EXPECT_LE (CleanupAutoAnalyzer::snapToTypicalCentre (2000.0, 600.0, 1100.0), 1100.0);
}

TEST (CleanupAutoAnalyzer, RefinedCentroidOfABumpIsSnapped)
{
    // A residual spectrum whose only build-up sits in one bin: the refined
    // centroid is that bin's frequency exactly.
    struct Case
    {
        double binWidth;
        int bin;
        double centroid;
        double reported;
    };

    for (const auto& c : { Case { 11.5, 20, 230.0, 241.6 }, Case { 12.0, 25, 300.0, 315.5 } })
    {
        std::vector<double> s (2048, 0.0);
        s[(size_t) c.bin] = 4.0;
        const auto estimate = CleanupAutoAnalyzer::estimateMudBox (s, c.binWidth, 140.0, 380.0, 250.0, 0.54);

        EXPECT_NEAR (estimate.centroidHz, c.centroid, 1.0e-6);
        EXPECT_NEAR (estimate.centreHz, c.reported, 0.05);
        EXPECT_GE (estimate.prominence, 0.55);
        EXPECT_GE (estimate.q, 0.4);
        EXPECT_LE (estimate.q, 3.5);
    }

    // Nothing above the floor: the default centre, no prominence, Q 1.
    const std::vector<double> flat (2048, 0.2);
    const auto none = CleanupAutoAnalyzer::estimateMudBox (flat, 11.71875, 600.0, 1100.0, 800.0, 0.52);
    EXPECT_EQ (none.centreHz, 800.0);
    EXPECT_EQ (none.prominence, 0.0);
    EXPECT_EQ (none.q, 1.0);
}

TEST (CleanupAutoAnalyzer, TiltFitRecoversAStraightLine)
{
    const auto binWidth = 48000.0 / 4096.0;
    std::vector<double> y (2048, 0.0);
    for (int b = 1; b < 2048; ++b)
        y[(size_t) b] = -6.0 * std::log2 (b * binWidth) + 40.0;

    const auto line = CleanupAutoAnalyzer::fitTilt (y, binWidth, 5, 341);
    EXPECT_NEAR (line.slope, -6.0, 1.0e-9);
    EXPECT_NEAR (line.intercept, 40.0, 1.0e-7);

    // A single bin: the denominator is 0 and the line is flat at 0.
    const auto degenerate = CleanupAutoAnalyzer::fitTilt (y, binWidth, 10, 10);
    EXPECT_EQ (degenerate.slope, 0.0);
    EXPECT_EQ (degenerate.intercept, 0.0);
}

TEST (CleanupAutoAnalyzer, TooLittleAudioGivesTheDefaultResult)
{
    CleanupAutoAnalyzer analyzer;
    analyzer.analyse (std::vector<float> (4096 + 2 * 2048 - 1, 0.1f), 48000.0, 1.7f); // three frames
    const auto& r = analyzer.getResult();
    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.mudHz, 250.0f);
    EXPECT_EQ (r.boxHz, 800.0f);
    EXPECT_EQ (r.mudProminence, 0.0f);
    EXPECT_EQ (r.boxProminence, 0.0f);
    EXPECT_EQ (r.suggestedQ, 1.7f);
}

//==============================================================================
TEST (CleanupAutoLearner, SilenceGivesTheDefaults)
{
    EqModule eq;
    eq.prepare ({ 48000.0, blockSize, 2 });
    const auto r = learn (eq, std::vector<float> (7 * 48000, 0.0f), 48000.0);

    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.mudHz, 250.0f);
    EXPECT_EQ (r.boxHz, 800.0f);
    EXPECT_EQ (r.mudProminence, 0.0f);
    EXPECT_EQ (r.boxProminence, 0.0f);
    EXPECT_EQ (r.suggestedQ, 1.0f);
}

TEST (CleanupAutoLearner, VoicesWithMudBumpsAt230And300Hz)
{
    // The refined centroid of a real long-term spectrum lands within a few Hz
    // of the bump; the reported centre is that centroid snapped toward the
    // nearest typical centre (245 and 320 Hz), about 241.6 and 315.5 Hz.
    struct Case
    {
        double bumpHz;
        double reportedHz;
    };

    for (const auto& c : { Case { 230.0, 241.6 }, Case { 300.0, 315.5 } })
    {
        EqModule eq;
        eq.prepare ({ 48000.0, blockSize, 2 });
        const auto r = learn (eq, breathyVoice (c.bumpHz), 48000.0);
        const auto& mud = eq.getCleanupAutoAnalyzer().getLastMudEstimate();

        EXPECT_TRUE (r.valid);
        EXPECT_NEAR (mud.centroidHz, c.bumpHz, 0.04 * c.bumpHz);
        EXPECT_NEAR (r.mudHz, CleanupAutoAnalyzer::snapToTypicalCentre (mud.centroidHz, 140.0, 380.0), 1.0e-3);
        EXPECT_NEAR (r.mudHz, c.reportedHz, 2.5) << "bump at " << c.bumpHz;
        EXPECT_GT (r.mudProminence, 3.0f);
        EXPECT_LT (r.boxProminence, 0.55f); // no BOX build-up in these voices
        EXPECT_EQ (r.boxHz, 800.0f);
        expectWithinRanges (r);
    }
}

TEST (CleanupAutoLearner, FindsABoxBuildUpWhileTheEqIsOff)
{
    // The chain feeds the capture itself while the EQ is off.
    EqModule eq;
    eq.prepare ({ 44100.0, blockSize, 2 });
    const auto r = learn (eq, breathyVoice (930.0, 10.0, 44100.0), 44100.0, 2.8, true);

    EXPECT_TRUE (r.valid);
    EXPECT_NEAR (r.boxHz, 930.0f, 20.0f);
    EXPECT_GT (r.boxProminence, 3.0f);
    expectWithinRanges (r);
}

TEST (CleanupAutoLearner, ResultsStayInsideTheirRanges)
{
    struct Case
    {
        double bumpHz;
        double bumpDb;
        double rate;
    };

    // Bumps at and beyond the search edges, very strong ones, a flat voice,
    // and the oversampled rate.
    for (const auto& c : { Case { 120.0, 20.0, 48000.0 }, Case { 400.0, 20.0, 48000.0 }, Case { 560.0, 24.0, 48000.0 },
                           Case { 1300.0, 24.0, 48000.0 }, Case { 0.0, 0.0, 48000.0 }, Case { 250.0, 30.0, 96000.0 } })
    {
        EqModule eq;
        eq.prepare ({ c.rate, blockSize, 2 });
        testvoice::VoiceSettings s;
        s.sampleRate = c.rate;
        s.bumpHz = c.bumpHz;
        s.bumpDb = c.bumpDb;
        s.breathDb = -6.0;
        const auto r = learn (eq, testvoice::makeVoice (s), c.rate);
        EXPECT_TRUE (r.valid) << c.bumpHz;
        expectWithinRanges (r);
    }
}

//==============================================================================
TEST (CleanupAutoLearner, ListenPollAndResetFollowTheirStates)
{
    EqModule eq;
    const auto rate = 48000.0;
    constexpr int oddBlock = 700; // does not divide the 4 s recording
    eq.prepare ({ rate, oddBlock, 2 });
    const auto voice = breathyVoice (300.0);
    const auto& capture = eq.getCleanupAutoCapture();
    juce::AudioBuffer<float> buffer (2, oddBlock);
    int position = 0;
    const auto feed = [&] (double seconds)
    {
        for (const auto end = position + (int) (seconds * rate); position < end; position += oddBlock)
        {
            testvoice::fillBlock (buffer, voice, position);
            eq.process (buffer);
        }
    };

    // Nothing recorded yet: a poll returns the initial, invalid record.
    EXPECT_FALSE (eq.runCleanupAutoAnalysis().valid);

    // A listen 1 s after prepare takes only that second as pre-roll.
    feed (1.0);
    EXPECT_EQ (capture.getRingFilled(), position);
    eq.beginCleanupAutoListen();
    EXPECT_TRUE (capture.isListening());
    EXPECT_EQ (capture.getPreRollLength(), position);

    feed (2.0);
    EXPECT_FALSE (eq.runCleanupAutoAnalysis().valid) << "the recording is not complete";
    EXPECT_TRUE (capture.isListening());

    // The block that overflows the recording contributes only what fits.
    feed (2.5);
    EXPECT_EQ (capture.getCapturedCount(), capture.getCaptureSize());
    EXPECT_EQ (capture.getCaptureSize(), (int) (4.0 * rate));
    EXPECT_TRUE (capture.isCaptureFull());
    EXPECT_EQ (capture.getRingFilled(), (int) (5.0 * rate)); // the ring keeps the last 5 s

    const auto first = eq.runCleanupAutoAnalysis();
    EXPECT_TRUE (first.valid);
    EXPECT_FALSE (capture.isListening());
    EXPECT_GT (first.mudProminence, 0.55f);

    // Later polls return the same record without analysing again.
    feed (1.0);
    const auto again = eq.runCleanupAutoAnalysis();
    EXPECT_EQ (again.mudHz, first.mudHz);
    EXPECT_EQ (again.mudProminence, first.mudProminence);
    EXPECT_EQ (again.suggestedQ, first.suggestedQ);

    // Reset: valid, prominences 0, centres and Q kept.
    eq.resetCleanupAuto();
    const auto reset = eq.runCleanupAutoAnalysis();
    EXPECT_TRUE (reset.valid);
    EXPECT_EQ (reset.mudProminence, 0.0f);
    EXPECT_EQ (reset.boxProminence, 0.0f);
    EXPECT_EQ (reset.mudHz, first.mudHz);
    EXPECT_EQ (reset.suggestedQ, first.suggestedQ);

    // A reset during a listen stops it: no analysis follows.
    eq.beginCleanupAutoListen();
    EXPECT_FALSE (eq.runCleanupAutoAnalysis().valid);
    eq.resetCleanupAuto();
    EXPECT_FALSE (capture.isListening());
    feed (4.5);
    EXPECT_FALSE (capture.isCaptureFull());
    EXPECT_EQ (eq.runCleanupAutoAnalysis().mudProminence, 0.0f);

    // prepare empties ring and recording but keeps the result.
    eq.prepare ({ rate, oddBlock, 2 });
    EXPECT_EQ (capture.getRingFilled(), 0);
    EXPECT_FALSE (capture.isListening());
    EXPECT_TRUE (eq.runCleanupAutoAnalysis().valid);
}

TEST (CleanupAutoLearner, RecordingHoldsTheMonoMixOfEverySampleAcrossTheRingWrap)
{
    // Sample n of the input is n/4 on the left and 1 on the right, so every
    // recorded value names the sample it came from.
    constexpr double rate = 8000.0;
    constexpr int oddBlock = 777; // divides neither the 5 s ring nor the 4 s recording

    for (const int channels : { 1, 2 })
    {
        CleanupAutoCapture capture;
        capture.prepare (rate);
        juce::AudioBuffer<float> buffer (channels, oddBlock);
        int position = 0;
        const auto mono = [channels] (int n) { return channels == 2 ? 0.5f * (0.25f * (float) n + 1.0f) : 0.25f * (float) n; };

        const auto feedBlocks = [&] (int samples)
        {
            for (const auto end = position + samples; position < end; position += oddBlock)
            {
                for (int i = 0; i < oddBlock; ++i)
                {
                    buffer.setSample (0, i, 0.25f * (float) (position + i));

                    if (channels == 2)
                        buffer.setSample (1, i, 1.0f);
                }

                capture.captureBlock (buffer);
            }
        };

        feedBlocks ((int) (6.5 * rate)); // past the end of the ring
        const int listenAt = position;
        capture.beginListen();
        feedBlocks ((int) (4.5 * rate));

        std::vector<float> recording;
        ASSERT_TRUE (capture.takeCompletedRecording (recording)) << channels;
        const int preRoll = capture.getPreRollLength();
        ASSERT_EQ (preRoll, (int) (CleanupAutoCapture::preRollSeconds * rate));
        ASSERT_EQ ((int) recording.size(), preRoll + capture.getCaptureSize());

        for (int k = 0; k < (int) recording.size(); ++k)
            ASSERT_EQ (recording[(size_t) k], mono (listenAt - preRoll + k)) << channels << " channels, value " << k;
    }
}

TEST (CleanupAutoLearner, AudioAndMessageThreadsShareTheCaptureWithoutWaiting)
{
    EqModule eq;
    const auto rate = 48000.0;
    eq.prepare ({ rate, 256, 2 });
    const auto voice = breathyVoice (250.0);
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int round = 0; round < 3; ++round)
            for (int start = 0; start + 256 <= (int) voice.size(); start += 256)
            {
                testvoice::fillBlock (buffer, voice, start);
                eq.process (buffer);
            }
        audioDone = true;
    });

    // The message thread listens, polls and resets while the audio runs.
    int analyses = 0;
    for (int i = 0; ! audioDone.load(); ++i)
    {
        if (i % 200 == 0)
            eq.beginCleanupAutoListen();
        if (eq.runCleanupAutoAnalysis().valid)
            ++analyses;
        if (i % 997 == 0)
            eq.resetCleanupAuto();
        std::this_thread::yield();
    }

    audio.join();
    expectWithinRanges (eq.runCleanupAutoAnalysis());
    SUCCEED() << analyses << " valid polls";
}
} // namespace cleanupautotest
