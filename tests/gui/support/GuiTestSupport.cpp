/*
 * Provides the helpers the GUI tests share: setting parameters as a host would, running the JUCE
 * message loop until posted work or a condition is done, building mouse events and clicks,
 * painting components into images, and measuring or comparing pixel regions of those images. The
 * pixel helpers all judge closeness with colourDistance, the largest per-channel difference, so
 * measureRegion, compareRegion, fractionNear and fractionAway agree on what "close" means.
 * pumpMessages waits through pumpUntil, and both drive the message manager's dispatch loop.
 * ScopedEnvironmentVariable records the old value when it is built and puts it back when it is
 * destroyed.
 */
#include "gui/support/GuiTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace guitest
{
void GuiFixture::setParameter (const juce::String& id, float plain)
{
    auto* parameter = parameters().getParameter (id);
    jassert (parameter != nullptr);
    // plain is in the parameter's own units. convertTo0to1 maps it to the normalised 0..1 range
    // that setValueNotifyingHost takes, so listeners and attachments see the same change a host
    // write would make.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void pumpMessages (int milliseconds)
{
    // The loop runs for the time asked and, however busy the machine, until
    // everything posted before this call has been delivered: a marker posted
    // now arrives after them (the queue is first in, first out).
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    // The flag is shared, so it stays alive if the 60 s wait below gives up and the marker is
    // delivered after this function has returned.
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });

    // The fixed run comes first, so timers and repaints get at least the time asked for. The wait
    // afterwards only matters on a machine too slow to reach the marker within that time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    // The wait has a 60 s ceiling rather than the 30 s default; once it passes, the function
    // returns without the marker having arrived.
    pumpUntil ([&delivered] { return delivered->load(); }, 60000);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    // The condition is checked before each slice, so a condition that is already true returns at
    // once without running the loop. waited adds 5 per slice rather than reading a clock, so the
    // limit is a count of slices: 30000 allows 6000 slices.
    for (int waited = 0; ! condition(); waited += 5)
    {
        // A timeout of zero or below returns false at the first failed check, without running the
        // loop at all.
        if (waited >= timeoutMs)
            return false;
        messageManager->runDispatchLoopUntil (5);
    }
    return true;
}

// Members are initialised in declaration order, nowMs before source, so the lambda never reads an
// unset time.
ManualClock::ManualClock (double startMs)
    : nowMs (startMs), source ([this] { return nowMs; })
{
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys modifiers, int clicks, bool dragged)
{
    // The event time and the mouse-down time are the same instant, and the mouse-down position
    // equals position. A handler that measures drag distance or hold time therefore sees zero for
    // both.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             clicks, dragged);
}

void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // The down event carries the left-button flag and the up event only the caller's modifiers.
    // The handlers are called directly, so no desktop hit-testing is involved and the component
    // need not be on screen.
    const auto down = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (mouseEventAt (component, position, down));
    component.mouseUp (mouseEventAt (component, position, modifiers));
}

juce::Image snapshot (juce::Component& component, float scale)
{
    // The true argument clears the image first, so transparent areas stay transparent. At scale 2
    // the image is twice the component's size, so region coordinates used with it must be scaled
    // to match.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (KD_TEST_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file instead of truncating it. Deleting the file
    // first keeps a rerun from leaving stale bytes after the new PNG.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // If the stream fails to open, nothing is written but the path is still returned, so the
    // result alone does not show whether saving worked.
    if (stream.openedOk())
        png.writeImageToStream (image, stream);
    return file;
}

