#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/MeshColliderFixture.h"

namespace physics_interface_tests {

class PhysicsInterfaceTest : public MeshPhysicsTest
{
protected:
    RaycastInterface& Rays()
    {
        RaycastInterface* rays = GetRaycastInterface();
        EXPECT_NE(rays, nullptr);
        return *rays;
    }
    static BatchRaycastRay Segment(const Vector3f& start, const Vector3f& end)
    {
        BatchRaycastRay ray;
        ray.start = start;
        ray.end = end;
        return ray;
    }
};

TEST_F(PhysicsInterfaceTest, TheModulePublishesBothTablesAndWithdrawsThem)
{
    EXPECT_NE(GetPhysicsModuleInterface(), nullptr);
    EXPECT_NE(GetRaycastInterface(), nullptr);
    ModuleCallbacks::Get().cleanup.Invoke();
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    EXPECT_EQ(GetPhysicsModuleInterface(), nullptr);
    ModuleCallbacks::Get().initialize.Invoke();
}

// Triggers never count; a zero-length segment is skipped and the next keeps its own index.
TEST_F(PhysicsInterfaceTest, BatchRaycastsSkipTriggersAndEmptySegments)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
    Find<BoxCollider>(ground)->SetSize(Vector3f(20, 1, 20));
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 2, 0), "BoxCollider");
    Find<BoxCollider>(sensor)->SetIsTrigger(true);
    dynamic_array<BatchRaycastRay> rays;
    rays.push_back(Segment(Vector3f(0, 5, 0), Vector3f(0, -5, 0)));
    rays.push_back(Segment(Vector3f(1, 5, 1), Vector3f(1, 5, 1)));
    rays.push_back(Segment(Vector3f(2, 5, 0), Vector3f(2, -5, 0)));
    rays.push_back(Segment(Vector3f(3, 5, 0), Vector3f(3, 4, 0)));
    // An output array smaller than the rays is enlarged to one slot per ray first.
    dynamic_array<BatchRaycastHit> hits;
    hits.resize_initialized(1);
    for (int mode : {0, 2}) {
        ASSERT_EQ(Rays().BatchRaycast(rays, hits, 0xFFFFFFFFu, true, 16, mode, false), 2);
        EXPECT_EQ(hits.size(), rays.size());
        EXPECT_EQ(hits[0].rayIndex, 0);
        EXPECT_EQ(hits[1].rayIndex, 2);
        EXPECT_NEAR(hits[0].point.y, 0.5f, 1e-4f);
        EXPECT_EQ(hits[0].colliderInstanceID, Find<BoxCollider>(ground)->GetInstanceID());
        EXPECT_EQ(hits[0].bodyInstanceID, Find<BoxCollider>(ground)->GetInstanceID());
    }
    EXPECT_EQ(Rays().BatchRaycast(rays, hits, 0xFFFFFFFFu, true, 0, 0, false), 0);
    // Far from every collider: nothing, after the one candidate search.
    dynamic_array<BatchRaycastRay> far;
    far.push_back(Segment(Vector3f(100, 5, 100), Vector3f(100, 4, 100)));
    EXPECT_EQ(Rays().BatchRaycast(far, hits, 0xFFFFFFFFu, true, 16, 0, false), 0);
}

TEST_F(PhysicsInterfaceTest, AHitNamesTheBodysGameObjectAndRaycastAllAppends)
{
    GameObject& cart = MakeObject("Cart", Vector3f(0, 0, 0), "Rigidbody");
    Find<Rigidbody>(cart)->SetIsKinematic(true);
    GameObject& wheel = MakeObject("Wheel", Vector3f(0, 0, 0));
    TransformOf(wheel).SetParent(&TransformOf(cart));
    AddComponentByName(wheel, "BoxCollider");
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 5), "BoxCollider");
    RaycastHit hit;
    ASSERT_TRUE(Rays().Raycast(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 10.0f, 0xFFFFFFFFu, 0, hit));
    EXPECT_EQ(hit.collider, Find<BoxCollider>(wheel));
    EXPECT_EQ(Rays().GetHitGameObject(hit), &cart);
    ASSERT_TRUE(Rays().Raycast(Vector3f(0, 5, 5), Vector3f(0, -1, 0), 10.0f, 0xFFFFFFFFu, 0, hit));
    EXPECT_EQ(Rays().GetHitGameObject(hit), &wall);
    EXPECT_EQ(Rays().GetHitGameObject(RaycastHit()), nullptr);

    dynamic_array<RaycastHit> all;
    all.push_back(RaycastHit());
    Rays().RaycastAll(Vector3f(0, 0, -5), Vector3f(0, 0, 1), 20.0f, 0xFFFFFFFFu, 0, all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, nullptr);
}

TEST_F(PhysicsInterfaceTest, ModuleSlotsReadStateMaterialsAndMeshes)
{
    PhysicsModuleInterface& physics = *GetPhysicsModuleInterface();
    GameObject& crate = MakeObject("Crate", Vector3f(1, 2, 3), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(crate);
    body.SetVelocity(Vector3f(0, 1, 0));
    float state[13] = {};
    physics.GetRigidbodyState(body, state);
    EXPECT_EQ(state[1], 2.0f);
    EXPECT_EQ(state[6], 1.0f);
    EXPECT_EQ(state[8], 1.0f);
    physics.SetRigidbodyState(body, state);
    EXPECT_EQ(body.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 1, 0));

    EXPECT_EQ(physics.GetColliderMaterial(*Find<BoxCollider>(crate)), 0);
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(block, cube);
    EXPECT_EQ(physics.GetMeshColliderMesh(collider), cube.GetInstanceID());
    // A baked triangle mesh the kit refuses: the mesh cooks its own on first use.
    const uint8_t garbage[16] = {1, 2, 3};
    EXPECT_EQ(physics.CreateMeshFromCookedData(false, garbage, sizeof(garbage)), 0u);
    EXPECT_EQ(physics.CreateMeshFromCookedData(false, nullptr, 16), 0u);
    physics.ReleasePhysicsObject(0);
}
} // namespace physics_interface_tests
