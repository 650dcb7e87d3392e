/*
 * Exercises the preset manager against a scratch config folder. It covers where presets live,
 * saving with and without overwrite, listing, loading, deleting, partial files, name sanitising
 * and refusal of unusable files. Each test builds its own fixture, whose member order switches the
 * config folder before the processor and its preset manager exist. The checks read the processor's
 * parameters, the live state tree, the manager's status text and its current preset name.
 */
#include "PresetTestHelpers.h"
#include "StateTestHelpers.h"

#include "state/PresetManager.h"
#include "state/StateKeys.h"

#include <gtest/gtest.h>

#include <optional>

namespace presetmanagertest
{
using namespace statetest;

namespace
{
struct PresetFixture
{
    // Declared first so it is constructed before the processor below, since the processor's preset
    // manager creates the preset folder.
    presettest::ScopedConfigHome configHome;
    KestrelDuneAudioProcessor processor;
    // Members initialise in declaration order, so this reference must stay below processor to bind
    // to a constructed object.
    PresetManager& presets = processor.getPresetManager();

    // Takes a plain value, converts it to normalised form and sets it the way a host change would.
    void set (const char* id, float plain)
    {
        auto* parameter = processor.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float plain (const char* id) { return processor.getParameters().getRawParameterValue (id)->load(); }
    juce::ValueTree liveTree() { return processor.getParameters().state; }
    // Builds the path without sanitising the name, so tests can create or check files whose names
    // the manager would have cleaned.
    juce::File file (const juce::String& name) { return configHome.presetFolder().getChildFile (name + ".xml"); }
};
} // namespace

TEST (PresetManager, presetFolderIsUnderTheApplicationDataFolderAndMadeAtConstruction)
{
    PresetFixture f;
    EXPECT_EQ (PresetManager::getPresetDirectory(), f.configHome.presetFolder());
    EXPECT_TRUE (f.configHome.presetFolder().isDirectory());
    // Sanitising trims the outer spaces and turns the colon into an underscore, which gives
    // My_Voice.xml.
    EXPECT_EQ (PresetManager::getPresetFile ("  My:Voice "), f.file ("My_Voice"));
    EXPECT_TRUE (PresetManager::getUserPresetNames().isEmpty());
}

TEST (PresetManager, saveOverwriteListLoadDeleteRoundTrip)
{
    PresetFixture f;
    juce::Random random (3);
    randomiseParameters (f.processor, random);
    const auto saved = parameterValues (f.processor);

    // Project-only data in the live tree never reaches a preset file.
    f.liveTree().setProperty (stateKeys::breathAnalysis, "payload", nullptr);
    f.liveTree().setProperty (stateKeys::abStateA, "slot", nullptr);
    f.liveTree().setProperty (stateKeys::abShowingA, false, nullptr);

    ASSERT_TRUE (f.presets.savePreset ("My Voice", false));
    EXPECT_EQ (f.presets.getStatusText(), "Preset saved");
    EXPECT_EQ (f.presets.getCurrentPresetName(), "My Voice");

    const auto text = f.file ("My Voice").loadFileAsString();
    // The saved file must begin with exactly this declaration line, ending in CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getStringAttribute (stateKeys::presetName), "My Voice");
    EXPECT_EQ (xml->getIntAttribute (stateKeys::stateFormatVersion), 4);
    EXPECT_EQ (xml->getStringAttribute (stateKeys::createdWithVersion), "0.9.0-beta.1");
    for (const auto* key : { stateKeys::breathAnalysis, stateKeys::abStateA, stateKeys::abShowingA })
        EXPECT_FALSE (xml->hasAttribute (key)) << key;

    // Without overwrite an existing preset stays as it was.
    f.set ("inputHpfHz", 150.0f);
    // A refused save must leave the file byte for byte as it was, even though inputHpfHz has
    // changed since.
    EXPECT_FALSE (f.presets.savePreset ("My Voice", false));
    EXPECT_EQ (f.presets.getStatusText(), "Preset already exists");
    EXPECT_EQ (f.file ("My Voice").loadFileAsString(), text);

    ASSERT_TRUE (f.presets.savePreset ("Other", false));
    // The same name succeeds when overwrite is set.
    ASSERT_TRUE (f.presets.savePreset ("Other", true));
    ASSERT_TRUE (f.presets.savePreset ("alpha", false));
    // Names come back without the .xml extension and in case-insensitive order. alpha sorts before
    // My Voice here, though a plain byte order would put lowercase after uppercase.
    EXPECT_EQ (PresetManager::getUserPresetNames(), juce::StringArray ({ "alpha", "My Voice", "Other" }));
    EXPECT_EQ (f.configHome.presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3); // no temporary files left

    // Loading brings the setting back exactly; the user's preferences stay.
    randomiseParameters (f.processor, random);
    f.liveTree().setProperty (stateKeys::tooltipsEnabled, true, nullptr);
    f.liveTree().setProperty (stateKeys::outputAutoTrim, 0.25, nullptr);
    ASSERT_TRUE (f.presets.loadPreset ("My Voice"));
    EXPECT_EQ (f.presets.getStatusText(), "Preset loaded");
    // The parameters return exactly to the saved values, while tooltipsEnabled and outputAutoTrim
    // keep the values set after saving.
    EXPECT_EQ (parameterValues (f.processor), saved);
    EXPECT_EQ (f.presets.getCurrentPresetName(), "My Voice");
    EXPECT_EQ (f.liveTree().getProperty (stateKeys::presetName).toString(), "My Voice");
    EXPECT_TRUE ((bool) f.liveTree().getProperty (stateKeys::tooltipsEnabled));
    EXPECT_EQ ((double) f.liveTree().getProperty (stateKeys::outputAutoTrim), 0.25);

    ASSERT_TRUE (f.presets.deletePreset ("My Voice"));
    EXPECT_FALSE (f.file ("My Voice").exists());
    // Deleting the current preset makes Init the current name.
    EXPECT_EQ (f.presets.getCurrentPresetName(), "Init");
    EXPECT_EQ (PresetManager::getUserPresetNames(), juce::StringArray ({ "alpha", "Other" }));
    EXPECT_FALSE (f.presets.deletePreset ("My Voice"));
    EXPECT_EQ (f.presets.getStatusText(), "Preset not found");
}

TEST (PresetManager, aPresetMissingParametersLeavesThemAtTheirCurrentValues)
{
    PresetFixture f;
    f.set ("inputHpfHz", 120.0f);
    f.set ("body", 0.3f);
    // Written by hand: it lists only inputHpfHz, so body has no entry.
    f.file ("partial").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                        "<Parameters stateFormatVersion=\"4\"><PARAM id=\"inputHpfHz\" value=\"90\"/></Parameters>\r\n");

