#pragma once

// Counts heap allocations (operator new and malloc/calloc/realloc) made on the
// calling thread while a ScopedAllocationCounter is alive.
// Sanitizer builds leave counting out (KD_ALLOCATION_COUNTING=0): their runtime
// owns malloc and operator new. Tests then skip when allocationCounting is false.
#ifndef KD_ALLOCATION_COUNTING
 #define KD_ALLOCATION_COUNTING 1
#endif

namespace testsupport
{
inline constexpr bool allocationCounting = KD_ALLOCATION_COUNTING != 0;

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long count() const;
};
} // namespace testsupport
