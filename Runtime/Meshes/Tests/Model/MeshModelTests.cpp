#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

using MeshModelTests = MeshTest;

namespace {
const std::vector<Vector3f> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
}

TEST_F(MeshModelTests, NewMeshHasOneEmptySubMeshAndNoGeometry)
{
    Mesh* mesh = NewMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetClassID(), 43);
    EXPECT_STREQ(ClassIDToName(43), "Mesh");
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, 0); // triangles
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetIndexCount(), 0u);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetChangeFlags(), kMeshVerticesDirty | kMeshIndicesDirty);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
}

TEST_F(MeshModelTests, EditingWhileAnotherHolderHasTheGeometryWorksOnACopy)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, kTriangle);
    SetIndices(*mesh, {0, 1, 2});

    // Without another holder the block is the mesh's own and stays.
    MeshGeometryData* own = &mesh->GetSharedData();
    mesh->UnshareMeshData();
    EXPECT_EQ(&mesh->GetSharedData(), own);

    MeshGeometryData* held = mesh->AcquireSharedData();
    EXPECT_EQ(held->GetRefCount(), 2);
    mesh->UnshareMeshData();
    ASSERT_NE(&mesh->GetSharedData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
    mesh->GetVertexBegin().Set(Vector3f(5, 5, 5));
    mesh->GetSharedData().indexBuffer[0] = 2;

    uint32_t stride = 0;
    Vector3f first;
    std::memcpy(&first, held->vertexData.GetChannelData(kShaderChannelVertex, 0, stride), sizeof(first));
    EXPECT_EQ(first, Vector3f(0, 0, 0));
    EXPECT_EQ(held->indexBuffer[0], 0);
    EXPECT_EQ(mesh->GetSharedData().subMeshes.size(), held->subMeshes.size());
    EXPECT_EQ(mesh->GetSharedData().vertexData.GetChannelsLayout(), held->vertexData.GetChannelsLayout());
    // The holder's release frees the old block (the address sanitizer flavour sees a leak or a double free).
    held->Release();
}

TEST_F(MeshModelTests, CollisionCacheGoesStaleOnlyForPositionsOrIndicesOfABuiltMesh)
{
    SetPhysicsModuleInterface(&m_Physics);
    Mesh* mesh = NewMesh();
    CollisionMeshCache& cache = mesh->GetCollisionMeshCache();

    mesh->SetChannelsDirty(1u << kShaderChannelVertex, true);
    EXPECT_FALSE(cache.IsStale()); // nothing built yet

    EXPECT_EQ(cache.GetTriangleMesh(*mesh), 1u);
    EXPECT_EQ(cache.GetTriangleMesh(*mesh), 1u); // cached
    mesh->SetChannelsDirty(1u << kShaderChannelNormal, false);
    EXPECT_FALSE(cache.IsStale());
    mesh->SetChannelsDirty(0, true);
    EXPECT_TRUE(cache.IsStale());

    Mesh* other = NewMesh();
    other->GetCollisionMeshCache().GetConvexMesh(*other);
    other->SetChannelsDirty(1u << kShaderChannelVertex, false);
    EXPECT_TRUE(other->GetCollisionMeshCache().IsStale());
    EXPECT_EQ(m_Physics.log, (std::vector<std::string>{"create triangle 1", "create convex 2"}));
}

TEST_F(MeshModelTests, SetChannelsDirtyMarksTheChangeAndTellsTheUsers)
{
    Mesh* mesh = NewMesh();
    TestMeshUser* user = Produce<TestMeshUser>();
    mesh->AddObjectUser(user->meshNode);
    mesh->SetChangeFlags(0);
    mesh->SetChannelsDirty(1u << kShaderChannelNormal, false);
    EXPECT_EQ(mesh->GetChangeFlags(), uint32_t(kMeshVerticesDirty));
    mesh->SetChannelsDirty(0, true);
    EXPECT_EQ(mesh->GetChangeFlags(), uint32_t(kMeshVerticesDirty | kMeshIndicesDirty));
    EXPECT_EQ(user->received, (std::vector<std::string>{"OnDidModifyMesh linked", "OnDidModifyMesh linked"}));
}

