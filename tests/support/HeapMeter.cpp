/*
 * Measures the heap in use. Under AddressSanitizer, malloc and free hooks keep a running total and
 * its peak. On Windows the C runtime heap is walked, and elsewhere mallinfo2 is read. HeapMeter
 * records the figure at construction and reports differences from it; only the sanitizer path
 * tracks a true peak.
 */
#include "support/HeapMeter.h"

#include <algorithm>
#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// Set by GCC's macro, or by Clang's __has_feature check below.
#define TAOLIN_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAOLIN_COUNTS_ALLOCATIONS 1
#endif
#endif

#ifdef TAOLIN_COUNTS_ALLOCATIONS
#include <cstddef>
// The sanitizer runtime's own interface; GCC installs no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#include <malloc.h>
#endif

namespace testsupport {
namespace {

#ifdef TAOLIN_COUNTS_ALLOCATIONS

std::atomic<int64_t> current{0};
std::atomic<int64_t> peak{0};

void allocated(const volatile void*, size_t size)
{
    // The atomic add returns the new total. On failure compare_exchange_weak reloads highest, so
    // the loop ends once peak is at least now.
    const int64_t now = current += static_cast<int64_t>(size);
    int64_t highest = peak.load();
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
}

// Called before the block goes, while its size can still be asked.
void released(const volatile void* block)
{
    // The free hook gets only the pointer, so the block's size is asked from the sanitizer
    // runtime.
    current -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

int64_t inUse()
{
    // The hooks are installed once, on the first call; counting starts from there.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(allocated, released) != 0;
    (void)installed;
    return current.load();
}

// The peak restarts at the current total, so peakGrowth counts from this point on.
void restartPeak() { peak = current.load(); }
int64_t peakInUse() { return peak.load(); }

#elif defined(_WIN32)

// The blocks of the C runtime's heap in use, walked one by one.
int64_t inUse()
{
    _HEAPINFO entry{};
    int64_t used = 0;
    // Every heap entry is visited; only those marked in use are summed.
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY)
            used += static_cast<int64_t>(entry._size);
    }
    return used;
}

void restartPeak() {}
// With nothing counted, the peak is just the current figure.
int64_t peakInUse() { return inUse(); }

#else

int64_t inUse()
{
    // Bytes in use in the arena plus bytes in mmapped blocks.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void restartPeak() {}
int64_t peakInUse() { return inUse(); }

#endif

} // namespace

HeapMeter::HeapMeter() : start_(inUse())
{
    restartPeak();
}

int64_t HeapMeter::growth() const { return inUse() - start_; }

// Clamped at 0, so a heap that shrank reports no peak growth; without the sanitizer this equals
// growth() or 0.
int64_t HeapMeter::peakGrowth() const { return std::max<int64_t>(peakInUse() - start_, 0); }

} // namespace testsupport
