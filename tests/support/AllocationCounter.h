#pragma once

// Counts heap allocations (operator new and malloc/calloc/realloc) made on the
// calling thread while a ScopedAllocationCounter is alive.
namespace testsupport
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long count() const;
};
} // namespace testsupport