TEST_F(MeshModelTests, PrebuildMakesTheTriangleMeshBeforeTheConvexOneAndOnlyOnce)
{
    SetPhysicsModuleInterface(&m_Physics);
    Mesh* mesh = NewMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBuildConvex | kMeshUsageBuildTriangle);
    mesh->AwakeAfterLoadInBackground();
    mesh->AwakeAfterLoadInBackground();
    EXPECT_EQ(m_Physics.log, (std::vector<std::string>{"create triangle 1", "create convex 2"}));

    Mesh* convexOnly = NewMesh();
    convexOnly->SetMeshUsageFlags(kMeshUsageBuildConvex);
    convexOnly->GetCollisionMeshCache().Prebuild(*convexOnly);
    EXPECT_EQ(convexOnly->GetCollisionMeshCache().GetCachedTriangleMesh(), 0u);
    EXPECT_EQ(convexOnly->GetCollisionMeshCache().GetCachedConvexMesh(), 3u);
}

TEST_F(MeshModelTests, WithoutAPhysicsModuleNothingIsBuiltOrReleased)
{
    Mesh* mesh = NewMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBuildConvex | kMeshUsageBuildTriangle);
    mesh->AwakeAfterLoadInBackground();
    CollisionMeshCache& cache = mesh->GetCollisionMeshCache();
    EXPECT_EQ(cache.GetTriangleMesh(*mesh), 0u);
    mesh->SetChannelsDirty(1, false);
    EXPECT_FALSE(cache.IsStale());
    cache.Release();
}

TEST_F(MeshModelTests, CleanUpTellsUsersBeforeUnlinkingThemAndReleasesCollisionMeshesOnce)
{
    SetPhysicsModuleInterface(&m_Physics);
    Mesh* mesh = NewMesh();
    mesh->SetMeshUsageFlags(kMeshUsageBuildConvex | kMeshUsageBuildTriangle);
    mesh->AwakeAfterLoadInBackground();
    TestMeshUser* first = Produce<TestMeshUser>();
    TestMeshUser* second = Produce<TestMeshUser>();
    mesh->AddObjectUser(first->meshNode);
    mesh->AddObjectUser(second->meshNode);
    TestBoundsListener listener;
    mesh->AddBoundsListener(listener);
    mesh->SetChangeFlags(0);

    mesh->PrepareForDeletion();
    for (TestMeshUser* user : {first, second}) {
        EXPECT_EQ(user->received, (std::vector<std::string>{"OnDidModifyMeshDelete linked"}));
        EXPECT_FALSE(user->meshNode.IsLinked());
    }
    EXPECT_EQ(listener.log, (std::vector<std::string>{"deleted"}));
    EXPECT_EQ(m_Physics.log,
              (std::vector<std::string>{"create triangle 1", "create convex 2", "release 1", "release 2"}));
    EXPECT_EQ(mesh->GetChangeFlags(), uint32_t(kMeshVerticesDirty | kMeshIndicesDirty));
    mesh->GetCollisionMeshCache().Release();
    EXPECT_EQ(m_Physics.log.size(), 4u);
}

TEST_F(MeshModelTests, BoundsChangesReachUsersAndListeners)
{
    Mesh* mesh = NewMesh();
    TestMeshUser* user = Produce<TestMeshUser>();
    mesh->AddObjectUser(user->meshNode);
    TestBoundsListener listener;
    mesh->AddBoundsListener(listener);
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(user->received, (std::vector<std::string>{"OnDidModifyMeshBounds linked"}));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"bounds"}));
}

TEST_F(MeshModelTests, PrimitiveTypeNames)
{
    EXPECT_STREQ(GetPrimitiveTypeName(1), "TriangleStrip");
    EXPECT_STREQ(GetPrimitiveTypeName(5), "Points");
    EXPECT_STREQ(GetPrimitiveTypeName(6), "Unknown type");
    EXPECT_STREQ(GetPrimitiveTypeName(-1), "Unknown type");
}

TEST_F(MeshModelTests, BlendShapeChannelLookupFindsTheFirstExactName)
{
    Mesh* mesh = NewMesh();
    auto& channels = mesh->GetBlendShapeData().channels;
    for (const char* name : {"Smile", "Blink", "Smile", "smile"}) {
        channels.emplace_back();
        channels.back().name.Set(name, kMemDynamicArray);
    }
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("Smile"), 0);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("Blink"), 1);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("smile"), 3);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("Smil"), -1);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("Smiles"), -1);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex(""), -1);
}
