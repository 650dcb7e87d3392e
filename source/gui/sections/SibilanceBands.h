#pragma once

// Band measures on a magnitude spectrum of n bins (bin 0 is DC), used to
// score frames for sibilance. Negative magnitudes count as 0; every mean
// divides by the bin count (or 1 below two bins).
namespace sibilance
{
struct Spectrum
{
    const float* magnitudes = nullptr;
    int size = 0;

    // Mean of m^2 over bins a..b, with a limited to 1..n-1 and b to a..n-1.
    float bandMeanSquare (int a, int b) const;
    // Mean of m^2 over max(1, i - r)..min(i + r, n - 1).
    float localMeanSquare (int i, int r) const;
    // Mean of m^2 over the bins within outer of i but farther than inner.
    float ringMeanSquare (int i, int inner, int outer) const;
    // Geometric over arithmetic mean of m^2 + 1e-12 over bins a..b, 0..1.
    float spectralFlatness (int a, int b) const;
};

// The bin nearest a frequency, limited to 1..max(n - 1, 1); 1 without a bin width.
int binForFrequency (float hz, float binHz, int n);

// A blend of a and b on a logarithmic scale (each at least 1), t in 0..1.
float geometricBlend (float a, float b, float t);
} // namespace sibilance
