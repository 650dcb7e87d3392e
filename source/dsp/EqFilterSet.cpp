#include "dsp/EqFilterSet.h"

void EqFilterSet::prepare (int numChannels, const EqBandCoefficients::Array& coefficients)
{
    filters.clear();
    filters.resize ((size_t) juce::jmax (0, numChannels));

    // The first assignment sizes each coefficient store for a biquad; the
    // reset then sizes the filter state for second order.
    setCoefficients (coefficients);
    reset();
}

void EqFilterSet::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
}

void EqFilterSet::setCoefficients (const EqBandCoefficients::Array& coefficients) noexcept
{
    for (auto& filter : filters)
        *filter.coefficients = coefficients;
}

void EqFilterSet::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto channels = juce::jmin (buffer.getNumChannels(), (int) filters.size());

    if (numSamples <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* channelData[] = { buffer.getWritePointer (ch) };
        juce::dsp::AudioBlock<float> block (channelData, 1, (size_t) numSamples);
        filters[(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void EqFilterSet::snapToZero() noexcept
{
    for (auto& filter : filters)
        filter.snapToZero();
}
