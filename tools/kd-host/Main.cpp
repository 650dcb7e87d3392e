/*
 * Entry point of kd-host. It collects the arguments as UTF-8 strings, prints usage when there are
 * none or when help is asked for, parses the rest into HostOptions and checks that a bundle was
 * named. It then starts JUCE's GUI runtime and hands control to the command whose name matches.
 * The exit status is 0 for help, 2 for no arguments, a parse error, a missing bundle or an unknown
 * command, and otherwise whatever the command returns. fail gives the commands one way to print an
 * error and return 1.
 */
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Goes to standard output when help is asked for, and is appended to standard error after every
// usage error.
const char* usage =
    "usage: kd-host COMMAND BUNDLE [ARGS] [OPTIONS]\n"
    "  params BUNDLE [--json]                 list every parameter\n"
    "  render BUNDLE IN.wav OUT.wav           process a WAV file\n"
    "         --set takes a choice by index, a bool as 0 or 1, any other value as typed in\n"
    "         the host's field, in the parameter's units (-6 for dB, 60% for an amount)\n"
    "         [--block N] [--random-blocks] [--seed N] [--set ID=VALUE ...]\n"
    "         [--state FILE] [--save-state FILE] [--offline] [--compensate]\n"
    "         [--at SECONDS:ID=VALUE ...] [--realtime] [--preset NAME] [--bpm BPM]\n"
    "         --bpm sets the tempo the transport reports (default 120)\n"
    "         --preset applies a factory preset (any case) after --state, before --set\n"
    "  editor BUNDLE [--seconds N] [--scale S] [--cycles C] [--click X,Y]\n"
    "         [--state FILE] [--preset NAME] [--set ID=VALUE ...] [--save-state FILE]\n"
    "                                         open the editor while audio runs, at content scale S;\n"
    "                                         C times in a row, N seconds each; --click clicks the\n"
    "                                         editor at X,Y (editor pixels) once it has settled;\n"
    "                                         --state, --preset and --set as for render, applied\n"
    "                                         before the editor opens; --save-state writes the\n"
    "                                         state once the editor has closed\n"
    "  layouts BUNDLE                         which bus layouts the plug-in takes\n"
    "  text BUNDLE --id ID (--value NORMALISED | --text T)\n"
    "                                         value text of a plain value, or the value of a text\n"
    "  info BUNDLE [--rate R] [--block N] [--set ID=VALUE ...]\n"
    "                                         latency and tail after prepare\n"
    "  presets BUNDLE                         list the factory presets, one a line\n"
    "  stress BUNDLE [--quick] [--seed N]     host-conformance stress: rates, blocks, automation, state\n";
} // namespace

// The commands call this for errors that come after parsing; returning 1 keeps those apart from
// the usage errors that main reports with 2.
int fail (const juce::String& message)
{
    std::cerr << "kd-host: " << message << std::endl;
    return 1;
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        // No arguments at all counts as a usage error with status 2, while an explicit --help or
        // -h succeeds with 0.
        return args.isEmpty() ? 2 : 0;
    }

    HostOptions options;
    juce::String error;
    if (! HostOptions::parse (args, options, error))
    {
        std::cerr << "kd-host: " << error << "\n" << usage;
        return 2;
    }

    if (options.bundle.isEmpty())
    {
        std::cerr << "kd-host: no bundle given\n" << usage;
        return 2;
    }

    // The initialiser is created only after parsing succeeds and lives until main returns, so the
    // message manager exists for the whole command, which render's --realtime dispatch loop relies
    // on.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (options.command == "params")  return runParamsCommand (options);
    if (options.command == "render")  return runRenderCommand (options);
    if (options.command == "editor")  return runEditorCommand (options);
    if (options.command == "layouts") return runLayoutsCommand (options);
    if (options.command == "text")    return runTextCommand (options);
    if (options.command == "info")    return runInfoCommand (options);
    if (options.command == "stress")  return runStressCommand (options);
    if (options.command == "presets") return runPresetsCommand (options);

    std::cerr << "kd-host: unknown command " << options.command << "\n" << usage;
    return 2;
}
