/*
 * Runs breath analysis with its diagnostic output switched on through environment variables. It
 * checks the files left on the Desktop of a throwaway home directory: a 24-bit copy of the
 * capture, a frame dump, a candidate audit CSV, a text log, per-candidate WAVs and the breath map
 * dump. DiagnosticSwitches redirects HOME for the life of a test and restores it afterwards, so
 * each test sees only its own files. The synthetic take gives the analysis phrases and noisy
 * pauses to work on. The later tests call the candidate WAV writer, the audit line and the map
 * dump directly.
 */
#include "analysis/AnalysisCapture.h"
#include "analysis/BreathAnalysisDiagnostics.h"
#include "analysis/BreathAnalyzer.h"
#include "analysis/BreathMapDump.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

namespace breathanalysisdiagnosticstest
{
namespace
{
constexpr double rate = 48000.0;

// A private Desktop (through HOME) and the three diagnostic switches.
struct DiagnosticSwitches
{
    // The temporary file's path is used as a directory, created in the constructor and removed
    // with everything in it in the destructor.
    juce::TemporaryFile home;
    // Members are initialised before the constructor body changes HOME, so this holds the previous
    // value for the destructor to put back.
    juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    DiagnosticSwitches (const char* log, const char* demo, const char* wavCount)
    {
        home.getFile().createDirectory();
        // The last argument 1 overwrites any existing value, and every diagnostic file is then
        // expected under this HOME's Desktop.
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("KESTRELDUNE_ANALYSIS_LOG", log, 1);
        setenv ("KESTRELDUNE_DEMO", demo, 1);
        setenv ("KESTRELDUNE_ML_DEBUG_AUDIO_FILES", wavCount, 1);
    }
    ~DiagnosticSwitches()
    {
        home.getFile().deleteRecursively();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        // The three switches are removed after each test, so the next test starts with none of
        // them set.
        for (auto* name : { "KESTRELDUNE_ANALYSIS_LOG", "KESTRELDUNE_DEMO", "KESTRELDUNE_ML_DEBUG_AUDIO_FILES" })
            unsetenv (name);
    }
    juce::File desktop (const char* name = "") const { return home.getFile().getChildFile ("Desktop").getChildFile (name); }

    // The search is recursive, so WAVs in any subfolder of the candidate folder count too.
    juce::Array<juce::File> candidateWavs() const
    {
        return desktop ("kestreldune_ml_candidate_wavs").findChildFiles (juce::File::findFiles, true, "region_*.wav");
    }
};

// Eight seconds of phrases (a pulse-rich 150 Hz tone) and noisy pauses.
std::vector<float> take()
{
    // A fixed seed makes every call return the same 384000 samples (8 s x 48000).
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (rate * 8.0));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        double v = 0.0005 * white (rng);
        // Each 2-second cycle holds 1.3 s of a 150 Hz tone with eight harmonics at 0.2 / h, then
        // 0.7 s of noise under a half-sine envelope that peaks at 0.02 mid-pause. A faint white
        // noise of 0.0005 runs under both.
        if (std::fmod (t, 2.0) < 1.3)
            for (int h = 1; h <= 8; ++h)
                v += 0.2 * std::sin (2 * M_PI * 150.0 * h * t) / h;
        else
            v += 0.02 * std::sin (M_PI * (std::fmod (t, 2.0) - 1.3) / 0.7) * white (rng);
        x[i] = static_cast<float> (v);
    }
    return x;
}

