#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/MeshColliderFixture.h"

#include <limits>

namespace physics_scene_queries_tests {

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
const Vector3f kDown(0, -1, 0);
const Vector3f kAlongX(1, 0, 0);

class PhysicsSceneQueriesTest : public MeshPhysicsTest
{
protected:
    PhysicsSceneQueries& Queries() { return m_Manager->GetSceneQueries(); }

    Collider& Box(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1))
    {
        GameObject& object = MakeObject(name, position, "BoxCollider");
        auto* box = Find<BoxCollider>(object);
        box->SetSize(size);
        return *box;
    }
    // A row of unit boxes along x from x = 2 on, spaced by `step`.
    std::vector<Collider*> Row(int count, float step = 2.0f)
    {
        std::vector<Collider*> boxes;
        for (int i = 0; i < count; ++i)
            boxes.push_back(&Box("Row", Vector3f(2.0f + step * float(i), 0, 0)));
        return boxes;
    }
};

TEST_F(PhysicsSceneQueriesTest, ARayCastFindsTheNearestColliderWithItsHitRecord)
{
    Collider& ground = Box("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    RaycastHit hit;
    ASSERT_TRUE(Queries().Raycast(Vector3f(1, 4, 2), kDown, 10.0f, hit, kAllLayers, 0));
    EXPECT_EQ(hit.collider, &ground);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit.faceIndex, -1);
    EXPECT_TRUE(Queries().RaycastTest(Vector3f(1, 4, 2), kDown, 10.0f, kAllLayers, 0));
    // Too short, or another layer.
    EXPECT_FALSE(Queries().Raycast(Vector3f(1, 4, 2), kDown, 3.0f, hit, kAllLayers, 0));
    EXPECT_FALSE(Queries().RaycastTest(Vector3f(1, 4, 2), kDown, 10.0f, ~1u, 0));
}

// The kit finds a ray that starts inside a box at distance 0: the post-filter drops it. A sweep that starts
// overlapped keeps it, with no point and no uv.
TEST_F(PhysicsSceneQueriesTest, StartingInsideAColliderIsNoRayHitButASweepHitAtZero)
{
    Collider& box = Box("Box", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    RaycastHit hit;
    EXPECT_FALSE(Queries().Raycast(Vector3f(0, 0, 0), kAlongX, 10.0f, hit, kAllLayers, 0));
    EXPECT_TRUE(Queries().RaycastAll(Vector3f(0, 0, 0), kAlongX, 10.0f, kAllLayers, 0).empty());
    const dynamic_array<RaycastHit>& swept =
        Queries().CapsuleCastAll(Vector3f(0, -0.5f, 0), Vector3f(0, 0.5f, 0), 0.25f, kAlongX, 10.0f, kAllLayers, 0);
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].collider, &box);
    EXPECT_EQ(swept[0].distance, 0.0f);
    EXPECT_EQ(swept[0].point, Vector3f(0, 0, 0));
    EXPECT_EQ(swept[0].uv, Vector2f(0, 0));
}

TEST_F(PhysicsSceneQueriesTest, NonAllocatingFormsStopWhenTheArrayIsFull)
{
    Row(5);
    RaycastHit results[4];
    results[2].distance = -7.0f;
    EXPECT_EQ(Queries().RaycastNonAlloc(Vector3f(0, 0, 0), kAlongX, results, 2, 100.0f, kAllLayers, 0), 2);
    EXPECT_NE(results[0].collider, nullptr);
    EXPECT_NE(results[1].collider, nullptr);
    EXPECT_EQ(results[2].distance, -7.0f);
    EXPECT_EQ(Queries().RaycastNonAlloc(Vector3f(0, 0, 0), kAlongX, results, 0, 100.0f, kAllLayers, 0), 0);
    EXPECT_EQ(Queries().RaycastNonAlloc(Vector3f(0, 0, 0), kAlongX, nullptr, 3, 100.0f, kAllLayers, 0), 0);
    EXPECT_EQ(Queries().RaycastAll(Vector3f(0, 0, 0), kAlongX, 100.0f, kAllLayers, 0).size(), 5u);
    Collider* colliders[3] = {};
    EXPECT_EQ(Queries().OverlapBoxNonAlloc(Vector3f(6, 0, 0), Vector3f(5, 1, 1), Quaternionf::Identity(), colliders, 3,
                                           kAllLayers, 0),
              3);
    EXPECT_EQ(Queries().OverlapBox(Vector3f(6, 0, 0), Vector3f(5, 1, 1), Quaternionf::Identity(), kAllLayers, 0).size(),
              5u);
}

