#pragma once

struct BreathAnalyzer;

// With the analysis log switched on (never in demo mode), writes the breath map
// of the last run as "kestreldune_breathmap.txt" on the Desktop: the levels of
// the run, the capture's chunks and one line per region with its weight at its
// middle. The file is replaced whole through a temporary file, CR LF line ends.
// A file that cannot be written is skipped.
void dumpBreathMap (const BreathAnalyzer& analyzer);
