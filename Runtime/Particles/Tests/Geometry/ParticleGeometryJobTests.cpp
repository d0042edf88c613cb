#include "Runtime/Particles/ParticleGeometryJob.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Particles/Tests/Support/ParticleGeometryFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace geometry_job_tests {
using namespace particle_geometry_support;

// Runs an index-only request of indexCount indices into a buffer with room for one more, filled with a marker.
std::vector<uint16_t> RunIndexRequest(uint32_t indexCount)
{
    std::vector<uint16_t> indices(indexCount + 1, 0xBEEF);
    ParticleGeometryJob* job = ParticleGeometryJob::Create(0, false);
    EXPECT_NE(job, nullptr);
    if (!job)
        return indices;
    job->output.indexData = indices.data();
    job->output.indexSize = indexCount;
    RunParticleGeometryJob(job);
    return indices;
}

TEST(ParticleGeometryJob, AnIndexRequestWritesTwoTrianglesPerWholeQuadAndNothingElse)
{
    struct Case
    {
        uint32_t indexCount;
        std::vector<uint16_t> expected; // the marker ends each list
    };
    const Case cases[] = {
        {12, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0xBEEF}},
        {13, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0xBEEF, 0xBEEF}},
        {5, {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.indexCount);
        EXPECT_EQ(RunIndexRequest(test.indexCount), test.expected);
    }
    // The last quad of the largest shared list still fits 16 bits.
    std::vector<uint16_t> full = RunIndexRequest(6 * 16384);
    EXPECT_EQ(full[6 * 16383 + 5], 65535);
    // One quad more would wrap round to vertex 0: it is left alone.
    std::vector<uint16_t> over = RunIndexRequest(6 * 16385);
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 6 * 16384, over.begin()));
    EXPECT_EQ(over[6 * 16384], 0xBEEF);
}

TEST(ParticleGeometryJob, TheValueBlockHoldsColoursSizesAndFramesBackToBack)
{
    ParticleGeometryJob* withFrames = ParticleGeometryJob::Create(10, true);
    ParticleGeometryJob* withoutFrames = ParticleGeometryJob::Create(10, false);
    ParticleGeometryJob* empty = ParticleGeometryJob::Create(0, true);
    ASSERT_TRUE(withFrames && withoutFrames && empty);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(withFrames) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(withFrames->values.colors) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(withFrames->values.sizes), reinterpret_cast<char*>(withFrames->values.colors) + 40);
    EXPECT_EQ(withFrames->values.frames, withFrames->values.sizes + 10);
    EXPECT_EQ(withoutFrames->values.frames, nullptr);
    EXPECT_EQ(empty->values.colors, nullptr);
    EXPECT_EQ(empty->valueCount, 0u);
    for (ParticleGeometryJob* job : {withFrames, withoutFrames, empty})
        ParticleGeometryJob::Destroy(job);
}

class ParticleGeometryJobRelease : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (kCountsJobMemory) {
            ASSERT_EQ(LiveJobMemory(), 0u) << "job memory left live before the test";
        }
        arrays = ParticleArrays::Create();
        ASSERT_NE(arrays, nullptr);
        AdoptTrackedModules(*arrays, log);
    }
    void TearDown() override
    {
        if (arrays && !destroyed)
            arrays->Release();
    }

    ModuleDestructionLog log;
    ParticleArrays* arrays = nullptr;
    bool destroyed = false;
};

// The system let go before the job ran: the job writes its quads, then destroys storage and modules, and frees
// everything it allocated.
TEST_F(ParticleGeometryJobRelease, AJobDroppingTheLastReferenceDestroysStorageAndModulesAfterWriting)
{
    FillRow(*arrays, 3);
    std::vector<ParticleQuadVertex> vertices;
    ParticleGeometryJob* job = MakeBillboardJob(*arrays, vertices);
    ASSERT_NE(job, nullptr);
    if (kCountsJobMemory) {
        EXPECT_GT(LiveJobMemory(), 0u);
    }
    log.output = &vertices;
    EXPECT_FALSE(arrays->Release());
    destroyed = true;

    RunParticleGeometryJob(job);
    EXPECT_EQ(log.destroyed.load(), ParticleRenderModules::kSlotCount);
    EXPECT_TRUE(log.afterWriting.load());
    EXPECT_EQ(vertices[2 * 4 + 1].position, Vector3f(2.5f, 0.5f, -5.0f));
    ExpectJobMemoryFreed();
}