void runOn (const std::vector<float>& samples)
{
    BreathAnalyzer analyzer;
    analyzer.prepare (rate, 1);
    // Feeds 4096-sample blocks with transport positions equal to their offsets, so the take
    // arrives as 94 blocks, the last one 384000 - 93 x 4096 = 3072 samples long.
    for (size_t at = 0; at < samples.size(); at += 4096)
    {
        const auto n = static_cast<int> (std::min<size_t> (4096, samples.size() - at));
        juce::AudioBuffer<float> part (1, n);
        part.copyFrom (0, 0, samples.data() + at, n);
        analyzer.captureBlock (part, static_cast<int64_t> (at));
    }
    // The model is switched on before beginRun. The run is called on this thread, and the tests
    // read its files once runOn returns.
    analyzer.useModel.store (true);
    ASSERT_TRUE (analyzer.beginRun());
    analyzer.runAnalysis (0.5f, 2);
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (BreathAnalysisDiagnostics, aLoggedRunLeavesItsCaptureFrameDumpAndAuditOnTheDesktop)
{
    // Log on, demo mode off, and a candidate WAV count of 0.
    const DiagnosticSwitches switches ("1", "0", "0");
    const auto samples = take();
    runOn (samples);
    runOn (samples);

    // The capture copy is replaced by the second run, not appended to.
    const auto reader = openWav (switches.desktop ("kestreldune_capture_debug.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    // The length is the take's 384000 samples, not twice that after two runs.
    EXPECT_EQ (reader->lengthInSamples, static_cast<juce::int64> (samples.size()));

    const auto dump = switches.desktop ("kestreldune_frame_dump.txt").loadFileAsString();
    EXPECT_TRUE (dump.startsWith ("=== Frame Dump ")) << dump.substring (0, 80);
    // 1500 frames is 384000 / 256, the same 256-sample frame that frameAt in a later test uses.
    EXPECT_TRUE (dump.contains ("\r\nnumFrames=1500 gapAmbient="));
    EXPECT_TRUE (dump.contains ("\r\n\r\nGap frame energy distribution:\r\n  0-2x ambient: "));
    EXPECT_TRUE (dump.contains ("\r\n\r\nGap-to-speech transitions (20 frames context):\r\n"));

    juce::StringArray audit;
    audit.addLines (switches.desktop ("kestreldune_ml_candidate_audit.csv").loadFileAsString());
    ASSERT_GT (audit.size(), 2);
    EXPECT_EQ (audit[0], "id,start_sec,end_sec,duration_sec,is_probe,breath_prob,decision,debug_wav");
    // With the WAV count at 0, the debug_wav column holds an empty quoted string, and the decision
    // ends in "ed".
    EXPECT_TRUE (audit[1].matchesWildcard ("region_*,*.*,*.*,*.*,*,*.*,*ed,\"\"", false)) << audit[1];

    const auto log = switches.desktop ("kestreldune_analysis_log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("Capture debug WAV written: " + switches.desktop ("kestreldune_capture_debug.wav").getFullPathName()
                               + " samples=384000\r\nStep3: "));
    EXPECT_TRUE (log.contains ("\r\nFrame dump written to Desktop/kestreldune_frame_dump.txt\r\n"));
    EXPECT_TRUE (log.contains (" debugWavs=0 debugDir=")) << log;
    EXPECT_TRUE (switches.candidateWavs().isEmpty());

    // The run ends with its map dump, made from the whole capture of 94 blocks.
    const auto map = switches.desktop ("kestreldune_breathmap.txt").loadFileAsString();
    EXPECT_TRUE (map.startsWith ("=== Breath Map Dump ===\r\ntime=")) << map;
    EXPECT_TRUE (map.contains ("\r\nsr=48000\r\ncaptureLen=384000 (8.00s)\r\n")) << map;
    EXPECT_TRUE (map.contains ("\r\ncapturePositions=94\r\n")) << map;
}

TEST (BreathAnalysisDiagnostics, candidateWavsFollowTheirOwnCountAndDemoModeSilencesEverything)
{
    // Each row gives the log switch, the demo switch, the WAV count text and the number of WAVs
    // expected. " +2 wavs" yields 2, while a negative count or text without a number yields none.
    // With the log off, candidate WAVs still follow their count, and demo mode silences them even
    // with the log on.
    const struct { const char* log; const char* demo; const char* count; int wavs; } cases[] = {
        { "0", "0", "5", 5 }, { "0", "0", " +2 wavs", 2 }, { "1", "1", "5", 0 }, { "0", "0", "-3", 0 }, { "0", "0", "many", 0 },
    };
    const auto samples = take();
    for (const auto& c : cases)
    {
        const DiagnosticSwitches switches (c.log, c.demo, c.count);
        runOn (samples);
        const auto wavs = switches.candidateWavs();
        EXPECT_EQ (wavs.size(), c.wavs) << c.count;
        for (const auto& wav : wavs)
            EXPECT_TRUE (wav.getFileName().matchesWildcard ("region_*_*.*-*.*_p*.*_*ed.wav", false)) << wav.getFileName();
        // No logged file appears in any row, because the log is off in four rows and demo mode is
        // on in the fifth.
        for (auto* name : { "kestreldune_ml_candidate_audit.csv", "kestreldune_analysis_log.txt", "kestreldune_capture_debug.wav",
                            "kestreldune_breathmap.txt" })
            EXPECT_FALSE (switches.desktop (name).exists()) << name << " with " << c.count;
    }
}

TEST (BreathAnalysisDiagnostics, onlyCandidatesInTheInspectedStretchesAreWritten)
{
    const DiagnosticSwitches switches ("0", "0", "3");
    AnalysisCapture capture;
    capture.captureRate = rate;
    // A twelve-second capture of constant 0.1, all of it counted as written.
    capture.samples.assign (static_cast<size_t> (rate * 12.0), 0.1f);
    capture.writtenCount = static_cast<int64_t> (capture.samples.size());
    BreathAnalysisDiagnostics::DebugContext context { 0, 1, &capture, switches.desktop ("run") };

    // Converts seconds to a 256-sample frame index, truncated: 5.2 s gives 975, and 11.0 s gives
    // 2062 (from 2062.5).
    const auto frameAt = [] (double seconds) { return static_cast<int64_t> (seconds * rate / 256.0); };
    BreathCandidate outside { frameAt (10.0), frameAt (11.0), 1.0f, 0, 0.5f, true };
    BreathCandidate inside { frameAt (5.2), frameAt (5.6), 1.0f, 0, 0.95f, true };
    // The candidate at 10 to 11 s gets no WAV, so an empty path comes back.
    EXPECT_TRUE (BreathAnalysisDiagnostics::writeCaptureDebugWav (context, "7", outside, false).isEmpty());
    const auto path = BreathAnalysisDiagnostics::writeCaptureDebugWav (context, "8", inside, true);
    // The name gives the id, the start and end seconds (975 x 256 / 48000 = 5.2), the probability
    // and the decision.
    EXPECT_EQ (juce::File (path).getFileName(), "region_8_5.200-5.600_p0.950_accepted.wav");
    // The WAV holds exactly the candidate's frames: (1050 - 975) x 256 = 19200 samples.
    EXPECT_EQ (openWav (path)->lengthInSamples, (inside.endFrame - inside.startFrame) * 256);
    EXPECT_TRUE (BreathAnalysisDiagnostics::writeCaptureDebugWav (context, "9", inside, true).isEmpty()) << "the run's allowance is used up";

    // The end comes from the truncated frame: 2062 x 256 / 48000 = 10.997333 s, so the duration is
    // 0.997333 s. The probability is printed to nine decimals, and false gives "rejected".
    EXPECT_EQ (BreathAnalysisDiagnostics::auditLine (3, outside, rate, false, {}),
               "region_3,10.000000,10.997333,0.997333,1,0.500000000,rejected,\"\"\n");
}

// The map dump of a small map, line by line: the levels of the run, the
// capture's chunks and each region with its seconds and its weight at its middle.
TEST (BreathAnalysisDiagnostics, theBreathMapDumpTellsTheMapAndItsCapture)
{
    // Builds a prepared analyzer with a 96000-sample capture in two chunks and fixed levels, then
    // publishes the regions. It stores checkRegionLookup's count in lookupCount, which the dump
    // prints as its self-test.
    const auto mapOf = [] (std::vector<BreathRegion> regions)
    {
        auto analyzer = std::make_unique<BreathAnalyzer>();
        analyzer->prepare (rate, 1);
        analyzer->capture.writtenCount = 96000;
        analyzer->capture.chunks = { { 0, 48000, 48000 }, { 48000, 144000, 48000 } };
        analyzer->noiseFloor = 0.001f;
        analyzer->speechLevel = 0.25f;
        analyzer->gapAmbient = 0.0025f;
        analyzer->publishResult (std::move (regions), rate);
        analyzer->lookupCount.store (analyzer->checkRegionLookup());
        return analyzer;
    };
    // A long region at full weight, and one of 100 samples whose fades shrink to 43 and 57.
    const auto twoRegions = mapOf ({ { 1000, 2000, 1000, 2000, 1.0f, 0.5f }, { 100000, 100100, 100000, 100100, 0.75f, 0.625f } });

    const DiagnosticSwitches switches ("1", "0", "0");
    // Taken before the dump, so the printed time in milliseconds can be checked as not earlier.
    const auto before = juce::Time::currentTimeMillis();
    dumpBreathMap (*twoRegions);
    const auto text = switches.desktop ("kestreldune_breathmap.txt").loadFileAsString();

    ASSERT_TRUE (text.endsWith ("\r\n")) << text;
    juce::StringArray lines;
    // Splitting on LF alone leaves each line's CR in place and yields a fifteenth, empty token
    // after the final CR LF.
    lines.addTokens (text, "\n", {});
    ASSERT_EQ (lines.size(), 15) << text;
    EXPECT_TRUE (lines[1].startsWith ("time="));
    EXPECT_GE (lines[1].substring (5).trimEnd().getLargeIntValue(), before);
    // The time differs from run to run, so it is blanked before the line-by-line comparison.
    lines.set (1, "time=\r");
    // Seconds are samples / 48000 to three places, so 100000 gives 2.083. totalPosSamples is the
    // sum of the chunk lengths, and captureLen is writtenCount: 96000 samples, or 2.00 s.
    const juce::StringArray expected {
        "=== Breath Map Dump ===",
        "time=",
        "sr=48000",
        "captureLen=96000 (2.00s)",
        "noiseFloor=0.001000 speechLevel=0.250000 gapAmbient=0.002500",
        "regions=2",
        "selfTest=2/2",
        "capturePositions=2",
        "  first chunk: captureOffset=0 transportPos=48000 numSamples=48000",
        "  last chunk:  captureOffset=48000 transportPos=144000 numSamples=48000",
        "  totalPosSamples=96000",
        "",
        "region[0] start=1000 end=2000 startSec=0.021 endSec=0.042 core=[1000..2000] coreSec=[0.021..0.042] len=1000 coreLen=1000 conf=1.000 avg=0.500 query@mid=1.0000",
        "region[1] start=100000 end=100100 startSec=2.083 endSec=2.085 core=[100000..100100] coreSec=[2.083..2.085] len=100 coreLen=100 conf=0.750 avg=0.625 query@mid=0.7188",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (lines[i], expected[i] + "\r") << "line " << i << " (every line ends in CR LF)";

    // A later dump replaces the file whole; with the log off or in demo mode nothing is written.
    dumpBreathMap (*mapOf ({}));
    // An empty map shows a self-test of 0/0, and the file ends after the chunk lines and one blank
    // line.
    EXPECT_TRUE (switches.desktop ("kestreldune_breathmap.txt").loadFileAsString().endsWith ("selfTest=0/0\r\ncapturePositions=2\r\n"
                                                                                             "  first chunk: captureOffset=0 transportPos=48000 numSamples=48000\r\n"
                                                                                             "  last chunk:  captureOffset=48000 transportPos=144000 numSamples=48000\r\n"
                                                                                             "  totalPosSamples=96000\r\n\r\n"));
    for (const auto& [log, demo] : { std::pair { "0", "0" }, std::pair { "1", "1" } })
    {
        // Each pair gets a fresh home, so a file found here could only come from this dump.
        const DiagnosticSwitches off (log, demo, "0");
        dumpBreathMap (*twoRegions);
        EXPECT_FALSE (off.desktop ("kestreldune_breathmap.txt").exists()) << "log " << log << ", demo " << demo;
    }
}
} // namespace breathanalysisdiagnosticstest