    ASSERT_TRUE (f.presets.loadPreset ("partial"));
    // The tolerance allows for the round trip of 90 Hz through its normalised form.
    EXPECT_NEAR (f.plain ("inputHpfHz"), 90.0f, 1.0e-3f);
    EXPECT_NEAR (f.plain ("body"), 0.3f, 1.0e-6f);
}

TEST (PresetManager, aListedFileIsLoadedAndDeletedEvenWhenItsNameIsNotSanitised)
{
    PresetFixture f;
    f.set ("inputHpfHz", 95.0f);
    ASSERT_TRUE (f.presets.savePreset ("source", false));
    // Copied outside savePreset, so the file keeps a name that sanitising would change (a double
    // space and a trailing dot). Load and delete must accept the listed name as it is.
    ASSERT_TRUE (f.file ("source").copyFileTo (f.file ("two  spaces.")));
    f.set ("inputHpfHz", 40.0f);

    const auto names = PresetManager::getUserPresetNames();
    ASSERT_TRUE (names.contains ("two  spaces."));

    ASSERT_TRUE (f.presets.loadPreset ("two  spaces."));
    EXPECT_NEAR (f.plain ("inputHpfHz"), 95.0f, 1.0e-3f);
    EXPECT_EQ (f.presets.getCurrentPresetName(), "two  spaces.");

    ASSERT_TRUE (f.presets.deletePreset ("two  spaces."));
    EXPECT_FALSE (f.file ("two  spaces.").exists());
    EXPECT_EQ (f.presets.getCurrentPresetName(), "Init");
}

TEST (PresetManager, sanitisedNames)
{
    const struct
    {
        juce::String typed, clean;
    } cases[] {
        { "  My   Voice  ", "My Voice" },
        { "tab\there\r\nnext", "tab here next" },
        { "a/b", "" },
        { "a\\b", "" },
        { "What: now?", "What_ now_" },
        { "<\"*|>", "_____" },
        { juce::String ("bell") + juce::juce_wchar (7), "bell_" },
        { "..dots..", "dots" },
        { ". hidden", "hidden" },
        { "name . ", "name" },
        { "...", "" },
        { "   ", "" },
        { "", "" },
        { juce::String::repeatedString ("a", 70), juce::String::repeatedString ("a", 64) },
        { juce::String::repeatedString ("a", 63) + " b", juce::String::repeatedString ("a", 63) },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xd0\x93\xd0\xbe\xd0\xbb\xd0\xbe\xd1\x81 \xe5\xa3\xb0"),
          juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xd0\x93\xd0\xbe\xd0\xbb\xd0\xbe\xd1\x81 \xe5\xa3\xb0") },
    };

    // The cases show these rules. Runs of whitespace, including tabs and line breaks, become one
    // space. Other control characters, and colon, question mark, quote, angle brackets, star and
    // bar, become underscores. Any slash or backslash empties the whole name. Dots and spaces are
    // trimmed from both ends. Length is cut to 64: cutting 63 a's plus ' b' leaves a trailing
    // space, which is then trimmed, giving 63 a's. Non-ASCII text passes unchanged.
    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::sanitisePresetName (c.typed), c.clean) << c.typed;
}

