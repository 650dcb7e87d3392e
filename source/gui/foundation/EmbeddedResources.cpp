#include "gui/foundation/EmbeddedResources.h"

#include "BinaryData.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace
{
// 32-bit wrapping h = h * 31 + b over the name's bytes taken as signed.
constexpr std::uint32_t hashName (const char* name)
{
    std::uint32_t hash = 0;
    for (auto* p = name; *p != 0; ++p)
        hash = hash * 31u + (std::uint32_t) (std::int32_t) (signed char) *p;
    return hash;
}

struct Resource
{
    Resource (const char* resourceName, const char* bytes, int length)
        : name (resourceName), hash (hashName (resourceName)), data (bytes), size (length) {}

    const char* name;
    std::uint32_t hash;
    const char* data;
    int size;
};

// Built at the first lookup, so it never depends on the order in which the
// library's globals are initialised. The handwritten face is the
// OFL-licensed Dancing Script, kept under the name the header asks for.
const std::array<Resource, 7>& resources()
{
    static const std::array<Resource, 7> table { {
        { "QHV_color_symbol_png", BinaryData::QHV_color_symbol_png, BinaryData::QHV_color_symbol_pngSize },
        { "QHV_cat_headphones_png", BinaryData::QHV_cat_headphones_png, BinaryData::QHV_cat_headphones_pngSize },
        { "Only_You_Handwritten_Free_Font_otf", BinaryData::DancingScriptRegular_otf, BinaryData::DancingScriptRegular_otfSize },
        { "SpaceGroteskMedium_ttf", BinaryData::SpaceGroteskMedium_ttf, BinaryData::SpaceGroteskMedium_ttfSize },
        { "SpaceGroteskBold_ttf", BinaryData::SpaceGroteskBold_ttf, BinaryData::SpaceGroteskBold_ttfSize },
        { "SpaceMonoRegular_ttf", BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize },
        { "SpaceMonoBold_ttf", BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize },
    } };
    return table;
}
} // namespace

const void* findEmbeddedResource (const char* name, int& size)
{
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    // The hash picks the candidate; the name itself must match too, so a
    // different name that happens to share a hash finds nothing.
    const auto hash = hashName (name);
    for (const auto& resource : resources())
    {
        if (resource.hash == hash && std::strcmp (resource.name, name) == 0)
        {
            size = resource.size;
            return resource.data;
        }
    }

    return nullptr;
}

int getNumEmbeddedResources() { return (int) resources().size(); }

const char* getEmbeddedResourceName (int index)
{
    return index >= 0 && index < getNumEmbeddedResources() ? resources()[(size_t) index].name : nullptr;
}
