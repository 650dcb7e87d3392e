#pragma once

// The values of the processor's audition selector: which of the three delta
// listens is heard. At most one is heard at a time; the one switched on last
// wins. A delta replaces the output with what its stage removes. The processor
// keeps the selector, the Clean stage reads it and a restored state sets it.
namespace auditionDelta
{
constexpr int none = 0;
constexpr int clean = 1;     // what Clean removes ("cleanAuditionDelta")
constexpr int eqCleanup = 2; // what the EQ cleanup removes ("eqCleanupDelta")
constexpr int deEsser = 3;   // what the de-esser removes ("deesserDelta")
} // namespace auditionDelta
