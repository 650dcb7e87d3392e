#pragma once

// The fonts and images compiled into the library, looked up by name. A name
// is the file name with the dot before the extension turned into an
// underscore and hyphens dropped: "SpaceGroteskBold_ttf",
// "SpaceGroteskMedium_ttf", "SpaceMonoRegular_ttf", "SpaceMonoBold_ttf",
// "Only_You_Handwritten_Free_Font_otf" (the handwritten face),
// "QHV_color_symbol_png" and "QHV_cat_headphones_png".

// The resource's bytes with size set to its length, or null with size 0 for
// a null, empty or unknown name.
const void* findEmbeddedResource (const char* name, int& size);

// The number of resources and the name of each, in table order.
int getNumEmbeddedResources();
const char* getEmbeddedResourceName (int index);
