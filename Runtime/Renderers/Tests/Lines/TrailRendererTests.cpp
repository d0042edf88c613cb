// The trail renderer's per-frame step on a test clock: which moves it records, how long points live, Clear, the
// ribbon of head and points, and when it destroys its object.
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Tests/Lines/LineTrailFixture.h"

#include <gtest/gtest.h>

#include <vector>

class TrailRendererTest : public LineTrailTest
{
protected:
    TrailRenderer* MakeTrail(float minDistance, float time)
    {
        TrailRenderer* trail = AddRendererObject<TrailRenderer>("TrailRenderer");
        trail->SetTime(time);
        trail->SetMinVertexDistance(minDistance);
        return trail;
    }

    // One frame: the clock moves on, the object moves by the step, the trail takes its step.
    void Frame(TrailRenderer& trail, const Vector3f& step, double seconds)
    {
        m_Clock.SetAll(m_Clock.curTime + seconds);
        Transform* transform = trail.GetGameObjectPtr()->QueryTransform();
        if (step != Vector3f(0, 0, 0))
            transform->SetPosition(transform->GetPosition() + step);
        trail.UpdateSceneRegistration();
    }
};

TEST_F(TrailRendererTest, MovingLessThanTheMinimumDistanceAFrameRecordsEverySecondFrame)
{
    TrailRenderer* trail = MakeTrail(0.1f, 100.0f);
    std::vector<uint32_t> counts;
    for (int frame = 0; frame < 9; ++frame) {
        Frame(*trail, frame == 0 ? Vector3f(0, 0, 0) : Vector3f(0.06f, 0, 0), 1.0 / 60.0);
        counts.push_back(trail->GetPointCount());
    }
    // The reset's first step records the start; then every second move of 0.06 passes 0.1.
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4, 5}));
    // A still object records nothing.
    Frame(*trail, Vector3f(0, 0, 0), 1.0 / 60.0);
    EXPECT_EQ(trail->GetPointCount(), 5u);
}

TEST_F(TrailRendererTest, OneSecondOfPointsAtSixtyFramesASecondKeepsAboutSixty)
{
    TrailRenderer* trail = MakeTrail(0.1f, 1.0f);
    for (int frame = 0; frame < 200; ++frame)
        Frame(*trail, Vector3f(0, 1, 0), 1.0 / 60.0);
    EXPECT_GE(trail->GetPointCount(), 59u);
    EXPECT_LE(trail->GetPointCount(), 61u);
    // Newest first, one frame's move apart.
    EXPECT_FLOAT_EQ(trail->GetPoint(0).position.y - trail->GetPoint(1).position.y, 1.0f);
    // A still object's trail shrinks to nothing once its points have lived their time.
    for (int frame = 0; frame < 70; ++frame)
        Frame(*trail, Vector3f(0, 0, 0), 1.0 / 60.0);
    EXPECT_EQ(trail->GetPointCount(), 0u);
}

TEST_F(TrailRendererTest, TwoStoredPointsMakeARibbonOfHeadNewestAndOldestAllDrawn)
{
    TrailRenderer* trail = MakeTrail(0.1f, 100.0f);
    trail->SetStartWidth(0.0f);
    trail->SetEndWidth(0.0f);
    Frame(*trail, Vector3f(0, 0, -5), 0.02);
    Frame(*trail, Vector3f(1, 0, 0), 0.02);
    ASSERT_EQ(trail->GetPointCount(), 2u);
    // The head has moved on since the last step.
    trail->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(1, 0.05f, -5));
    Camera* camera = MakeCamera();
    Prepare({trail}, *camera, kRendererTrail);
    const std::vector<StripVertex> vertices = BuiltVertices(*trail);
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0].position, Vector3f(1, 0.05f, -5));
    EXPECT_EQ(vertices[2].position, Vector3f(1, 0, -5));
    EXPECT_EQ(vertices[4].position, Vector3f(0, 0, -5));

    m_Device.draws.clear();
    BatchInstance instance;
    instance.source = trail;
    RenderBatchData batch;
    batch.instances = &instance;
    batch.count = 1;
    ShaderPassContext context;
    trail->RenderBatch(batch, context);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].ranges.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].vertexCount, 6u);
}

TEST_F(TrailRendererTest, ClearDrawsNothingAndKeepsTheBounds)
{
    TrailRenderer* trail = MakeTrail(0.1f, 100.0f);
    for (int frame = 0; frame < 4; ++frame)
        Frame(*trail, Vector3f(0, 0, -2), 0.02);
    ASSERT_EQ(trail->GetPointCount(), 4u);
    const AABB before = trail->GetWorldAABB();
    // The box reaches back to the world origin and out by half the width around the points.
    EXPECT_EQ(before.GetMax(), Vector3f(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(before.GetMin(), Vector3f(-0.5f, -0.5f, -8.5f));
    trail->Clear();
    EXPECT_EQ(trail->GetPointCount(), 0u);
    Camera* camera = MakeCamera();
    Prepare({trail}, *camera, kRendererTrail);
    EXPECT_FALSE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(trail->GetStripCache().chunk));
    trail->SetTransformDirty();
    const AABB after = trail->GetWorldAABB();
    EXPECT_EQ(after.m_Center, before.m_Center);
    EXPECT_EQ(after.m_Extent, before.m_Extent);
}

TEST_F(TrailRendererTest, AutodestructWaitsForATrailThatOnceHadTwoPoints)
{
    // Never two points: a still object with the flag set.
    TrailRenderer* still = MakeTrail(0.1f, 0.5f);
    still->SetAutodestruct(true);
    for (int frame = 0; frame < 60; ++frame)
        Frame(*still, Vector3f(0, 0, 0), 0.02);
    EXPECT_EQ(m_Delayed->GetCallCount(), 0u);

    // Two points, then the object stops and they expire: one destruction is queued.
    TrailRenderer* moving = MakeTrail(0.1f, 0.5f);
    moving->SetAutodestruct(true);
    Frame(*moving, Vector3f(1, 0, 0), 0.02);
    Frame(*moving, Vector3f(1, 0, 0), 0.02);
    ASSERT_EQ(moving->GetPointCount(), 2u);
    EXPECT_EQ(m_Delayed->GetCallCount(), 0u);
    for (int frame = 0; frame < 60; ++frame)
        Frame(*moving, Vector3f(0, 0, 0), 0.02);
    EXPECT_EQ(moving->GetPointCount(), 0u);
    EXPECT_EQ(m_Delayed->GetCallCount(), 1u);
    const int object = moving->GetGameObjectPtr()->GetInstanceID();
    m_Delayed->Update(kDelayedCallDestroy);
    EXPECT_EQ(ResolveNullable(object), nullptr);
}
