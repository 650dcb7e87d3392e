#include "state/PresetManager.h"

#include "platform/Platform.h"
#include "state/FactoryPresets.h"
#include "state/LiveStateReplacement.h"
#include "state/RootPreferences.h"
#include "state/StateKeys.h"
#include "state/StateValidator.h"

namespace
{
bool isReservedCharacter (juce::juce_wchar c)
{
    return c < 0x20 || juce::String ("\\/:*?\"<>|").containsChar (c);
}

juce::String dropTrailingDotsAndSpaces (juce::String text)
{
    while (text.isNotEmpty() && (text.getLastCharacter() == '.' || text.getLastCharacter() == ' '))
        text = text.dropLastCharacters (1);
    return text;
}

juce::Array<juce::File> findPresetFiles()
{
    const auto folder = PresetManager::getPresetDirectory();
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    return folder.findChildFiles (juce::File::findFiles, false, "*.xml");
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterStateToUse)
    : parameterState (parameterStateToUse),
      defaultState (parameterStateToUse.copyState())
{
    buildFactoryPresets();

    // Saving creates the folder again if it has gone; the outcome here does not matter.
    if (const auto folder = getPresetDirectory(); folder != juce::File())
        folder.createDirectory();
}

void PresetManager::buildFactoryPresets()
{
    factoryPresets.push_back ({ "Init", [] (juce::AudioProcessorValueTreeState&) {} });
    factoryPresets.push_back ({ "Clean Voice", applyCleanVoicePreset });
    factoryPresets.push_back ({ "Warm Broadcast", applyWarmBroadcastPreset });
    factoryPresets.push_back ({ "Natural Singer", applyNaturalSingerPreset });
    factoryPresets.push_back ({ "Vocal Suite", applyVocalSuitePreset });
    factoryPresets.push_back ({ "Broadcast Voiceover", applyBroadcastVoiceoverPreset });
    factoryPresets.push_back ({ "Modern Lead Vocal", applyModernLeadVocalPreset });
    factoryPresets.push_back ({ "Pop Hard Tune", applyPopHardTunePreset });
    factoryPresets.push_back ({ "Intimate Podcast", applyIntimatePodcastPreset });
}

bool PresetManager::fail (const juce::String& message)
{
    statusText = message;
    return false;
}

juce::File PresetManager::getPresetDirectory()
{
    const auto applicationData = platform::getApplicationDataFolder();
    if (applicationData == juce::File())
        return {};
    return applicationData.getChildFile ("KestrelDune").getChildFile ("Presets");
}

juce::String PresetManager::sanitisePresetName (const juce::String& name)
{
    auto text = name.trim();
    if (text.isEmpty() || text.containsChar ('\\') || text.containsChar ('/'))
        return {};

    // Runs of white space become one space.
    auto tokens = juce::StringArray::fromTokens (text, " \t\r\n", {});
    tokens.removeEmptyStrings();
    text = tokens.joinIntoString (" ");

    juce::String replaced;
    for (auto c : text)
        replaced << (isReservedCharacter (c) ? juce::juce_wchar ('_') : c);

    // Windows drops trailing dots and spaces from file names, and a leading
    // dot hides a file.
    text = dropTrailingDotsAndSpaces (replaced);
    while (text.startsWithChar ('.'))
        text = text.substring (1);
    text = text.trim();

    if (text.length() > maxNameCharacters)
        text = text.substring (0, maxNameCharacters).trim();
    return text;
}

juce::File PresetManager::getPresetFile (const juce::String& name)
{
    const auto clean = sanitisePresetName (name);
    const auto folder = getPresetDirectory();
    if (clean.isEmpty() || folder == juce::File())
        return {};
    return folder.getChildFile (clean + ".xml");
}

juce::StringArray PresetManager::getUserPresetNames()
{
    juce::StringArray names;
    for (const auto& file : findPresetFiles())
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::File PresetManager::findListedPresetFile (const juce::String& name)
{
    for (const auto& file : findPresetFiles())
        if (file.getFileNameWithoutExtension() == name)
            return file;
    return {};
}

// A name from the list stands for its own file, even one whose name is not in
// sanitised form (put there by hand); any other name is sanitised first.
juce::File PresetManager::findPresetFile (const juce::String& name)
{
    const auto listed = findListedPresetFile (name);
    return listed != juce::File() ? listed : getPresetFile (name);
}

bool PresetManager::savePreset (const juce::String& name, bool allowOverwrite)
{
    const auto clean = sanitisePresetName (name);
    if (clean.isEmpty())
        return fail ("Preset name is invalid");

    const auto file = getPresetFile (clean);
    if (file == juce::File())
        return fail ("No folder for presets");
    if (file.isDirectory())
        return fail ("Could not write preset file");
    if (file.existsAsFile() && ! allowOverwrite)
        return fail ("Preset already exists");

    auto copy = parameterState.copyState();
    copy.setProperty (stateKeys::presetName, clean, nullptr);
    copy.setProperty (stateKeys::stateFormatVersion, stateKeys::currentFormatVersion, nullptr);
    copy.setProperty (stateKeys::stateVersion, stateKeys::currentFormatVersion, nullptr);
    copy.setProperty (stateKeys::createdWithVersion, stateKeys::createdWithVersionText, nullptr);
    copy.setProperty (stateKeys::createdWithBuild, stateKeys::createdWithBuildText, nullptr);
    copy.setProperty (stateKeys::edition, stateKeys::editionText, nullptr);

    // Analysis results and A/B slots belong to the project, not to a preset.
    for (const auto* key : { stateKeys::breathAnalysis, stateKeys::roomAnalysis, stateKeys::noiseAnalysis,
                             stateKeys::abStateA, stateKeys::abStateB, stateKeys::abShowingA })
        copy.removeProperty (key, nullptr);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return fail ("Could not write preset file");

    file.getParentDirectory().createDirectory();

    // The new text goes into a temporary file beside the preset and replaces
    // it only once complete; the temporary file is removed in every case.
    juce::TemporaryFile temporary (file);
    if (! xml->writeTo (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
        return fail ("Could not write preset file");

    currentPresetName = clean;
    statusText = "Preset saved";
    return true;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    const auto file = findPresetFile (name);
    if (file == juce::File())
        return fail ("Preset name is invalid");
    if (! file.existsAsFile())
        return fail ("Preset not found");

    const auto size = file.getSize();
    if (size <= 0)
        return fail ("Preset file is empty");
    if (size > maxPresetFileBytes)
        return fail ("Preset file is too large");

    // Read no more than the limit allows, in case the file grew meanwhile.
    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return fail ("Could not read preset file");
        in.readIntoMemoryBlock (data, (juce::pointer_sized_int) (maxPresetFileBytes + 1));
    }
    if (data.getSize() == 0)
        return fail ("Preset file is empty");
    if ((juce::int64) data.getSize() > maxPresetFileBytes)
        return fail ("Preset file is too large");

    const auto tree = stateTreeFromXmlText (static_cast<const char*> (data.getData()), data.getSize());
    if (! tree.isValid())
        return fail ("Preset XML is malformed");

    // Starts from the current values, so parameters the file does not name
    // keep them; values are clamped into their ranges.
    const auto result = validateStateTree (tree, parameterState);
    if (! result.ok)
        return fail (result.message);

    // A preset brings a setting only: the project's analyses and slots stay
    // out of the live tree, and the user's preferences and the gain bypass
    // (which loading never applies) stay as they are.
    auto incoming = result.tree;
    for (const auto* key : { stateKeys::breathAnalysis, stateKeys::roomAnalysis, stateKeys::noiseAnalysis,
                             stateKeys::abStateA, stateKeys::abStateB, stateKeys::abShowingA })
        incoming.removeProperty (key, nullptr);
    rootPreferences::keepAll (parameterState.state, incoming);
    rootPreferences::keep (parameterState.state, incoming, { stateKeys::gainBypass });

    replaceLiveState (parameterState, incoming);

    currentPresetName = file.getFileNameWithoutExtension();
    statusText = "Preset loaded";
    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = findPresetFile (name);
    if (file == juce::File())
        return fail ("Preset name is invalid");
    if (! file.existsAsFile())
        return fail ("Preset not found");
    if (! file.deleteFile())
        return fail ("Could not delete preset");

    const auto deletedName = file.getFileNameWithoutExtension();
    if (currentPresetName == deletedName || currentPresetName == name)
        currentPresetName = "Init";

    statusText = "Preset deleted";
    return true;
}

void PresetManager::applyFactoryPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return;

    // Every parameter back to its default first; the user's preferences stay.
    auto incoming = defaultState.createCopy();
    rootPreferences::keepAll (parameterState.state, incoming);
    replaceLiveState (parameterState, incoming);

    const auto& preset = factoryPresets[(size_t) index];
    preset.apply (parameterState);
    currentPresetName = preset.name;
}
