#include "dsp/core/CaseFolding.h"

#include "dsp/core/CaseFoldingTable.h"

#include <algorithm>
#include <iterator>

namespace dspcore
{
char32_t foldCase (char32_t code) noexcept
{
    using casefolding::Range;
    const auto* end = std::end (casefolding::ranges);
    // The first range that ends at or after the code point; ranges are sorted
    // and do not overlap.
    const auto* range = std::lower_bound (std::begin (casefolding::ranges), end, code,
                                          [] (const Range& r, char32_t c) { return r.last < c; });
    if (range == end || code < range->first || (code - range->first) % range->stride != 0)
        return code;
    return static_cast<char32_t> (static_cast<int32_t> (code) + range->delta);
}
} // namespace dspcore
