#pragma once

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

// Extra jobs SortInJobs has scheduled since start-up, for the tests and profiling.
int GetSortInJobsExtraJobCount();
void CountSortInJobsExtraJob();

namespace SortInJobsDetail {
constexpr ptrdiff_t kInsertionSortCutoff = 32;
constexpr int kMaxExtraJobs = 4;

// clamp(floor(log2 n) - 5, 0, 4): ranges below 64 use no extra job, ranges of 512 or more up to four.
inline int ExtraJobLimit(size_t count)
{
    int log2 = -1;
    for (size_t n = count; n != 0; n >>= 1)
        ++log2;
    return std::clamp(log2 - 5, 0, kMaxExtraJobs);
}

template <typename T, typename Less> struct Context;

template <typename T, typename Less> struct Slot
{
    Context<T, Less>* context = nullptr;
    T* first = nullptr;
    T* last = nullptr;
    ptrdiff_t count = 0;
    JobTicket ticket;
};

// Lives from SortInJobs to the end of its finishing job; the slot counter is the only word threads share.
template <typename T, typename Less> struct alignas(16) Context
{
    explicit Context(const Less& compare, int limit) : extraJobLimit(limit), less(compare) {}

    Slot<T, Less> slots[kMaxExtraJobs];
    std::atomic<int> slotCounter{-1};
    int extraJobLimit;
    Less less;
};

template <typename T, typename Less> void IntroSort(Context<T, Less>& context, T* first, T* last, ptrdiff_t budget);

template <typename T, typename Less> void RunSlot(void* userData)
{
    Slot<T, Less>& slot = *static_cast<Slot<T, Less>*>(userData);
    IntroSort(*slot.context, slot.first, slot.last, slot.count);
}

// Hands a large enough sub-range to a free job slot, else sorts it here.
template <typename T, typename Less> void SortSubRange(Context<T, Less>& context, T* first, T* last, ptrdiff_t count)
{
    if (count >= kInsertionSortCutoff) {
        const int slotIndex = context.slotCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        if (slotIndex < context.extraJobLimit) {
            Slot<T, Less>& slot = context.slots[slotIndex];
            slot.context = &context;
            slot.first = first;
            slot.last = last;
            slot.count = count;
            CountSortInJobsExtraJob();
            SubmitJob(slot.ticket, &RunSlot<T, Less>, &slot);
            return;
        }
        // Keeps the counter from growing without bound.
        context.slotCounter.store(context.extraJobLimit, std::memory_order_relaxed);
    }
    IntroSort(context, first, last, count);
}

// Orders the three in place.
template <typename T, typename Less> void SortThree(T* a, T* b, T* c, const Less& less)
{
    if (less(*b, *a))
        std::swap(*a, *b);
    if (less(*c, *b)) {
        std::swap(*b, *c);
        if (less(*b, *a))
            std::swap(*a, *b);
    }
}

template <typename T, typename Less> T* ChoosePivot(T* first, T* last, const Less& less)
{
    const ptrdiff_t m = (last - first) - 1;
    T* middle = first + m / 2;
    T* back = last - 1;
    if (m > 64) {
        const ptrdiff_t s = m / 8;
        SortThree(first, first + s, first + 2 * s, less);
        SortThree(middle - s, middle, middle + s, less);
        SortThree(back - 2 * s, back - s, back, less);
        SortThree(first + s, middle, back - s, less);
        return middle;
    }
    SortThree(first, middle, back, less);
    return middle;
}

template <typename T, typename Less> void IntroSort(Context<T, Less>& context, T* first, T* last, ptrdiff_t budget)
{
    const Less& less = context.less;
    while (last - first >= kInsertionSortCutoff) {
        if (budget <= 0) {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        T* back = last - 1;
        std::swap(*ChoosePivot(first, last, less), *back);
        T* store = first;
        for (T* it = first; it != back; ++it)
            if (less(*it, *back))
                std::swap(*it, *store++);
        std::swap(*store, *back);
        T* rightFirst = store + 1;
        const ptrdiff_t leftCount = store - first;
        const ptrdiff_t rightCount = last - rightFirst;
        if (leftCount < rightCount) {
            SortSubRange(context, first, store, leftCount);
            first = rightFirst;
        } else {
            SortSubRange(context, rightFirst, last, rightCount);
            last = store;
        }
        budget = budget / 2 + budget / 4;
    }
    for (T* it = first + 1; it < last; ++it)
        for (T* at = it; at != first && less(*at, *(at - 1)); --at)
            std::swap(*at, *(at - 1));
}

template <typename T, typename Less> void Finish(void* userData)
{
    Context<T, Less>* context = static_cast<Context<T, Less>*>(userData);
    // Slots fill in index order and only from earlier slots or the caller, so waiting in order sees every one.
    for (Slot<T, Less>& slot : context->slots)
        WaitForJobTicket(slot.ticket);
    context->~Context();
    ORBEL_FREE(kMemTempJobAlloc, context);
}
} // namespace SortInJobsDetail

// Sorts [first, last) by less (a strict weak order; not stable): on the calling thread, with up to four
// sub-ranges handed to extra jobs for long ranges. Wait on the ticket before reading the range.
template <typename T, typename Less> void SortInJobs(JobTicket& ticket, T* first, T* last, const Less& less)
{
    using namespace SortInJobsDetail;
    const ptrdiff_t count = last - first;
    void* memory = ORBEL_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(Context<T, Less>), 16);
    if (!memory) {
        // The allocator has reported it; the range still ends sorted.
        std::sort(first, last, less);
        return;
    }
    Context<T, Less>* context = new (memory) Context<T, Less>(less, ExtraJobLimit(static_cast<size_t>(count)));
    IntroSort(*context, first, last, count);
    SubmitJobAfter(ticket, &Finish<T, Less>, context, JobTicket());
}