TEST_F(PhysicsSceneQueriesTest, AnInfiniteRayReachesAsFarAsTheLargestFloat)
{
    Box("Far", Vector3f(5000, 0, 0));
    RaycastHit hit;
    EXPECT_TRUE(
        Queries().Raycast(Vector3f(0, 0, 0), kAlongX, std::numeric_limits<float>::infinity(), hit, kAllLayers, 0));
    EXPECT_TRUE(Queries().Raycast(Vector3f(0, 0, 0), kAlongX, std::numeric_limits<float>::max(), hit, kAllLayers, 0));
    EXPECT_FALSE(
        Queries().Raycast(Vector3f(0, 0, 0), kAlongX, std::numeric_limits<float>::quiet_NaN(), hit, kAllLayers, 0));
}

TEST_F(PhysicsSceneQueriesTest, TriggerModesFollowTheSettingsOrOverrideThem)
{
    Collider& sensor = Box("Sensor", Vector3f(3, 0, 0));
    sensor.SetIsTrigger(true);
    struct Case
    {
        bool global;
        int mode;
        bool hits;
    };
    const Case cases[] = {{true, 0, true},  {false, 0, false}, {true, 1, false},
                          {false, 2, true}, {true, 7, true},   {false, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_Manager->SetQueriesHitTriggers(c.global);
        RaycastHit hit;
        EXPECT_EQ(Queries().Raycast(Vector3f(0, 0, 0), kAlongX, 10.0f, hit, kAllLayers, c.mode), c.hits);
        EXPECT_EQ(Queries().CheckSphere(Vector3f(3, 0, 0), 0.1f, kAllLayers, c.mode), c.hits);
    }
}

TEST_F(PhysicsSceneQueriesTest, ABodyWithCollisionsOffIsNeverHit)
{
    GameObject& crate = MakeObject("Crate", Vector3f(3, 0, 0), "Rigidbody", "BoxCollider");
    Find<Rigidbody>(crate)->SetDetectCollisions(false);
    RaycastHit hit;
    EXPECT_FALSE(Queries().Raycast(Vector3f(0, 0, 0), kAlongX, 10.0f, hit, kAllLayers, 0));
    EXPECT_TRUE(Queries().OverlapSphere(Vector3f(3, 0, 0), 1.0f, kAllLayers, 0).empty());
    EXPECT_FALSE(Queries().CheckBox(Vector3f(3, 0, 0), Vector3f(1, 1, 1), Quaternionf::Identity(), kAllLayers, 0));
    Find<Rigidbody>(crate)->SetDetectCollisions(true);
    EXPECT_TRUE(Queries().Raycast(Vector3f(0, 0, 0), kAlongX, 10.0f, hit, kAllLayers, 0));
}

TEST_F(PhysicsSceneQueriesTest, AMeshHitNamesItsOwnTriangle)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 0, 0));
    AddMeshCollider(block, cube);
    RaycastHit hit;
    // Straight down onto the top face (+y: triangles 6 and 7 of the cube's order).
    ASSERT_TRUE(Queries().Raycast(Vector3f(0.2f, 5, 0.1f), kDown, 10.0f, hit, kAllLayers, 0));
    EXPECT_TRUE(hit.faceIndex == 6 || hit.faceIndex == 7) << hit.faceIndex;
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_GE(hit.uv.x, 0.0f);
    EXPECT_LE(hit.uv.x + hit.uv.y, 1.0f + 1e-5f);
    // From the -x side: triangles 0 and 1.
    ASSERT_TRUE(Queries().Raycast(Vector3f(-5, 0.1f, 0.2f), kAlongX, 10.0f, hit, kAllLayers, 0));
    EXPECT_TRUE(hit.faceIndex == 0 || hit.faceIndex == 1) << hit.faceIndex;
}

