/*
 * Splits a command line into a command, a bundle and further positional words, plus named options.
 * --set and --at are collected in order, names listed as taking a value consume the next argument,
 * and flag names are recorded. Anything else that starts with two dashes is refused. The getters
 * read the collected values and fall back only when an option is absent.
 */
#include "HostOptions.h"

namespace
{
// Options that are followed by a value.
const juce::StringArray valueOptions { "block", "state", "save-state", "seconds", "scale", "seed", "rate", "id", "value", "text", "channels", "in-channels", "out-channels", "preset", "bpm", "cycles", "click" };
const juce::StringArray flagOptions { "json", "random-blocks", "offline", "compensate", "realtime", "quick" };
} // namespace

juce::String HostOptions::getValue (const juce::String& name, const juce::String& fallback) const
{
    return values.containsKey (name) ? values[name] : fallback;
}

int HostOptions::getInt (const juce::String& name, int fallback) const
{
    // A value that is present but not numeric parses as 0, not as the fallback.
    return values.containsKey (name) ? values[name].getIntValue() : fallback;
}

double HostOptions::getDouble (const juce::String& name, double fallback) const
{
    return values.containsKey (name) ? values[name].getDoubleValue() : fallback;
}

bool HostOptions::parse (const juce::StringArray& args, HostOptions& result, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg.startsWith ("--"))
        {
            const auto name = arg.substring (2);

            if (name == "set")
            {
                if (i + 1 >= args.size() || ! args[i + 1].contains ("="))
                {
                    error = "--set needs ID=VALUE";
                    return false;
                }
                result.sets.add (args[++i]);
            }
            else if (name == "at")
            {
                // Checks only that ':' and '=' both appear somewhere in the next argument.
                if (i + 1 >= args.size() || ! args[i + 1].contains (":") || ! args[i + 1].contains ("="))
                {
                    error = "--at needs SECONDS:ID=VALUE";
                    return false;
                }
                result.timedSets.add (args[++i]);
            }
            else if (valueOptions.contains (name))
            {
                if (i + 1 >= args.size())
                {
                    error = "--" + name + " needs a value";
                    return false;
                }
                // The next argument is taken as the value even if it starts with dashes, and a
                // repeated option keeps its last value.
                result.values.set (name, args[++i]);
            }
            else if (flagOptions.contains (name))
            {
                result.flags.add (name);
            }
            else
            {
                error = "unknown option " + arg;
                return false;
            }
        }
        else if (result.command.isEmpty())
        {
            // Bare words fill command, then bundle, then positional: "render kd.vst3 --json
            // out.wav" gives command render, bundle kd.vst3 and positional [out.wav].
            result.command = arg;
        }
        else if (result.bundle.isEmpty())
        {
            result.bundle = arg;
        }
        else
        {
            result.positional.add (arg);
        }
    }

    if (result.command.isEmpty())
    {
        error = "no command given";
        return false;
    }

    return true;
}
