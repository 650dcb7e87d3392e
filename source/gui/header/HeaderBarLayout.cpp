/*
 * Lays out the header bar on every resize, reading its tuning values from environment variables
 * each time. resized derives a work rectangle from the edge and padding settings. It places the
 * pocket on the right first, gives the brand block everything left of it, then places the gear and
 * FX buttons right of the pocket. layoutBrand needs symbolImage to be ready and fixes the title
 * and tagline sizes by measuring text. layoutInvalid flags any area that came out with a negative
 * size.
 */
#include "gui/foundation/EnvironmentSettings.h"
#include "gui/header/BrandAssets.h"
#include "gui/header/HeaderBar.h"
#include "gui/scope/ScopeText.h"

#include <cmath>

namespace
{
struct PocketSettings
{
    int rockerH, rowGap, gapToScreen, screenH, padOuter, bezelPad, screwSafe, inset, width, widthMin, widthMax, yOffset;

    // Non-positive rocker, gap and screen values fall back to defaults, with floors of 28 for the
    // rocker height and 38 for the screen height. Pads, screw margin and inset are clamped to
    // fixed ranges.
    static PocketSettings read()
    {
        PocketSettings s {};
        const auto rocker = envInt ("KD_POCKET_ROCKER_H", 0);
        s.rockerH = juce::jmax (28, rocker < 1 ? 30 : rocker);
        const auto gap = envInt ("KD_POCKET_ROW_GAP", 0);
        s.rowGap = gap < 1 ? 8 : gap;
        const auto toScreen = envInt ("KD_POCKET_GAP_TO_SCREEN", 0);
        s.gapToScreen = toScreen < 1 ? 8 : toScreen;
        const auto screen = envInt ("KD_POCKET_SCREEN_H", 0);
        s.screenH = juce::jmax (38, screen < 1 ? 44 : screen);
        s.padOuter = juce::jlimit (6, 12, envInt ("KD_POCKET_PAD_OUTER", 8));
        s.bezelPad = juce::jlimit (6, 12, envInt ("KD_POCKET_BEZEL_PAD", 8));
        s.screwSafe = juce::jlimit (12, 16, envInt ("KD_POCKET_SCREW_SAFE", 14));
        s.inset = juce::jlimit (8, 12, envInt ("KD_POCKET_INSET", 10));
        s.widthMin = envInt ("KD_POCKET_W_MIN", 220);
        s.widthMax = envInt ("KD_POCKET_W_MAX", 260);
        s.width = s.limitWidth (envInt ("KD_POCKET_W", 240));
        s.yOffset = envInt ("KD_POCKET_Y_OFFSET", 0);
        return s;
    }

    int limitWidth (int w) const { return w < widthMin ? widthMin : juce::jmin (w, widthMax); }

    // Pocket height is two rocker rows, each framed by bezel pad, inset and screw margin, plus the
    // screen and both gaps. With the defaults, m = 8 + 10 + 14 = 32, so 44 + 2 * (32 + 30) + 8 + 8
    // = 184.
    int need() const
    {
        const auto m = bezelPad + inset + screwSafe;
        return screenH + 2 * (m + rockerH) + gapToScreen + rowGap;
    }
};

// A clamp that accepts lo > hi without jlimit's assertion. In that case, values below lo give lo
// and all others give hi.
int limited (int value, int lo, int hi) { return value < lo ? lo : juce::jmin (value, hi); }

bool anyNegative (std::initializer_list<juce::Rectangle<int>> rects)
{
    for (const auto& r : rects)
        if (r.getWidth() < 0 || r.getHeight() < 0)
            return true;
    return false;
}
} // namespace

