#pragma once

#include <vector>

// The semitone offsets of scale clamp (index, 0, 10) in the order of the
// "tuningScale" choices: Major, Minor, Harm Minor, Mel Minor, Dorian, Phrygian,
// Lydian, Mixolydian, Maj Penta, Min Penta, Chromatic. Built once on the first
// call from any thread; later calls only index it.
const std::vector<int>& getScaleTable (int index);
