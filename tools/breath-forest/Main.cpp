// Trains the embedded breath model from windows synthesised here and writes it
// as generated source: breath-forest-train <output .cpp>. See tools/README.md.
#include "ForestTrainer.h"
#include "HeldOutEvaluation.h"
#include "LabelledWindows.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
constexpr int numTrees = 300;
constexpr int modelVersion = 2;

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

    void add (const LabelledWindow& w)
    {
        const auto f = extractBreathFeatures (w.samples.data(), static_cast<int32_t> (w.samples.size()), 44100.0);
        ForestTrainer::Features row {};
        std::copy (f.begin(), f.end(), row.begin());
        features.push_back (row);
        labels.push_back (w.breath ? 1 : 0);
    }
};

DataSet makeDataSet (unsigned seed, int perKind)
{
    std::vector<std::vector<float>> speech;
    for (auto* voice : trainingVoices)
        for (auto* phrase : phrases)
            if (auto s = LabelledWindows::speak (voice, phrase); ! s.empty())
                speech.push_back (std::move (s));

    std::printf ("%d speech clips\n", (int) speech.size());
    LabelledWindows windows (seed);
    DataSet data;
    for (int i = 0; i < perKind; ++i)
    {
        data.add (windows.breath());
        data.add (windows.breath());
        if (! speech.empty())
            data.add (windows.speechWindow (speech[static_cast<size_t> (i) % speech.size()]));
        data.add (windows.roomTone());
        data.add (windows.click());
        data.add (windows.plosive());
    }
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
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: breath-forest-train <output .cpp> | --evaluate\n");
        return 1;
    }

    auto training = makeDataSet (20261213u, 400);
    const auto check = makeDataSet (77u, 100);
    ForestTrainer trainer (training.features, training.labels, 4242u);
    const auto tables = trainer.train (numTrees);

    // Self-test: the first four breaths and the first four others of the training set.
    float vectors[BreathForest::selfTestCount][BreathFeatures::count] {};
    float expected[BreathForest::selfTestCount] {};
    for (int i = 0, breaths = 0, others = 0; i < static_cast<int> (training.labels.size()); ++i)
    {
        auto& count = training.labels[static_cast<size_t> (i)] != 0 ? breaths : others;
        if (count >= 4)
            continue;
        const auto slot = (training.labels[static_cast<size_t> (i)] != 0 ? 0 : 4) + count++;
        std::copy (training.features[static_cast<size_t> (i)].begin(), training.features[static_cast<size_t> (i)].end(), vectors[slot]);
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
    juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithText (source);

    std::printf ("%d trees, %d nodes, training accuracy %.4f, check accuracy %.4f (%d windows)\nscores:",
                 (int) tables.roots.size(), (int) tables.feature.size(), accuracy (forest, training), accuracy (forest, check),
                 (int) check.labels.size());
    for (auto e : expected)
        std::printf (" %.6f", (double) e);
    std::printf ("\ndigest %s\n", digest.toRawUTF8());
    return 0;
}