void HeaderBar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // contentArea is set first because layoutPocket reads it.
    contentArea = { 16, 12, juce::jmax (0, w - 32), juce::jmax (0, h - 24) };

    const auto top = envIntClamped ("KD_HEADER_EDGE_TOP", 4, 3, 12);
    const auto bottom = envIntClamped ("KD_HEADER_EDGE_BOT", 4, 3, 12);
    const auto padY = envIntClamped ("KD_HEADER_PAD_Y", 4, 3, 10);
    const auto padX = envIntClamped ("KD_HEADER_PAD_X", 16, 10, 22);
    juce::Rectangle<int> inner (0, 0, w, h);
    inner.removeFromTop (juce::jmin (top, inner.getHeight()));
    inner.removeFromBottom (juce::jmin (bottom, inner.getHeight()));
    inner = inner.reduced (padX, padY);
    const juce::Rectangle<int> work (inner.getX() + 6, inner.getY() + 10, juce::jmax (0, inner.getWidth() - 12),
                                     juce::jmax (0, inner.getHeight() - 20));

    pocketArea = layoutPocket (work);
    // The brand block ends 14 px left of the pocket. If the pocket lies left of work, x follows it
    // and the width drops to 0.
    brandArea = { juce::jmin (pocketArea.getX() - 14, work.getX()), work.getY(),
                  juce::jmax (0, pocketArea.getX() - 14 - work.getX()), work.getHeight() };
    layoutBrand();
    debugLabelArea = { work.getX(), work.getY() + 4, juce::jmax (0, pocketArea.getX() - work.getX() - 6), 14 };

    pocket.setBounds (pocketArea);
    pocket.headerWorkHeight = work.getHeight();
    layoutUtilityColumn (work);
    layoutInvalid = anyNegative ({ brandArea, pocketArea, logoBounds, textBlockArea, titleArea, taglineArea });
}

juce::Rectangle<int> HeaderBar::layoutPocket (juce::Rectangle<int> work)
{
    auto s = PocketSettings::read();
    auto need = s.need();
    const auto avail = work.getHeight() - 2 * s.padOuter;
    // When the pocket does not fit, the screen shrinks first, down to 38. Each rocker row then
    // gives up half of what is left, rounded up, down to 28. For avail 160 against need 184, the
    // excess of 24 takes the screen from 44 to 38, then the rockers from 30 to 28. need becomes
    // 174, still above avail.
    if (avail > 0 && need > avail)
    {
        auto excess = need - avail;
        const auto fromScreen = juce::jmax (0, juce::jmin (s.screenH - 38, excess));
        s.screenH -= fromScreen;
        excess -= fromScreen;
        if (excess > 0)
            s.rockerH -= juce::jmax (0, juce::jmin (s.rockerH - 28, (excess + 1) / 2));
        need = s.need();
    }

    const auto contentRight = contentArea.getRight();
    auto width = s.width;
    auto x = contentRight - width - 10;
    // Keeps 314 px right of work's left edge for the brand block. The pocket narrows first, then
    // shifts right if the width floor stops it.
    if (work.getX() + 314 > x)
    {
        width = s.limitWidth (width - ((work.getX() + 314) - x));
        x = juce::jmax (work.getX() + 314, contentRight - width - 10);
    }
    const auto contentY = contentArea.getY(), contentH = contentArea.getHeight();
    // The pocket is centred vertically in contentArea, moved by yOffset, then limited to
    // contentArea.
    auto y = (need < contentH ? contentY + (contentH - need) / 2 : contentY) + s.yOffset;
    y = limited (y, contentY, contentY + contentH - need);
    x = limited (x, work.getX() + 8, contentRight - width - 10);
    return { x, y, width, need };
}

