#include "gui/scope/ScopePanel.h"

#include "gui/foundation/ArtworkCache.h"
#include "gui/scope/ScopeImageTiles.h"
#include "gui/scope/ScopePictureBlend.h"

// The section pictures laid over the screen at their emphasis. Pictures
// that follow one another in the painting order are composited into one
// picture first (the over operator is associative, so the screen ends up
// the same), and the screen takes one blend per frame instead of one per
// layer. The layers' pictures change every few timer steps, the composite
// with them; it is blended together here, only over each picture's
// occupied tiles, with the renderer's own pixel arithmetic.

bool ScopePanel::QueuedPicture::operator== (const QueuedPicture& other) const noexcept
{
    return picture == other.picture && version == other.version && emphasis == other.emphasis;
}

void ScopePanel::queueDimmedPicture (const Picture& picture, float emphasis)
{
    if (! picture.content.isEmpty())
        queuedPictures.push_back ({ &picture, picture.version, emphasis });
}

// Lays the queued pictures over the screen: one alone as it is, several
// through a composite (while one is free for this paint).
void ScopePanel::flushDimmedPictures (juce::Graphics& g)
{
    if (queuedPictures.empty())
        return;
    if (queuedPictures.size() == 1 || compositesUsed >= dimmedComposites.size())
    {
        for (const auto& queued : queuedPictures)
            blendPictureOnScreen (g, queued.picture->image, queued.picture->content, queued.emphasis);
    }
    else
    {
        const auto index = compositesUsed++;
        refreshDimmedComposite (index);
        const auto& composite = dimmedComposites[index];
        blendPictureOnScreen (g, composite.image, composite.content, 1.0f);
    }
    queuedPictures.clear();
}

void ScopePanel::refreshDimmedComposite (size_t index)
{
    auto& composite = dimmedComposites[index];
    const auto s = imageScale;
    const auto samePlot = composite.image.isValid() && composite.plot == plotArea && composite.scale == s;
    if (samePlot && composite.pictures == queuedPictures)
        return;

    if (samePlot)
    {
        for (const auto& r : composite.content)
            scopetiles::clearArea (composite.image, r * s);
    }
    else
    {
        composite.image = devicescale::makeImage (juce::Image::ARGB, plotArea.getWidth(), plotArea.getHeight(), s, true);
    }
    composite.content.clear();
    {
        juce::Image::BitmapData dest (composite.image, juce::Image::BitmapData::readWrite);
        for (const auto& queued : queuedPictures)
        {
            const auto& picture = *queued.picture;
            const juce::Image::BitmapData src (picture.image, juce::Image::BitmapData::readOnly);
            scopeblend::blendOver (dest, src, picture.content, s, scopeblend::opacityLevel (queued.emphasis));
            composite.content.add (picture.content);
        }
    }
    composite.content.consolidate();
    composite.pictures = queuedPictures;
    composite.plot = plotArea;
    composite.scale = s;
}
