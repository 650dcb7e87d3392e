/*
 * Checks dspcore::foldCase, which maps one code point to another, from three sides. Named pairs
 * across many scripts must fold to the expected letter. Characters with no simple folding must
 * come back unchanged. Every code point below 0x20000 must be idempotent under folding.
 */
#include "dsp/core/CaseFolding.h"

#include <gtest/gtest.h>

namespace casefoldingtest
{
using dspcore::foldCase;

TEST (CaseFolding, CapitalsOfEveryScriptFoldToTheirSmallLetters)
{
    struct Case
    {
        const char* what;
        // `capital` is the value passed in and `folded` the expected result. In the Cherokee and
        // final sigma rows the letter that changes is not an uppercase one, so the names give the
        // direction of the mapping rather than letter case.
        char32_t capital, folded;
    };
    const Case cases[] {
        { "ASCII", U'A', U'a' },
        { "ASCII last", U'Z', U'z' },
        { "Latin-1 accented", U'É', U'é' },
        { "Latin-1 thorn", U'Þ', U'þ' },
        { "Latin Extended-A pair", U'Ł', U'ł' },
        { "Latin Extended-A last of a pair run", U'Ŷ', U'ŷ' },
        { "Y with diaeresis outside its block", U'Ÿ', U'ÿ' },
        { "long s", U'ſ', U's' },
        { "Vietnamese", U'Ặ', U'ặ' },
        { "capital sharp s", U'ẞ', U'ß' },
        { "Greek", U'Ω', U'ω' },
        { "Greek with tonos", U'Ά', U'ά' },
        { "Greek final sigma", U'ς', U'σ' },
        { "Greek capital sigma", U'Σ', U'σ' },
        { "Greek extended", U'Ἀ', U'ἀ' },
        { "Cyrillic", U'В', U'в' },
        { "Cyrillic io", U'Ё', U'ё' },
        { "Ukrainian yi", U'Ї', U'ї' },
        { "Serbian dje", U'Ђ', U'ђ' },
        { "Cyrillic extended pair", U'Ҕ', U'ҕ' },
        { "Armenian", U'Ա', U'ա' },
        { "Georgian Mtavruli", U'Ა', U'ა' },
        { "Cherokee small folds to capital", U'ꭰ', U'Ꭰ' },
        { "Kelvin sign", U'\u212A', U'k' },
        { "fullwidth", U'Ａ', U'ａ' },
        { "Deseret, beyond 16 bits", U'𐐀', U'𐐨' },
        { "Adlam", U'𞤀', U'𞤢' },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (foldCase (c.capital), c.folded);
        // The expected result must also fold to itself, so each row checks the mapping in one
        // direction and a fixed point in the other.
        EXPECT_EQ (foldCase (c.folded), c.folded);
    }
}

// The list includes 0x110000 and 0xFFFFFFFF, so any value outside the Unicode range must come back
// exactly as given, with no lookup result or crash.
TEST (CaseFolding, LeavesCharactersWithoutACaseFoldingAlone)
{
    // Small letters between folded capitals, letters that fold only with a
    // change of length or language, letters of caseless scripts, and code
    // points outside Unicode.
    for (const char32_t code : { U'a', U'ł', U'ŀ', U'ß', U'İ', U'ı', U'ŉ', U'я', U'ω', U'中', U'ا', U'1', U' ', U'\0', char32_t (0x110000),
                                 char32_t (0xFFFFFFFF) })
        EXPECT_EQ (foldCase (code), code) << std::hex << static_cast<unsigned> (code);
}

TEST (CaseFolding, FoldingTwiceChangesNothing)
{
    // 0x20000 covers planes 0 and 1, which reach the Deseret and Adlam rows above. ASSERT_EQ stops
    // at the first failing code point instead of reporting a whole broken range.
    for (char32_t code = 0; code < 0x20000; ++code)
        ASSERT_EQ (foldCase (foldCase (code)), foldCase (code)) << std::hex << static_cast<unsigned> (code);
}
} // namespace casefoldingtest
