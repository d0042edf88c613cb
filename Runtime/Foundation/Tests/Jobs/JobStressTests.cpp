#include "Runtime/Foundation/Tests/Jobs/JobSystemFixture.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {
constexpr int kSubmitters = 8;
constexpr int kJobsPerSubmitter = 10000;
constexpr int kTicketsPerSubmitter = 16;

struct StressCounters
{
    std::atomic<int> plain{0};
    std::atomic<int> ranged{0};
    std::atomic<int> completions{0};
    std::atomic<int> rangesSubmitted{0};
};

void PlainStressJob(void* userData)
{
    static_cast<StressCounters*>(userData)->plain.fetch_add(1, std::memory_order_relaxed);
}

void RangeStressJob(void* userData, unsigned int)
{
    static_cast<StressCounters*>(userData)->ranged.fetch_add(1, std::memory_order_relaxed);
}

void StressCompletion(void* userData)
{
    static_cast<StressCounters*>(userData)->completions.fetch_add(1, std::memory_order_relaxed);
}

// Each submitter cycles through its own tickets (resubmitting into a ticket waits for its old work), mixing
// single jobs, jobs after another ticket and small ranges with completions, across every mode but main thread.
void Submit(StressCounters& counters, int submitter)
{
    JobTicket tickets[kTicketsPerSubmitter];
    int submitted = 0;
    for (int step = 0; submitted < kJobsPerSubmitter; ++step) {
        JobTicket& ticket = tickets[step % kTicketsPerSubmitter];
        const int flags = (step + submitter) % 3 == 0 ? kJobImmediate : kJobQueued;
        switch (step % 4) {
        case 0:
        case 1:
            SubmitJob(ticket, &PlainStressJob, &counters, flags);
            submitted += 1;
            break;
        case 2:
            SubmitJobAfter(ticket, &PlainStressJob, &counters, tickets[(step + 7) % kTicketsPerSubmitter], flags);
            submitted += 1;
            break;
        default: {
            const unsigned int count = static_cast<unsigned int>(std::min(4, kJobsPerSubmitter - submitted));
            SubmitJobRange(ticket, &RangeStressJob, &counters, count, &StressCompletion, flags);
            submitted += static_cast<int>(count);
            counters.rangesSubmitted.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        }
        if (step % 64 == 0)
            WaitForJobTicket(tickets[(step + 3) % kTicketsPerSubmitter]);
    }
    for (JobTicket& ticket : tickets)
        WaitForJobTicket(ticket);
}

TEST_F(JobSystemTest, EightThreadsSubmittingTenThousandJobsEachLoseNothing)
{
    StartJobSystem(4);
    StressCounters counters;
    std::vector<std::thread> submitters;
    for (int submitter = 0; submitter < kSubmitters; ++submitter)
        submitters.emplace_back([&counters, submitter] { Submit(counters, submitter); });
    for (std::thread& thread : submitters)
        thread.join();

    EXPECT_EQ(counters.plain.load() + counters.ranged.load(), kSubmitters * kJobsPerSubmitter);
    EXPECT_EQ(counters.completions.load(), counters.rangesSubmitted.load());
}
} // namespace
