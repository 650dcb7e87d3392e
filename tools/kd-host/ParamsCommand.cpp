/*
 * Two commands that load the bundle at 48 kHz with 512-sample blocks and query its parameters
 * through the hosting layer. runParamsCommand walks the parameters in index order and prints
 * either a tab-separated table with a header row or one JSON object. Each numeric VST3 ID is
 * paired with the string ID recovered from the plug-in's saved state. runTextCommand finds one
 * parameter by string or numeric ID and converts between a normalised value and its display text,
 * in the direction the options ask for.
 */
#include "Commands.h"
#include "PluginLoader.h"

#include <iostream>

namespace
{
// A tab or newline inside a name, label or value text would shift the table's columns or split a
// row, so each one becomes a space.
juce::String tsvEscape (juce::String s) { return s.replace ("\t", " ").replace ("\n", " "); }
} // namespace

int runParamsCommand (const HostOptions& options)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.load (options.bundle, 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);

    const auto& params = instance->getParameters();
    const bool json = options.hasFlag ("json");

    juce::Array<juce::var> list;
    const auto stringIds = stringIdsByVst3Id (*instance);

    if (! json)
        std::cout << "index\tid\tvst3_id\tname\tlabel\tdefault_text\tdefault\tsteps\tautomatable\tmeta\n";

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        // A parameter that is not a hosted parameter has no VST3 ID, so its index stands in as
        // both IDs.
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
        const auto vst3Id = hosted != nullptr ? hosted->getParameterID() : juce::String (i);
        // The ID that --set takes: the string ID, or the numeric one where the
        // state names none (--set takes that too).
        const auto found = stringIds.find (vst3Id);
        // When the state names no string ID for this parameter, the numeric ID is printed in the
        // id column.
        const auto id = found != stringIds.end() ? found->second : vst3Id;
        const auto defaultValue = p->getDefaultValue();
        // The default text is asked for with room for up to 1024 characters, so long values come
        // back whole.
        const auto defaultText = p->getText (defaultValue, 1024);

        if (json)
        {
            // Each object is handed to a var, which holds it by reference count, so it needs no
            // explicit delete.
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("index", i);
            entry->setProperty ("id", id);
            entry->setProperty ("vst3Id", vst3Id);
            entry->setProperty ("name", p->getName (1024));
            entry->setProperty ("label", p->getLabel());
            entry->setProperty ("defaultText", defaultText);
            entry->setProperty ("default", defaultValue);
            entry->setProperty ("steps", p->getNumSteps());
            entry->setProperty ("discrete", p->isDiscrete());
            entry->setProperty ("automatable", p->isAutomatable());
            entry->setProperty ("meta", p->isMetaParameter());
            list.add (juce::var (entry));
        }
        else
        {
            std::cout << i << '\t' << id << '\t' << vst3Id << '\t' << tsvEscape (p->getName (1024)) << '\t' << tsvEscape (p->getLabel()) << '\t'
                      << tsvEscape (defaultText) << '\t' << defaultValue << '\t' << p->getNumSteps() << '\t'
                      << (p->isAutomatable() ? 1 : 0) << '\t' << (p->isMetaParameter() ? 1 : 0) << '\n';
        }
    }

    if (json)
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("name", instance->getName());
        root->setProperty ("count", params.size());
        root->setProperty ("parameters", list);
        // The whole list is printed as a single JSON document with the plug-in name and the
        // parameter count next to it.
        std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    }

    return 0;
}

int runTextCommand (const HostOptions& options)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.load (options.bundle, 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);

    const auto id = options.getValue ("id");
    auto* parameter = findParameter (*instance, id);
    if (parameter == nullptr)
        return fail ("unknown parameter " + id);

    // Both directions go through the plug-in's edit controller and use
    // normalised values, which is all the VST3 layer carries.
    if (options.values.containsKey ("value"))
    {
        const auto normalised = (float) options.getDouble ("value", 0.0);
        std::cout << "text: " << parameter->getText (normalised, 1024) << std::endl;
        return 0;
    }

    if (options.values.containsKey ("text"))
    {
        // Seven decimals keep closely spaced normalised values apart in the output.
        std::cout << "normalised: " << juce::String (parameter->getValueForText (options.getValue ("text")), 7) << std::endl;
        return 0;
    }

    return fail ("text needs --value or --text");
}