RegionStats measureRegion (const juce::Image& image, juce::Rectangle<int> region)
{
    RegionStats stats;
    // Parts of the region outside the image are dropped. A region wholly outside gives zero pixels
    // and leaves mean, darkest and lightest at their default colours.
    const auto area = region.getIntersection (image.getBounds());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum[4] {};
    // Perceived brightness lies in 0..1, so the start values 2 and -1 make the first pixel set
    // both darkest and lightest. The comparisons are strict, so on a tie the first pixel in row
    // order is kept.
    float lowest = 2.0f, highest = -1.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            sum[0] += c.getAlpha(), sum[1] += c.getRed(), sum[2] += c.getGreen(), sum[3] += c.getBlue();
            const auto b = c.getPerceivedBrightness();
            if (b < lowest) lowest = b, stats.darkest = c;
            if (b > highest) highest = b, stats.lightest = c;
            ++stats.pixels;
        }
    }

    if (stats.pixels > 0)
    {
        // Each channel's mean is rounded to the nearest byte: three pixels with red 10, 11 and 11
        // average 10.67, giving 11.
        auto channel = [&] (int i) { return (juce::uint8) juce::roundToInt (sum[i] / stats.pixels); };
        // juce::Colour takes red, green, blue, alpha in that order, which is why alpha, summed
        // first, is passed last.
        stats.mean = juce::Colour (channel (1), channel (2), channel (3), channel (0));
    }
    return stats;
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    // The result is the largest of the four channel differences, not their sum: colours 3 apart in
    // red and 5 apart in alpha are 5 apart. Alpha counts like any other channel, so a transparent
    // pixel and an opaque pixel of the same hue are far apart.
    return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

ImageDifference compareRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    ImageDifference difference;
    // Unlike measureRegion, this region is not clipped to either image, so it must lie inside
    // both.
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto d = colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            difference.largest = std::max (difference.largest, d);
            // pixels counts any difference at all, even 1 in a single channel, while largest
            // records how big the worst difference is.
            difference.pixels += d > 0 ? 1 : 0;
        }
    return difference;
}

namespace
{
double fractionWhere (const juce::Image& image, juce::Rectangle<int> region, std::function<bool (juce::Colour)> test)
{
    // The region is clipped as in measureRegion. An empty overlap returns 0 rather than dividing
    // by zero.
    const auto area = region.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (data.getPixelColour (x, y)) ? 1 : 0;

    // The share is taken over pixels actually inside the image: a 10 by 10 region half off the
    // image divides by 50, not 100.
    return (double) count / (double) (area.getWidth() * area.getHeight());
}
} // namespace

double fractionNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance)
{
    // The tolerance is inclusive: at tolerance 0, only exact matches in all four channels count.
    return fractionWhere (image, region, [&] (juce::Colour c) { return colourDistance (c, colour) <= tolerance; });
}

double fractionAway (const juce::Image& image, juce::Rectangle<int> region, juce::Colour background, int tolerance)
{
    // The test is strictly greater, so fractionNear and fractionAway with the same colour and
    // tolerance add up to 1 over a non-empty area.
    return fractionWhere (image, region, [&] (juce::Colour c) { return colourDistance (c, background) > tolerance; });
}

juce::Colour over (juce::Colour top, juce::Colour background)
{
    // A one-pixel image is painted through Graphics, so the result carries the renderer's own
    // blending and rounding rather than a formula worked out here.
    juce::Image pixel (juce::Image::ARGB, 1, 1, false);
    juce::Graphics g (pixel);
    // The background is forced opaque first, so the result is opaque whatever alpha the caller's
    // background had.
    g.fillAll (background.withAlpha (1.0f));
    g.fillAll (top);
    return pixel.getPixelAt (0, 0);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value)
    : name (variableName)
{
    // The text getenv points to is copied into a String at once, before the setenv or unsetenv
    // below can change it.
    if (const char* old = std::getenv (variableName))
        previous = juce::String::fromUTF8 (old);

    if (value.has_value())
        ::setenv (variableName, value->toRawUTF8(), 1);
    else
        ::unsetenv (variableName);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // A variable that did not exist before is removed, not left set to an empty string, so the
    // environment returns to how it was before construction.
    if (previous.has_value())
        ::setenv (name.toRawUTF8(), previous->toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}
} // namespace guitest
