#pragma once

namespace dspcore
{
// The character a code point stands for when case is ignored: Unicode's simple
// case folding, so "É" and "é", "Ж" and "ж", "Σ", "σ" and "ς" each fold to one
// character, in every script the Unicode Character Database gives cases to.
// One character always folds to one, so two texts compare ignoring case
// character by character. Foldings that change the length ("ß" against "SS")
// and language-specific ones (the Turkish dotted and dotless i) are not made.
// Read from a table of our own, so it does not depend on the C locale and is
// the same on every system. Code points outside Unicode fold to themselves.
char32_t foldCase (char32_t code) noexcept;
} // namespace dspcore
