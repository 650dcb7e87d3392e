#include "processor/KestrelDuneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

// The editor names parameters through the shared ID table: a mistyped
// constant does not compile, while a mistyped literal leaves a control
// silently unattached. This keeps every parameter ID, and every band-ID
// prefix joined at run time ("peqOn_" + n), out of the editor's sources.
namespace guiparameteridliteralstest
{
namespace
{
struct QuotedText
{
    std::string text;
    int line = 0;
};

bool isIdentifierChar (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_'; }

// Index just past the first `closing` at or after `from`.
size_t skipPast (const std::string& source, size_t from, const std::string& closing)
{
    const auto end = source.find (closing, from);
    return end == std::string::npos ? source.size() : end + closing.size();
}

// Index of the quote that closes the literal opened by the quote at i, past escapes.
size_t closingQuote (const std::string& source, size_t i, char quote)
{
    for (auto j = i + 1; j < source.size(); ++j)
    {
        if (source[j] == '\\')
            ++j;
        else if (source[j] == quote || source[j] == '\n')
            return j;
    }
    return source.size();
}

// The ordinary string literals of a C++ source, outside comments, with
// character and raw literals skipped.
std::vector<QuotedText> quotedTextsOf (const std::string& source)
{
    std::vector<QuotedText> found;
    size_t i = 0, counted = 0;
    int line = 1;
    while (i < source.size())
    {
        const auto c = source[i];
        const auto previous = i > 0 ? source[i - 1] : ' ';
        auto next = i + 1;
        if (source.compare (i, 2, "//") == 0)
            next = skipPast (source, i, "\n");
        else if (source.compare (i, 2, "/*") == 0)
            next = skipPast (source, i + 2, "*/");
        else if (c == '"' && previous == 'R')
        {
            const auto open = std::min (source.find ('(', i), source.size());
            std::string closing (1, ')');
            closing.append (source, i + 1, open - i - 1).push_back ('"');
            next = skipPast (source, open, closing);
        }
        else if (c == '"')
        {
            const auto end = closingQuote (source, i, '"');
            line += (int) std::count (source.begin() + (std::ptrdiff_t) counted, source.begin() + (std::ptrdiff_t) i, '\n');
            counted = i;
            found.push_back ({ source.substr (i + 1, end - i - 1), line });
            next = end + 1;
        }
        else if (c == '\'' && ! isIdentifierChar (previous))   // not a digit separator
            next = closingQuote (source, i, '\'') + 1;
        i = next;
    }
    return found;
}

// Every parameter ID of the processor's layout, and the prefix of each
// numbered one ("peqOn_" of "peqOn_3").
std::set<std::string> forbiddenTexts()
{
    KestrelDuneAudioProcessor processor;
    std::set<std::string> texts;
    for (auto* parameter : processor.juce::AudioProcessor::getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            texts.insert (withId->paramID.toStdString());
            const auto prefix = withId->paramID.trimCharactersAtEnd ("0123456789");
            if (prefix.endsWithChar ('_'))
                texts.insert (prefix.toStdString());
        }
    }
    return texts;
}

std::vector<std::string> idLiteralsIn (const std::string& source, const std::set<std::string>& forbidden)
{
    std::vector<std::string> hits;
    for (const auto& quoted : quotedTextsOf (source))
        if (forbidden.count (quoted.text) != 0)
            hits.push_back (std::to_string (quoted.line) + ": \"" + quoted.text + "\"");
    return hits;
}

TEST (GuiParameterIdLiterals, ScannerFindsIdsOnlyInCodeLiterals)
{
    const std::set<std::string> forbidden { "mode", "peqOn_" };
    struct Case
    {
        const char* source;
        int expectedHits;
    };
    const Case cases[] = {
        { "read (tree, \"mode\");", 1 },
        { "read (tree, \"peqOn_\" + juce::String (n));", 1 },
        { "read (tree, \"modes\"); show (\"Mode\");", 0 },
        { "// read (tree, \"mode\");\n/* \"mode\" */ int x = 1'000;", 0 },
        { "auto q = '\"'; read (tree, \"mode\");", 1 },
        { "auto s = \"a \\\"mode\\\" b\"; auto r = R\"x(\"mode\")x\";", 0 },
        { "a ();\nb ();\nc (\"mode\");", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ ((int) idLiteralsIn (c.source, forbidden).size(), c.expectedHits) << c.source;

    const auto hits = idLiteralsIn ("a ();\nb ();\nc (\"mode\");", forbidden);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits.front(), "3: \"mode\"");
}

TEST (GuiParameterIdLiterals, EditorSourcesNameParametersThroughTheIdTable)
{
    const auto forbidden = forbiddenTexts();
    ASSERT_GT (forbidden.size(), 150u);
    ASSERT_EQ (forbidden.count ("peqGain_"), 1u);

    const juce::File guiFolder (juce::String (KD_TEST_SOURCE_DIR) + "/gui");
    const auto files = guiFolder.findChildFiles (juce::File::findFiles, true, "*.h;*.cpp");
    ASSERT_GT (files.size(), 50) << guiFolder.getFullPathName();

    juce::StringArray offenders;
    for (const auto& file : files)
        for (const auto& hit : idLiteralsIn (file.loadFileAsString().toStdString(), forbidden))
            offenders.add (file.getRelativePathFrom (guiFolder.getParentDirectory()) + ":" + hit);
    // A file's path is relative to source/, e.g. gui/editor/EditorTimer.cpp:12: "mode".
    EXPECT_TRUE (offenders.isEmpty()) << "use parameterIdTable (processor/ParameterIds.h) instead of:\n"
                                      << offenders.joinIntoString ("\n");
}
} // namespace
} // namespace guiparameteridliteralstest
