/*
 * Replaces the C allocation functions and the global operator new and delete for the whole test
 * program, forwarding each to the C library's own __libc_ entry points. Every malloc, calloc,
 * realloc and new adds one to a per-thread count while a ScopedAllocationCounter on that thread
 * has switched counting on; free and delete are never counted. When KD_ALLOCATION_COUNTING is 0
 * nothing is replaced, and count always returns 0.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if KD_ALLOCATION_COUNTING
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Thread-local, so allocations made on other threads while a counter is alive never add to this
// thread's count.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void note()
{
    if (counting)
        ++allocations;
}
} // namespace

// The test program's own allocation functions: they forward to the C
// library and count while a counter is active on this thread.
extern "C" void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    note();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    note();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer)
{
    __libc_free (pointer);
}

void* operator new (std::size_t size)
{
    note();
    // A zero-byte request gets one byte, so new still returns a distinct non-null pointer.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Counted once, through operator new.
    return operator new (size);
}

void operator delete (void* pointer) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { __libc_free (pointer); }

namespace testsupport
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The count restarts for each counter, and the destructor turns counting off for the thread,
    // so counters don't nest: an inner counter's end also stops an outer one.
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

long ScopedAllocationCounter::count() const { return allocations; }
} // namespace testsupport
#else
namespace testsupport
{
ScopedAllocationCounter::ScopedAllocationCounter() = default;
ScopedAllocationCounter::~ScopedAllocationCounter() = default;
long ScopedAllocationCounter::count() const { return 0; }
} // namespace testsupport
#endif