TEST_F(ParticleGeometryJobRelease, AJobThatIsNotTheLastHolderLeavesStorageAndModules)
{
    FillRow(*arrays, 3);
    std::vector<ParticleQuadVertex> vertices;
    ParticleGeometryJob* job = MakeBillboardJob(*arrays, vertices);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(arrays->GetReferenceCount(), 2);

    RunParticleGeometryJob(job);
    EXPECT_EQ(log.destroyed.load(), 0);
    EXPECT_EQ(arrays->GetReferenceCount(), 1);
    EXPECT_EQ(arrays->GetParticleCount(), 3u);
    EXPECT_EQ(vertices[0].color, PackedColor32(0, 2, 3, 77));
    ExpectJobMemoryFreed();
}

// Jobs that must write nothing still let go of the particles and free their record.
TEST_F(ParticleGeometryJobRelease, JobsWithNothingToWriteWriteNothingAndStillFreeEverything)
{
    const ParticleQuadVertex marker{Vector3f(9, 9, 9), Vector3f(9, 9, 9), PackedColor32(9, 9, 9, 9), 9, 9, 9, 9, 9, 9};
    auto bytesOf = [](const std::vector<ParticleQuadVertex>& v) {
        const char* p = reinterpret_cast<const char*>(v.data());
        return std::vector<char>(p, p + v.size() * sizeof(ParticleQuadVertex));
    };
    enum Kind { kNoParticles, kNoValueBlock, kTooLittleRoom, kNoVertices, kUnknownMode };
    for (Kind kind : {kNoParticles, kNoValueBlock, kTooLittleRoom, kNoVertices, kUnknownMode}) {
        SCOPED_TRACE(kind);
        FillRow(*arrays, kind == kNoParticles ? 0 : 4);
        std::vector<ParticleQuadVertex> vertices;
        ParticleGeometryJob* job = MakeBillboardJob(*arrays, vertices, ParticleRendererSettings::kSortOldestFirst);
        ASSERT_NE(job, nullptr);
        // Room for one quad in every case, so a write would show.
        vertices.assign(std::max<size_t>(vertices.size(), 4), marker);
        job->output.vertexData = vertices.data();
        if (kind == kNoValueBlock) {
            // As when the frame's job memory ran out.
            FreeWithLabel(job->values.colors, kMemTempJobAlloc);
            job->values = ParticleRenderValues{};
        }
        if (kind == kTooLittleRoom)
            job->output.vertexSize = 4 * 4 - 1;
        if (kind == kNoVertices)
            job->output.vertexData = nullptr;
        if (kind == kUnknownMode)
            job->settings.renderMode = 9;
        const std::vector<char> before = bytesOf(vertices);

        RunParticleGeometryJob(job);
        EXPECT_EQ(bytesOf(vertices), before);
        EXPECT_EQ(arrays->GetReferenceCount(), 1);
        EXPECT_EQ(log.destroyed.load(), 0);
        ExpectJobMemoryFreed();
    }
}

// A job whose storage the system let go of and that has no particles still destroys the storage.
TEST_F(ParticleGeometryJobRelease, AnEmptyJobHoldingTheLastReferenceStillDestroysTheStorage)
{
    std::vector<ParticleQuadVertex> vertices;
    ParticleGeometryJob* job = MakeBillboardJob(*arrays, vertices);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(arrays->Release());
    destroyed = true;
    RunParticleGeometryJob(job);
    EXPECT_EQ(log.destroyed.load(), ParticleRenderModules::kSlotCount);
    ExpectJobMemoryFreed();
}

// The job runs its preparation first: sorted particles, camera-space terms, then quads in the sorted order.
TEST(ParticleGeometryJob, TheJobSortsAndEvaluatesBeforeWritingQuads)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    ASSERT_NE(arrays, nullptr);
    FillRow(*arrays, 3);
    arrays->lifetimePercent[0] = 10.0f;
    arrays->lifetimePercent[1] = 90.0f;
    arrays->lifetimePercent[2] = 50.0f;
    std::vector<ParticleQuadVertex> vertices;
    ParticleGeometryJob* job = MakeBillboardJob(*arrays, vertices, ParticleRendererSettings::kSortOldestFirst);
    ASSERT_NE(job, nullptr);
    RunParticleGeometryJob(job);
    // Oldest first: the particles of x 1, 2, 0, and the storage keeps that order.
    EXPECT_EQ(vertices[0].color.r, 1);
    EXPECT_EQ(vertices[4].color.r, 2);
    EXPECT_EQ(vertices[8].color.r, 0);
    EXPECT_EQ(vertices[8].position, Vector3f(-0.5f, 0.5f, -5.0f));
    EXPECT_EQ(arrays->position[0].x, 1.0f);
    EXPECT_TRUE(arrays->Release());
}
} // namespace geometry_job_tests
