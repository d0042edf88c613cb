// Sprite and billboard batches written by fill jobs on the job system's workers: every vertex lands where the draw
// reads it, and the geometry references the jobs hold are all given back.
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Renderers/Tests/Support/SpriteFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace sprite_fill_job_threads {

class SpriteFillJobThreads : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        CreateJobSystem(4);
    }
    void TearDown() override
    {
        DestroyJobSystem();
        SpriteTest::TearDown();
    }
};

TEST_F(SpriteFillJobThreads, SpriteChunksOnWorkersWriteEverySpriteAndReleaseTheirReferences)
{
    Sprite* sprite = NewSprite(NewTexture(100, 100), Rectf(0, 0, 100, 100));
    std::vector<Renderer*> renderers;
    for (int i = 0; i < 300; ++i) {
        SpriteRenderer* renderer = NewSpriteRenderer(sprite);
        renderer->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(float(i), 0, 0));
        renderers.push_back(renderer);
    }
    const std::vector<BatchInstance> instances = Instances(renderers);
    static_cast<SpriteRenderer*>(renderers[0])->RenderBatch(Batch(instances), m_Context);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const std::vector<Vector3f> positions = DrawnPositions(m_Device.draws[0]);
    ASSERT_EQ(positions.size(), 1200u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(positions[size_t(i) * 4], Vector3f(float(i) - 0.5f, 0.5f, 0)) << i;
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().refCount.load(), 1);
}

TEST_F(SpriteFillJobThreads, BillboardJobsOnWorkersWriteEveryInstance)
{
    auto* asset = Produce<BillboardAsset>();
    asset->Reset();
    BillboardData& data = asset->GetWritableData();
    const Vector2f corners[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
    data.vertices.assign(corners, corners + 4);
    data.indices.assign(quad, quad + 6);
    Billboard::BeginBatch(2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE(Billboard::AddInstance(asset->GetData(), float(i), 0, 0, 1, 1, 0, 0));
    Billboard::FlushBatch(nullptr);
    ASSERT_EQ(m_Device.fillJobs.size(), 1u);
    EXPECT_EQ(m_Device.fillJobs[0].size(), 4u);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const std::vector<Vector3f> positions = DrawnPositions(m_Device.draws[0]);
    ASSERT_EQ(positions.size(), 8192u);
    for (int i = 0; i < 2048; ++i)
        EXPECT_EQ(positions[size_t(i) * 4 + 3], Vector3f(float(i), 0, 0)) << i;
    EXPECT_EQ(asset->GetData().refCount.load(), 1);
}
} // namespace sprite_fill_job_threads