TEST (PresetManager, unusableFilesAreRefusedWithNothingChanged)
{
    PresetFixture f;
    juce::Random random (5);
    randomiseParameters (f.processor, random);
    // A known name, so the checks can show that no failed load replaces it.
    f.presets.setCurrentPresetName ("Before");
    const auto before = parameterValues (f.processor);
    // A deep copy of the state tree, compared below with isEquivalentTo.
    const auto treeBefore = f.processor.getParameters().copyState();

    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // More than 4 MiB of spaces comes before a valid PARAM, so the file is well formed and is
    // refused only for its size; otherwise it would set inputHpfHz to 300.
    const auto oversized = declaration + "<Parameters>" + juce::String::repeatedString (" ", 4 * 1024 * 1024)
                         + "<PARAM id=\"inputHpfHz\" value=\"300\"/></Parameters>";

    const struct
    {
        const char* name;
        std::optional<juce::String> content; // none: no file at all
        juce::String status;
    } cases[] {
        { "empty", juce::String(), "Preset file is empty" },
        { "truncated", declaration + "<Parameters><PARAM id=\"inputHpfHz\" val", "Preset XML is malformed" },
        { "text", "just some words", "Preset XML is malformed" },
        { "foreign", declaration + "<OtherPlugin><PARAM id=\"inputHpfHz\" value=\"300\"/></OtherPlugin>",
          "Rejected state with an unexpected root element" },
        { "future", declaration + "<Parameters stateFormatVersion=\"9\"/>", "Rejected unsupported state format version 9" },
        { "nan", declaration + "<Parameters><PARAM id=\"inputHpfHz\" value=\"300\"/><PARAM id=\"body\" value=\"nan\"/></Parameters>",
          "Rejected state containing NaN or infinity" },
        { "oversized", oversized, "Preset file is too large" },
        { "missing", std::nullopt, "Preset not found" },
        { "a/b", std::nullopt, "Preset name is invalid" },
    };

    // The cases share one fixture and run in order, so each one also confirms that earlier
    // failures left nothing behind. The nan case holds a valid inputHpfHz of 300 before the bad
    // value, so unchanged parameters show that the whole file is refused rather than applied up to
    // the error.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.content)
        {
            // An empty content string still writes an empty file for the empty case. Cases without
            // content write nothing, including a/b, whose name is refused as invalid.
            ASSERT_TRUE (f.file (c.name).replaceWithText (*c.content));
        }

        EXPECT_FALSE (f.presets.loadPreset (c.name));
        EXPECT_EQ (f.presets.getStatusText(), c.status);
        EXPECT_EQ (parameterValues (f.processor), before);
        EXPECT_TRUE (f.liveTree().isEquivalentTo (treeBefore));
        EXPECT_EQ (f.presets.getCurrentPresetName(), "Before");
    }
}
} // namespace presetmanagertest
