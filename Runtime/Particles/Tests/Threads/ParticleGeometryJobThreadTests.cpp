#include "Runtime/Particles/ParticleGeometryJob.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Particles/Tests/Support/ParticleGeometryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace geometry_job_thread_tests {
using namespace particle_geometry_support;

class ParticleGeometryJobThreads : public ::testing::Test
{
protected:
    void TearDown() override { DestroyJobSystem(); }
};

// Sorting jobs over storages of their own and plain jobs sharing one storage run on workers while the systems
// let go of their storages: every job writes its quads, and each storage with its modules is destroyed once.
TEST_F(ParticleGeometryJobThreads, JobsOnWorkersWriteTheirQuadsAndTheLastHolderFreesEachStorage)
{
    CreateJobSystem(4);
    constexpr int kOwnJobs = 6;
    constexpr int kSharedJobs = 6;
    constexpr uint32_t kParticles = 400;

    ModuleDestructionLog logs[kOwnJobs + 1];
    std::vector<ParticleArrays*> storages;
    for (int s = 0; s <= kOwnJobs; ++s) {
        ParticleArrays* arrays = ParticleArrays::Create();
        ASSERT_NE(arrays, nullptr);
        AdoptTrackedModules(*arrays, logs[s]);
        FillRow(*arrays, kParticles);
        for (uint32_t i = 0; i < kParticles; ++i)
            arrays->lifetimePercent[i] = float((i * 37) % kParticles) / 4.0f;
        storages.push_back(arrays);
    }

    std::vector<std::vector<ParticleQuadVertex>> outputs(kOwnJobs + kSharedJobs);
    std::vector<JobListEntry> jobs;
    for (int j = 0; j < kOwnJobs + kSharedJobs; ++j) {
        const bool own = j < kOwnJobs;
        ParticleArrays& arrays = *storages[own ? j : kOwnJobs];
        ParticleGeometryJob* job = MakeBillboardJob(arrays, outputs[j],
                                                    own ? ParticleRendererSettings::kSortOldestFirst
                                                        : ParticleRendererSettings::kSortNone);
        ASSERT_NE(job, nullptr);
        jobs.push_back(JobListEntry{&RunParticleGeometryJob, job});
    }
    JobTicket ticket;
    SubmitJobList(ticket, jobs.data(), static_cast<unsigned int>(jobs.size()));
    for (ParticleArrays* arrays : storages)
        arrays->Release();
    WaitForJobTicket(ticket);

    for (int s = 0; s <= kOwnJobs; ++s)
        EXPECT_EQ(logs[s].destroyed.load(), ParticleRenderModules::kSlotCount) << "storage " << s;
    for (int j = 0; j < kOwnJobs + kSharedJobs; ++j) {
        SCOPED_TRACE(j);
        const std::vector<ParticleQuadVertex>& v = outputs[j];
        std::vector<bool> seen(kParticles, false);
        for (uint32_t p = 0; p < kParticles; ++p) {
            // Particle i sits at x = i (its colour's red byte holds i's low byte), one unit wide.
            const float x = v[4 * p].position.x + 0.5f;
            const uint32_t id = static_cast<uint32_t>(x);
            ASSERT_LT(id, kParticles);
            EXPECT_EQ(v[4 * p].color.r, uint8_t(id));
            EXPECT_EQ(v[4 * p + 2].position, Vector3f(x + 0.5f, -0.5f, -5.0f));
            seen[id] = true;
            if (j >= kOwnJobs) {
                EXPECT_EQ(id, p); // unsorted: storage order
            }
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    }
}
} // namespace geometry_job_thread_tests