void HeaderBar::layoutBrand()
{
    const auto bx = brandArea.getX(), by = brandArea.getY(), bw = brandArea.getWidth(), bh = brandArea.getHeight();
    auto logoW = 0, logoH = 0;
    const auto hMax = limited (juce::roundToInt (bh * 0.8f), 40, bh - 4);
    if (symbolImage.isValid())
    {
        // The symbol is scaled, keeping its aspect ratio, by the smaller of two fits: 24% of the
        // brand width (at least 48 px) and the height hMax.
        const auto scale = juce::jmin (juce::jmax (bw * 0.24f, 48.0f) / (float) symbolImage.getWidth(),
                                       (float) hMax / (float) symbolImage.getHeight());
        logoW = juce::roundToInt (scale * symbolImage.getWidth());
        logoH = juce::roundToInt (scale * symbolImage.getHeight());
    }
    else
    {
        logoW = logoH = limited (juce::roundToInt (bh * 0.72f), 40, bh - 4);
    }

    const auto brandRight = brandArea.getRight();
    const auto logoRight = bx + logoW;
    const auto room = juce::jmax (1.0f, (float) (brandRight - (logoRight + 12)) - 8.0f);
    // Starts at 54% of the brand height, clamped to 34..64, times 1.08. It then shrinks in 0.5
    // steps, measuring the text again each time, until the name fits in 98.5% of room or the size
    // reaches 24 or below.
    titleFontSize = juce::jlimit (34.0f, 64.0f, bh * 0.54f) * 1.08f;
    while (titleFontSize > 24.0f && measureTextWidth (loadHeaderTitleFont (titleFontSize), "KESTRELDUNE") > 0.985f * room)
        titleFontSize -= 0.5f;
    titleWidth = measureTextWidth (loadHeaderTitleFont (titleFontSize), "KESTRELDUNE");
    const auto titleH = juce::jmax (30, (int) std::ceil (titleFontSize / 1.08f));
    // Centres the title in the space right of the logo, at least 12 px from the logo and, where
    // there is room, inside the brand's right edge.
    const auto titleX = limited (logoRight + juce::roundToInt (((float) (brandRight - logoRight) - titleWidth) * 0.5f), logoRight + 12,
                                 juce::jmax (logoRight + 12, brandRight - juce::roundToInt (titleWidth)));

    // Sizes the tagline so its text spans the title width. It first scales linearly from size 20,
    // then corrects once from a measurement at that size, then clamps to 12..40. For example, a
    // 300 px title and a 150 px tagline at 20 give 40.
    const auto w20 = juce::jmax (1.0f, measureTextWidth (loadSignatureFont (20.0f), "by Quillhaven"));
    taglineFontSize = titleWidth / w20 * 20.0f;
    const auto w2 = measureTextWidth (loadSignatureFont (taglineFontSize), "by Quillhaven");
    if (w2 > 1.0f)
        taglineFontSize = titleWidth / w2 * taglineFontSize;
    taglineFontSize = juce::jlimit (12.0f, 40.0f, taglineFontSize);
    const auto taglineH = (int) std::ceil (loadSignatureFont (taglineFontSize).getHeight());

    const auto gap = juce::jmax (2, juce::roundToInt (titleH * 0.06f));
    const auto waveH = juce::jlimit (10, 16, juce::roundToInt (titleH * 0.34f));
    // The text block stacks the title, a gap, the wave, a gap and the tagline, and is centred
    // vertically in the brand area.
    const auto blockH = taglineH + 2 * gap + titleH + waveH;
    const auto roundTitleW = juce::jmax (1, juce::roundToInt (titleWidth));

    logoBounds = { bx, by + bh / 2 - logoH / 2, logoW, logoH };
    titleArea = { titleX, by + bh / 2 - blockH / 2, brandRight - titleX, titleH };
    waveArea = { titleX, titleArea.getBottom() + gap, roundTitleW, waveH };
    taglineArea = { titleX, waveArea.getBottom() + gap, juce::jmax (roundTitleW, brandRight - titleX), taglineH };
    textBlockArea = titleArea.getUnion (taglineArea);
}

void HeaderBar::layoutUtilityColumn (juce::Rectangle<int> work)
{
    const auto rightInset = juce::jlimit (4, 18, envInt ("KD_HEADER_UTILITY_RIGHT_INSET", 8));
    // gearSize is always 22: the clamp caps it at 22 and jmax raises it to 22.
    const auto gearSize = juce::jmax (22, envIntClamped ("KD_HEADER_GEAR", 18, 16, 22));
    const auto right = juce::jmax (work.getRight(), getWidth() - rightInset);
    // The column starts 4 px right of the pocket, but never so far right that the gear would cross
    // the right edge.
    const auto left = pocketArea.getRight() + 4 >= work.getX() ? juce::jmin (pocketArea.getRight() + 4, right - gearSize) : work.getX();
    const auto centre = left + (right - left) / 2;
    const auto gearX = limited (centre - 11, left, right - gearSize);
    const auto gearY = limited (pocketArea.getY() + 2, work.getY(), work.getY() + work.getHeight() - 48);
    gearButton.setBounds (gearX, gearY, gearSize, gearSize);
    // The FX button sits 4 px below the gear, using the same 11 px offset from the column centre
    // as the 22 px gear.
    fxButton.setBounds (centre - 11, gearButton.getBottom() + 4, 22, 22);
}
