/*
 * Turns a bundle path into a live plug-in instance and maps between the plug-in's string parameter
 * IDs and the numeric IDs the VST3 layer exposes. load resolves the path against the working
 * directory, scans it with the VST3 format and instantiates the first description it finds.
 * vst3IdForParameterId reproduces the hashed numeric ID. findParameter matches hosted parameters
 * against that ID, and stringIdsByVst3Id uses it to key the string IDs read from the plug-in's own
 * saved state.
 */
#include "PluginLoader.h"

PluginLoader::PluginLoader() = default;

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (const juce::String& bundlePath,
                                                               double sampleRate,
                                                               int blockSize,
                                                               juce::String& error)
{
    // getChildFile keeps an absolute path as it is and joins a relative one to the working
    // directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath));

    if (! bundle.exists())
    {
        error = "bundle not found: " + bundle.getFullPathName();
        return nullptr;
    }

    auto pluginFile = bundle;
   #if JUCE_WINDOWS
    // JUCE's Windows VST3 host takes the module file inside a bundle folder.
    if (bundle.isDirectory())
        pluginFile = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
   #endif

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, pluginFile.getFullPathName());

    if (types.isEmpty())
    {
        error = "not a loadable VST3 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    // Only the first description is instantiated, even when the scan finds several plug-ins in the
    // bundle.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);

    if (instance == nullptr)
    {
        error = "could not create the plug-in: " + message;
        return nullptr;
    }

    return instance;
}

juce::String vst3IdForParameterId (const juce::String& id)
{
    // Matches JUCE's VST3 wrapper: the string ID's hash limited to 31 bits.
    const auto hash = (juce::uint32) id.hashCode() & 0x7fffffffu;
    // The decimal text is compared against what the hosted parameter reports as its ID. For
    // example, a hashCode of -5 is 0xFFFFFFFB as unsigned, masks to 0x7FFFFFFB and prints as
    // 2147483643.
    return juce::String (hash);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto wanted = vst3IdForParameterId (id);

    // Each parameter is tested against both the hash and the raw text, so a caller may pass either
    // a string ID or a decimal numeric ID. The first parameter that matches either way is
    // returned.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted || hosted->getParameterID() == id)
                return parameter;

    return nullptr;
}

namespace
{
// The component's own state inside the hosting layer's saved state: a
// "VST3PluginState" element whose "IComponent" child holds it in base64.
std::unique_ptr<juce::XmlElement> componentStateTree (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    // The hosting layer's state is JUCE binary-wrapped XML. Any step that cannot be read yields an
    // empty pointer, which callers treat as having no tree.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText().trim()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}
} // namespace

std::map<juce::String, juce::String> stringIdsByVst3Id (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, juce::String> ids;

    // Each child that has a non-empty id attribute adds one entry, and the others are skipped.
    // When two IDs hash alike, the later child's ID is kept.
    if (const auto tree = componentStateTree (instance))
        for (const auto* child : tree->getChildIterator())
            if (const auto id = child->getStringAttribute ("id"); id.isNotEmpty())
                ids[vst3IdForParameterId (id)] = id;

    return ids;
}
