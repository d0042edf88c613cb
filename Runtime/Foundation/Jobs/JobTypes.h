#pragma once

#include <cstdint>

// Values shared by every user of the job system: job functions, submission flags and tickets.

struct JobBundle;

// A plain job and a completion function are called with their user data; a range job also gets its index.
using JobFunction = void (*)(void* userData);
using JobRangeFunction = void (*)(void* userData, unsigned int index);

// The flags word of every submission: one mode, plus kJobNoDefaultDependency to schedule without the
// scheduler's default dependency. Any mode other than immediate and main thread is queued.
enum JobFlags : int
{
    kJobQueued = 0,
    kJobImmediate = 1,
    kJobNoDefaultDependency = 2,
    kJobMainThread = 4,
};

// A bundle's generation when it was scheduled, plus 2. Generations grow by 2 per use of a bundle and are
// compared for equality only, so a ticket stays exact unless its bundle is reused 2^31 times meanwhile.
using JobTicketValue = uint32_t;

// Names a scheduled bundle and the generation it was scheduled in; the empty ticket counts as done.
struct JobTicket
{
    JobBundle* bundle = nullptr;
    JobTicketValue value = 0;

    bool IsEmpty() const { return bundle == nullptr; }
    // Forgets the work without waiting for it.
    void Clear() { bundle = nullptr; }
};

// One entry of SubmitJobList.
struct JobListEntry
{
    JobFunction function;
    void* userData;
};
