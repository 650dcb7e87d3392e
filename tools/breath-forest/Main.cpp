// Trains the embedded breath model from windows synthesised here and writes it
// as generated source: breath-forest-train <output .cpp>. See tools/README.md.
#include "AlignedCandidates.h"
#include "ForestTrainer.h"
#include "HeldOutEvaluation.h"
#include "LabelledWindows.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
constexpr int numTrees = 300;
constexpr int modelVersion = 2;
constexpr int alignedCopies = 4;
constexpr float breathShare = 0.5f;
constexpr float farKeepShare = 0.25f;
constexpr int alignmentSampleSize = 20000;
constexpr int alignmentMinLeaf = 3;

const char* const trainingVoices[] = { "en", "en-us", "en+f2", "en+m3", "en-gb-scotland" };
const char* const phrases[] = {
    "The quick brown fox jumps over the lazy dog while the river runs past the old mill.",
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "Peter picked a peck of pickled peppers; a tiny kitten batted at the paper bag.",
    "Fifty sixth street is where the fish shop stays open through the chilly night.",
};

struct DataSet
{
    std::vector<ForestTrainer::Features> features;
    std::vector<uint8_t> labels;

    void add (const ForestTrainer::Features& row, bool breath, int copies = 1)
    {
        for (int i = 0; i < copies; ++i)
        {
            features.push_back (row);
            labels.push_back (breath ? 1 : 0);
        }
    }

    void add (const LabelledWindow& w)
    {
        const auto f = extractBreathFeatures (w.samples.data(), static_cast<int32_t> (w.samples.size()), 44100.0);
        ForestTrainer::Features row {};
        std::copy (f.begin(), f.end(), row.begin());
        add (row, w.breath);
    }
};

// Whole synthesised breaths against speech, fricatives and plosives, room tone, clicks.
void addSynthesisedWindows (DataSet& data, unsigned seed, int perKind, bool alignment)
{
    std::vector<std::vector<float>> speech;
    for (auto* voice : trainingVoices)
        for (auto* phrase : phrases)
            if (auto s = LabelledWindows::speak (voice, phrase); ! s.empty())
                speech.push_back (std::move (s));

    LabelledWindows windows (seed);
    for (int i = 0; i < perKind; ++i)
    {
        data.add (windows.breath());
        if (alignment)
        {
            data.add (windows.probeWindow (true));
            data.add (windows.probeWindow (true));
            data.add (windows.probeWindow (false));
            data.add (windows.probeWindow (false));
        }
        else
            data.add (windows.framedBreath());
        if (! speech.empty())
            data.add (windows.speechWindow (speech[static_cast<size_t> (i) % speech.size()]));
        data.add (windows.roomTone());
        data.add (windows.click());
        data.add (windows.plosive());
    }
}

// Captures of the training voices and phrases, in a different order, level and
// pause length each time.
std::vector<SyntheticCapture::Recipe> captureRecipes (unsigned seed, int perVoice)
{
    std::mt19937 rng (seed);
    std::vector<SyntheticCapture::Recipe> recipes;
    for (int k = 0; k < perVoice; ++k)
        for (auto* voice : trainingVoices)
        {
            SyntheticCapture::Recipe r;
            r.voice = voice;
            r.lines.assign (std::begin (phrases), std::end (phrases));
            std::shuffle (r.lines.begin(), r.lines.end(), rng);
            r.seed = static_cast<unsigned> (rng());
            r.speechGain = std::uniform_real_distribution<float> (0.3f, 0.8f) (rng);
            r.pauseSeconds = std::uniform_real_distribution<double> (0.22, 0.45) (rng);
            recipes.push_back (r);
        }
    return recipes;
}

// The analyzer's own candidates on the captures, labelled by the region each
// would make alone. Candidates far from every breath are many and easy, so only
// a share of them is kept; aligned ones are repeated to weigh them up.
void addCaptureCandidates (DataSet& data, const std::vector<SyntheticCapture::Recipe>& recipes, unsigned seed, int& alignedCount)
{
    std::vector<std::vector<AlignedCandidate>> labelled (recipes.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 3; ++w)
        workers.emplace_back ([&, w] {
            for (auto i = w; i < recipes.size(); i += 3)
                labelled[i] = labelCandidates (SyntheticCapture::make (recipes[i]), 0.5f);
        });
    for (auto& worker : workers)
        worker.join();

    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> keep (0.0f, 1.0f);
    for (const auto& rows : labelled)
        for (const auto& row : rows)
        {
            if (row.aligned)
                ++alignedCount;
            if (row.aligned)
                data.add (row.features, true, alignedCopies);
            else if (row.nearlyAligned)
                continue; // too close to call: a breath's region either way
            else if (row.overlapsBreath || keep (rng) < farKeepShare)
                data.add (row.features, false);
        }
}

