/*
 * Draws the meter column as an empty titled card; the sources from setSources are held but not
 * drawn.
 */
#include "gui/editor/placeholders/PlaceholderMeterStrip.h"

#include "gui/editor/placeholders/PlaceholderPainting.h"

namespace placeholder
{
void MeterStrip::paint (juce::Graphics& g)
{
    paintPanel (g, getLocalBounds(), "METERS");
}
} // namespace placeholder
