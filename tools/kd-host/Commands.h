#pragma once

#include "HostOptions.h"

// Each command prints its figures as "name: value" lines on standard output,
// its errors on standard error, and returns the process exit code.
int runParamsCommand (const HostOptions& options);
int runRenderCommand (const HostOptions& options);
int runEditorCommand (const HostOptions& options);
int runLayoutsCommand (const HostOptions& options);
int runTextCommand (const HostOptions& options);
int runInfoCommand (const HostOptions& options);
int runStressCommand (const HostOptions& options);
int runPresetsCommand (const HostOptions& options);

// Writes "kd-host: message" to standard error and returns exit code 1.
int fail (const juce::String& message);