// With alignment, the set also holds probe windows around breaths and the
// analyzer's own candidates on whole captures, labelled by where their regions
// would fall, with the breath rows repeated to about breathShare of the set.
DataSet makeDataSet (unsigned seed, int perKind, int capturesPerVoice, bool alignment)
{
    DataSet data;
    addSynthesisedWindows (data, seed, perKind, alignment);
    if (! alignment)
    {
        std::printf ("data set %u: %d rows\n", seed, (int) data.labels.size());
        return data;
    }
    int aligned = 0;
    addCaptureCandidates (data, captureRecipes (seed, capturesPerVoice), seed, aligned);
    const auto breaths = static_cast<size_t> (std::count (data.labels.begin(), data.labels.end(), uint8_t { 1 }));
    const auto others = data.labels.size() - breaths;
    const auto copies = breaths > 0 ? static_cast<int> (breathShare * static_cast<float> (others) / ((1.0f - breathShare) * static_cast<float> (breaths))) : 1;
    for (size_t i = 0, n = data.labels.size(); i < n; ++i)
        if (data.labels[i] != 0)
        {
            const auto row = data.features[i];
            data.add (row, true, copies - 1);
        }
    std::printf ("data set %u: %d rows, %d aligned candidates, breath rows x%d\n", seed, (int) data.labels.size(), aligned, copies);
    return data;
}

BreathForest viewOf (const ForestTrainer::Tables& t, const float (*vectors)[BreathFeatures::count], const float* expected)
{
    BreathForest f;
    f.roots = t.roots.data();
    f.numTrees = static_cast<int32_t> (t.roots.size());
    f.feature = t.feature.data();
    f.value = t.value.data();
    f.left = t.left.data();
    f.right = t.right.data();
    f.numNodes = static_cast<int32_t> (t.feature.size());
    f.version = modelVersion;
    f.numFeatures = BreathFeatures::count;
    f.selfTestVectors = vectors;
    f.expectedScores = expected;
    return f;
}

template <typename T>
juce::String arrayText (const char* type, const char* name, const std::vector<T>& values, const char* format)
{
    juce::String text;
    text << "const " << type << " " << name << "[" << (int) values.size() << "] = {";
    for (size_t i = 0; i < values.size(); ++i)
    {
        char item[48];
        std::snprintf (item, sizeof (item), format, values[i]);
        text << (i % 12 == 0 ? "\n    " : " ") << item << ",";
    }
    return text << "\n};\n";
}

juce::String sha256Of (const juce::String& text)
{
    const auto file = juce::File::createTempFile (".txt");
    file.replaceWithText (text);
    juce::ChildProcess sum;
    sum.start (juce::StringArray { "sha256sum", file.getFullPathName() });
    const auto out = sum.readAllProcessOutput();
    file.deleteFile();
    return out.upToFirstOccurrenceOf (" ", false, false).trim();
}

