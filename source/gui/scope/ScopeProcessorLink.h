#pragma once

class KestrelDuneAudioProcessor;
class ScopePanel;

// How the editor ties the scope panel to the processor.

// Hands the panel the processor's input, output and Mic Pre sample FIFOs and
// its current sample rate (done once, when the editor builds the panel).
void connectScopeToProcessor (ScopePanel& panel, KestrelDuneAudioProcessor& processor);

// Done on every editor tick: the processor's current sample rate (it may
// change after the editor opened), the rate of the chain that feeds the Mic
// Pre FIFOs (twice the base rate while POST runs at 2X), and a LIVE/POST
// change of the transform size.
void syncScopeWithProcessor (ScopePanel& panel, KestrelDuneAudioProcessor& processor);
