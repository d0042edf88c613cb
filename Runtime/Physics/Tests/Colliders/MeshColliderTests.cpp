#include "Runtime/Physics/Tests/Support/MeshColliderFixture.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace mesh_collider_tests {

PxMeshScale ScaleOf(const Collider& collider, PxBase** mesh = nullptr)
{
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    const PxShape* shape = collider.GetShape();
    if (shape && shape->getTriangleMeshGeometry(triangles)) {
        if (mesh)
            *mesh = triangles.triangleMesh;
        return triangles.scale;
    }
    if (shape && shape->getConvexMeshGeometry(convex)) {
        if (mesh)
            *mesh = convex.convexMesh;
        return convex.scale;
    }
    ADD_FAILURE() << "no mesh shape";
    return PxMeshScale();
}

using MeshColliderTest = MeshPhysicsTest;

TEST_F(MeshColliderTest, AScaledObjectUsesTheSharedMeshUnderItsScale)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 1, 0));
    TransformOf(block).SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& collider = AddMeshCollider(block, cube);
    ASSERT_NE(collider.GetShape(), nullptr);
    PxBase* mesh = nullptr;
    const PxMeshScale scale = ScaleOf(collider, &mesh);
    EXPECT_EQ(scale.scale, PxVec3(2, 2, 2));
    EXPECT_TRUE(collider.UsesSharedMesh());
    EXPECT_EQ(reinterpret_cast<PhysicsMeshHandle>(mesh), cube.GetCollisionMeshCache().GetCachedTriangleMesh());
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    // One cook for the mesh, shared by a second collider.
    GameObject& other = MakeObject("Other", Vector3f(4, 1, 0));
    AddMeshCollider(other, cube);
    EXPECT_EQ(CountPhysicsKitCalls("PxCooking::cookTriangleMesh"), 1u);
}

// With the renderers' mesh filter registered too.
class MeshColliderBesideFilterTest : public MeshPhysicsTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        MeshPhysicsTest::RegisterMoreClassCallbacks();
        RegisterClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr,
                               nullptr);
    }
    void RegisterMoreMessages() override
    {
        MeshPhysicsTest::RegisterMoreMessages();
        MeshFilter::InitializeClass();
    }
};

// A collider added beside a mesh filter takes the filter's mesh; one added without a filter names none.
TEST_F(MeshColliderBesideFilterTest, AColliderAddedBesideAMeshFilterTakesItsMesh)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 1, 0));
    auto* filter = static_cast<MeshFilter*>(AddComponentByName(block, "MeshFilter"));
    ASSERT_NE(filter, nullptr);
    filter->SetSharedMesh(PPtr<Mesh>(&cube));
    auto* collider = static_cast<MeshCollider*>(AddComponentByName(block, "MeshCollider"));
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetSharedMesh(), PPtr<Mesh>(&cube));
    EXPECT_NE(collider->GetShape(), nullptr);

    GameObject& bare = MakeObject("Bare", Vector3f(4, 1, 0));
    auto* alone = static_cast<MeshCollider*>(AddComponentByName(bare, "MeshCollider"));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->GetSharedMesh().GetInstanceID(), 0);
}

TEST_F(MeshColliderTest, ASkewingTransformCooksItsOwnMeshOrNeedsAReadableOne)
{
    Mesh& cube = MakeCube();
    GameObject& parent = MakeObject("Parent", Vector3f(0, 0, 0));
    TransformOf(parent).SetLocalScale(Vector3f(1, 3, 1));
    GameObject& child = MakeObject("Child", Vector3f(0, 0, 0));
    TransformOf(child).SetParent(&TransformOf(parent), kParentKeepLocalPose);
    TransformOf(child).SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
    MeshCollider& collider = AddMeshCollider(child, cube);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh());
    EXPECT_EQ(ScaleOf(collider).scale, PxVec3(1, 1, 1));
    EXPECT_EQ(cube.GetCollisionMeshCache().GetCachedTriangleMesh(), 0u);

    Mesh& locked = MakeCube("Locked");
    locked.SetIsReadable(false);
    GameObject& second = MakeObject("Second", Vector3f(0, 0, 0));
    TransformOf(second).SetParent(&TransformOf(parent), kParentKeepLocalPose);
    TransformOf(second).SetLocalRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f));
    MeshCollider& refused = AddMeshCollider(second, locked);
    EXPECT_EQ(refused.GetShape(), nullptr);
    EXPECT_EQ(CountReports("This MeshCollider requires the mesh to be marked as readable in order to be usable with "
                           "the given transform."),
              1u);
}

TEST_F(MeshColliderTest, AConcaveMeshUnderAMovingBodyIsRefusedAtTheNextStep)
{
    Mesh& cube = MakeCube();
    GameObject& body = MakeObject("Block 1", Vector3f(0, 5, 0), "Rigidbody");
    MeshCollider& collider = AddMeshCollider(body, cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(CountReports("no longer supported"), 0u);
    m_Manager->Step(0.02f);
    ASSERT_EQ(CountReports("no longer supported"), 1u);
    const std::string& text = g_Reports.back().message;
    EXPECT_EQ(text.rfind("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orbel 5.\n"
                         "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the "
                         "Rigidbody component. ",
                         0),
              0u);
    const std::string ending = " Mesh asset path \"\" Mesh name \"Cube\"";
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    // Reported once: the queue empties.
    m_Manager->Step(0.02f);
    EXPECT_EQ(CountReports("no longer supported"), 1u);

    // A kinematic body carries the triangle mesh; made dynamic again it drops it.
    Rigidbody& rigidbody = *Find<Rigidbody>(body);
    rigidbody.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    rigidbody.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Convex is fine anywhere.
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);
}

TEST_F(MeshColliderTest, ConcaveTriggersAreRefused)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(block, cube, true);
    collider.SetIsTrigger(true);
    EXPECT_TRUE(collider.GetIsTrigger());
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex());
    GameObject& other = MakeObject("Other", Vector3f(3, 0, 0));
    MeshCollider& concave = AddMeshCollider(other, cube);
    concave.SetIsTrigger(true);
    EXPECT_FALSE(concave.GetIsTrigger());
    EXPECT_EQ(CountReports("Triggers on concave MeshColliders are not supported"), 2u);
}

TEST_F(MeshColliderTest, TheSameMeshAgainChangesNothingUntilTheMeshChanges)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(block, cube);
    const PxShape* first = collider.GetShape();
    ASSERT_NE(first, nullptr);
    ClearPhysicsKitCallLog();
    collider.SetSharedMesh(PPtr<Mesh>(&cube));
    EXPECT_EQ(CountPhysicsKitCalls("PxRigidActor::createShape"), 0u);
    collider.OnMeshModified();
    collider.SetSharedMesh(PPtr<Mesh>(&cube));
    EXPECT_EQ(CountPhysicsKitCalls("PxRigidActor::createShape"), 1u);
    // A deleted mesh takes the shape with it.
    collider.OnMeshDeleted();
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliderTest, ScaleChangesReplaceTheMeshScale)
{
    Mesh& cube = MakeCube();
    GameObject& block = MakeObject("Block", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(block, cube, true);
    TransformOf(block).SetLocalScale(Vector3f(1, 2, 3));
    EXPECT_EQ(ScaleOf(collider).scale, PxVec3(1, 2, 3));
    TransformOf(block).SetLocalScale(Vector3f(0, 2, 3));
    EXPECT_EQ(CountReports("Setting scale failed, ignoring request. Please check all scaling axes are non-zero."), 1u);
    EXPECT_EQ(ScaleOf(collider).scale, PxVec3(1, 2, 3));
}
} // namespace mesh_collider_tests
