#pragma once

#include <cctype>
#include <string>

// Readable names for the cases of parameterised tests; GoogleTest takes
// letters, digits and underscores.
namespace testsupport
{
// "Rate48000_Stereo_Block512".
inline std::string layoutName (double rate, int channels, int blockSize)
{
    const auto layout = channels == 1 ? std::string ("Mono") : channels == 2 ? std::string ("Stereo") : "Channels" + std::to_string (channels);
    return "Rate" + std::to_string ((long long) rate) + "_" + layout + "_Block" + std::to_string (blockSize);
}

// A description as a name: "bell +6 at centre" becomes "BellPlus6AtCentre",
// "Q 0.707" becomes "Q0p707".
inline std::string nameFromText (const std::string& text)
{
    std::string name;
    bool startWord = true;

    for (const char c : text)
    {
        const auto u = (unsigned char) c;

        if (std::isalnum (u))
        {
            name += startWord ? (char) std::toupper (u) : c;
            startWord = false;
            continue;
        }

        name += c == '+' ? "Plus" : c == '-' ? "Minus" : c == '.' ? "p" : "";
        startWord = c != '.';
    }

    return name;
}
} // namespace testsupport