TEST_F(PhysicsSceneQueriesTest, EqualCapsuleEndsAreASphere)
{
    Box("Box", Vector3f(0, 0, 0));
    EXPECT_TRUE(Queries().CheckSphere(Vector3f(0.8f, 0, 0), 0.5f, kAllLayers, 0));
    EXPECT_FALSE(Queries().CheckSphere(Vector3f(1.2f, 0, 0), 0.5f, kAllLayers, 0));
    for (float x : {0.8f, 1.2f}) {
        EXPECT_EQ(Queries().CheckCapsule(Vector3f(x, 0, 0), Vector3f(x, 0, 0), 0.5f, kAllLayers, 0),
                  Queries().CheckSphere(Vector3f(x, 0, 0), 0.5f, kAllLayers, 0));
    }
    const CapsuleBetween capsule = MakeCapsuleBetween(Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0.5f);
    EXPECT_EQ(capsule.geometry.halfHeight, 0.0f);
    EXPECT_EQ(capsule.pose.q.z, 1.0f);
    EXPECT_EQ(capsule.pose.q.w, 0.0f);
    // A sphere cast from above lands on the box's top.
    RaycastHit hit;
    ASSERT_TRUE(Queries().CapsuleCast(Vector3f(0, 3, 0), Vector3f(0, 3, 0), 0.25f, kDown, 10.0f, hit, kAllLayers, 0));
    EXPECT_NEAR(hit.distance, 2.25f, 1e-3f);
    EXPECT_EQ(hit.uv, Vector2f(0, 0));
}

TEST_F(PhysicsSceneQueriesTest, ABodySweepKeepsAtMost128Hits)
{
    Row(130, 1.5f);
    GameObject& crate = MakeObject("Crate", Vector3f(0, 0, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(crate);
    body.SetIsKinematic(true);
    PxRigidActor& actor = *body.GetActor();
    const dynamic_array<RaycastHit>& hits = Queries().SweepTestAll(actor, kAlongX, 1000.0f, kAllLayers, 0);
    EXPECT_EQ(hits.size(), 128u);
    for (const RaycastHit& hit : hits)
        EXPECT_NE(hit.collider, Find<BoxCollider>(crate));
    RaycastHit first;
    ASSERT_TRUE(Queries().SweepTest(actor, kAlongX, 1000.0f, first, kAllLayers, 0));
    EXPECT_NEAR(first.distance, 1.0f, 1e-3f);
}
} // namespace physics_scene_queries_tests

namespace physics_scene_queries_tests {
TEST_F(PhysicsSceneQueriesTest, ACollidersOwnRayAndBoundsAndABodysSweepUseItsLayerRow)
{
    Collider& box = Box("Box", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    Box("Other", Vector3f(5, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(box.Raycast(Vector3f(-5, 0, 0), kAlongX, std::numeric_limits<float>::infinity(), hit));
    EXPECT_EQ(hit.collider, &box);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    // From inside: distance 0 is no hit. The other box is never this collider's.
    EXPECT_FALSE(box.Raycast(Vector3f(0, 0, 0), kAlongX, 10.0f, hit));
    EXPECT_FALSE(box.Raycast(Vector3f(5, 5, 0), kDown, 10.0f, hit));
    Vector3f closest;
    float squared = 0;
    box.ClosestPointOnBounds(Vector3f(3, 0, 0), closest, squared);
    EXPECT_NEAR(closest.x, 1.0f, 1e-4f);
    EXPECT_NEAR(squared, 4.0f, 1e-3f);

    GameObject& crate = MakeObject("Crate", Vector3f(-5, 0, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(crate);
    body.SetIsKinematic(true);
    ASSERT_TRUE(body.SweepTest(kAlongX, 100.0f, hit, 0));
    EXPECT_EQ(hit.collider, &box);
    EXPECT_EQ(body.SweepTestAll(kAlongX, 100.0f, 0).size(), 2u);
    // Layer 0 no longer meets layer 1: the sweep passes through the boxes put there.
    box.GetGameObject().SetLayer(1);
    m_Manager->IgnoreLayerCollision(0, 1, true);
    ASSERT_TRUE(body.SweepTest(kAlongX, 100.0f, hit, 0));
    EXPECT_NE(hit.collider, &box);
}
} // namespace physics_scene_queries_tests
