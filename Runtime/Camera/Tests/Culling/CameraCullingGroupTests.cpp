// A camera's culling runs the culling groups: its frustum decides the visibility of the groups that target it, the
// distances count from a reference transform, and renderers or drawings that the groups' event handlers add are culled
// by the same pass (the node lists are taken again after the handlers ran, never pointing into arrays they grew).
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace camera_culling_group_tests {
namespace {
class SceneSource : public TestRenderNodeSource
{
public:
    explicit SceneSource(const Vector3f& centre)
    {
        m_WorldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        handle = GetRendererNodeScene()->AddRenderer(this);
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }

    SceneHandle handle = kInvalidSceneHandle;
};

int g_Delivered = 0;
// What a script's handler does on the first events it hears: many renderers and a drawing, enough to move the
// scene's arrays.
std::vector<std::unique_ptr<SceneSource>> g_AddedByHandler;

void AddRenderersOnEvents(CullingGroup&, const CullingGroupEvent*, int count)
{
    g_Delivered += count;
    if (count == 0 || !g_AddedByHandler.empty())
        return;
    for (int i = 0; i < 200; ++i)
        g_AddedByHandler.push_back(std::make_unique<SceneSource>(Vector3f(0.0f, 0.0f, 10.0f + 0.01f * i)));
    for (int i = 0; i < 50; ++i)
        GetRendererNodeScene()->AddIntermediateRenderer(new TestRenderNodeSource, 0,
                                                        AABB(Vector3f(0.0f, 0.0f, 12.0f), Vector3f(1, 1, 1)));
}

// The cameras look along +z from the origin.
class CameraCullingGroupTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateProcessRendererNodeScene();
        CreateProcessCullingGroupRegistry();
        g_Delivered = 0;
        GetCullingGroupRegistry()->SetEventSender(&AddRenderersOnEvents);
    }
    void TearDown() override
    {
        DestroyProcessCullingGroupRegistry();
        g_AddedByHandler.clear();
        DestroyProcessRendererNodeScene();
        CameraTest::TearDown();
    }

    CullingGroup& MakeGroup(Camera& target)
    {
        CullingGroup& group = *GetCullingGroupRegistry()->CreateGroup();
        group.SetBoundingSpheres(m_Spheres.data(), static_cast<int>(m_Spheres.size()), nullptr);
        group.SetTargetCamera(target.GetInstanceID());
        return group;
    }

    std::vector<Sphere> m_Spheres = {Sphere(Vector3f(0, 0, 20), 1.0f), Sphere(Vector3f(0, 0, -20), 1.0f),
                                     Sphere(Vector3f(100, 0, 20), 1.0f)};
};
} // namespace

TEST_F(CameraCullingGroupTest, TheTargetsFrustumDecidesAndDistancesCountFromTheReferenceTransform)
{
    Camera* camera = MakeCamera("Target");
    Camera* other = MakeCamera("Other");
    CullingGroup& group = MakeGroup(*camera);
    const float distances[] = {10.0f, std::numeric_limits<float>::infinity()};
    group.SetBoundingDistances(distances, 2);
    GameObject* marker = CreateGameObjectWithComponents("Marker", "Transform", nullptr);
    Transform* reference = static_cast<Transform*>(marker->FindComponentExactClass(Transform::kClassID));
    reference->SetPosition(Vector3f(0.0f, 0.0f, -25.0f));
    group.SetDistanceReferenceTransform(reference->GetInstanceID());

    CullResults results;
    camera->Cull(results);
    // Only the sphere in front is seen; from -25 the one behind the camera is the near one.
    EXPECT_EQ(group.GetCurrentState(0), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(group.GetCurrentState(1), 0);
    EXPECT_EQ(group.GetCurrentState(2), 1);
    other->Cull(results);
    EXPECT_EQ(group.GetCurrentState(0), 1);
    // A transform that went falls back to the reference point (the origin).
    DestroyObjectWithChecks(marker);
    camera->Cull(results);
    EXPECT_EQ(group.GetCurrentState(0), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(group.GetCurrentState(1), 1);
}

TEST_F(CameraCullingGroupTest, WhatTheEventHandlersAddIsCulledBySamePass)
{
    Camera* camera = MakeCamera();
    SceneSource before(Vector3f(0.0f, 0.0f, 30.0f));
    MakeGroup(*camera);
    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(g_Delivered, 1);
    ASSERT_EQ(g_AddedByHandler.size(), 200u);
    EXPECT_EQ(results.visibleObjects.size(), 1u + 200u + 50u);
    // No events the second time: nothing is taken again, and the same objects are seen.
    camera->Cull(results);
    EXPECT_EQ(g_Delivered, 1);
    EXPECT_EQ(results.visibleObjects.size(), 1u + 200u + 50u);
    GetRendererNodeScene()->ClearIntermediateRenderers();
}
} // namespace camera_culling_group_tests