double accuracy (const BreathForest& forest, const DataSet& data)
{
    int right = 0;
    for (size_t i = 0; i < data.features.size(); ++i)
        right += (evaluateBreathForest (forest, data.features[i].data()) >= 0.5f) == (data.labels[i] != 0);
    return static_cast<double> (right) / static_cast<double> (data.features.size());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--evaluate")
    {
        evaluateOnHeldOutCaptures();
        return 0;
    }
    const auto alignment = argc == 3 && juce::String (argv[1]) == "--alignment";
    if (argc != 2 && ! alignment)
    {
        std::fprintf (stderr, "usage: breath-forest-train [--alignment] <output .cpp> | --evaluate\n");
        return 1;
    }
    const auto* output = argv[argc - 1];

    auto training = makeDataSet (20261213u, 1500, 4, alignment);
    const auto check = makeDataSet (77u, 100, 1, alignment);
    ForestTrainer trainer (training.features, training.labels, 4242u);
    ForestTrainer::Settings settings;
    settings.numTrees = numTrees;
    if (alignment)
    {
        settings.sampleSize = alignmentSampleSize;
        settings.minLeaf = alignmentMinLeaf;
    }
    const auto tables = trainer.train (settings);
    for (size_t t = 0; t < tables.roots.size(); ++t)
    {
        const auto end = t + 1 < tables.roots.size() ? tables.roots[t + 1] : static_cast<int32_t> (tables.feature.size());
        if (end - tables.roots[t] > 65535)
        {
            std::fprintf (stderr, "tree %d has %d nodes, more than its 16-bit offsets reach\n", (int) t, (int) (end - tables.roots[t]));
            return 1;
        }
    }

    // Self-test: the first four distinct breaths and the first four others of the training set.
    float vectors[BreathForest::selfTestCount][BreathFeatures::count] {};
    float expected[BreathForest::selfTestCount] {};
    for (int i = 0, breaths = 0, others = 0; i < static_cast<int> (training.labels.size()); ++i)
    {
        const auto& row = training.features[static_cast<size_t> (i)];
        auto& count = training.labels[static_cast<size_t> (i)] != 0 ? breaths : others;
        const auto base = training.labels[static_cast<size_t> (i)] != 0 ? 0 : 4;
        if (count >= 4 || (count > 0 && std::equal (row.begin(), row.end(), vectors[base + count - 1]))) // skip repeated rows
            continue;
        std::copy (row.begin(), row.end(), vectors[base + count++]);
    }
    const auto forest = viewOf (tables, vectors, expected);
    for (int i = 0; i < BreathForest::selfTestCount; ++i)
        expected[i] = evaluateBreathForest (forest, vectors[i]);

    juce::String body;
    body << arrayText ("int32_t", "roots", tables.roots, "%d") << arrayText ("uint8_t", "feature", tables.feature, "%u")
         << arrayText ("float", "value", tables.value, "%af") << arrayText ("uint16_t", "left", tables.left, "%u")
         << arrayText ("uint16_t", "right", tables.right, "%u");
    std::vector<float> flat (&vectors[0][0], &vectors[0][0] + BreathForest::selfTestCount * BreathFeatures::count);
    body << arrayText ("float", "selfTestValues", flat, "%af")
         << arrayText ("float", "selfTestScores", std::vector<float> (expected, expected + BreathForest::selfTestCount), "%af");
    body = body.replace ("selfTestValues[" + juce::String (flat.size()) + "]", "selfTestValues[8][22]");
    const auto digest = sha256Of (body);

    juce::String source;
    source << "// Generated by tools/breath-forest (breath-forest-train); do not edit. Retrain as tools/README.md says.\n"
           << "#include \"analysis/BreathForest.h\"\n\nnamespace\n{\n" << body
           << "} // namespace\n\nconst BreathForest& embeddedBreathForest() noexcept\n{\n"
           << "    static const BreathForest forest { roots, " << (int) tables.roots.size() << ", feature, value, left, right, "
           << (int) tables.feature.size() << ", " << modelVersion << ", " << BreathFeatures::count << ",\n"
           << "                                       \"" << digest << "\", selfTestValues, selfTestScores };\n"
           << "    return forest;\n}\n";
    juce::File::getCurrentWorkingDirectory().getChildFile (output).replaceWithText (source);

    std::printf ("%d trees, %d nodes, training accuracy %.4f, check accuracy %.4f (%d windows)\nscores:",
                 (int) tables.roots.size(), (int) tables.feature.size(), accuracy (forest, training), accuracy (forest, check),
                 (int) check.labels.size());
    for (auto e : expected)
        std::printf (" %.6f", (double) e);
    std::printf ("\ndigest %s\n", digest.toRawUTF8());
    for (const auto threshold : { 0.85f, 0.92f })
    {
        int positives = 0, positivesAbove = 0, negativesAbove = 0;
        for (size_t i = 0; i < check.labels.size(); ++i)
        {
            const auto above = evaluateBreathForest (forest, check.features[i].data()) >= threshold;
            positives += check.labels[i];
            positivesAbove += check.labels[i] != 0 && above;
            negativesAbove += check.labels[i] == 0 && above;
        }
        std::printf ("check set at %.2f: %d of %d breath rows above, %d other rows above\n", (double) threshold, positivesAbove, positives, negativesAbove);
    }
    return 0;
}
