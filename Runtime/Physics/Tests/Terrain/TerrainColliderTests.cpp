#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsSceneQueries.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Terrain colliders over real terrain data through the terrain module's interface: the height field in Bullet, the
// tree colliders' grid, triggers and the terrain data's last message.
namespace terrain_collider_tests {
class TerrainColliderTest : public PhysicsSceneTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        PhysicsSceneTest::RegisterMoreClassCallbacks();
        RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, &TerrainData::InitializeClass,
                               nullptr, &TerrainData::CleanupClass);
        RegisterTerrainColliderClassCallbacks();
    }
    void RegisterMoreMessages() override { TerrainCollider::InitializeClass(); }
    void SetUp() override
    {
        PhysicsSceneTest::SetUp();
        // The modules' tables: the terrain module's and the physics module's, which makes height fields.
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
        ASSERT_NE(GetTerrainModuleInterface(), nullptr);
        ASSERT_NE(GetTerrainPhysicsInterface(), nullptr);
    }
    void TearDown() override
    {
        PhysicsSceneTest::TearDown();
        ModuleCallbacks::Get().cleanup.Invoke();
    }

    // A 33 x 33 heightmap over 32 x 8 x 32 with a cosine hill of half the height range in its middle.
    TerrainData& Hill()
    {
        auto* data = Produce<TerrainData>();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(33);
        std::vector<float> heights(33 * 33);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x) {
                const float d = std::hypot(float(x) - 16, float(y) - 16);
                heights[size_t(y) * 33 + size_t(x)] = d < 12 ? 0.25f * (1 + std::cos(3.1415927f * d / 12)) : 0.0f;
            }
        heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);
        heightmap.SetSize(Vector3f(32, 8, 32));
        return *data;
    }
    TerrainCollider& Collide(GameObject& gameObject, TerrainData& data)
    {
        Component* added = GetTerrainPhysicsInterface()->AddTerrainCollider(gameObject, &data);
        EXPECT_NE(added, nullptr);
        return *static_cast<TerrainCollider*>(added);
    }
    // The height of the first thing a ray straight down from high above hits, and what it hit.
    float RayDown(float x, float z, Collider*& hit)
    {
        RaycastHit found;
        hit = nullptr;
        if (!m_Manager->GetSceneQueries().Raycast(Vector3f(x, 50, z), Vector3f(0, -1, 0), 100, found, 0xFFFFFFFFu, 0))
            return std::numeric_limits<float>::quiet_NaN();
        hit = found.collider;
        return found.point.y;
    }
    static float Surface(TerrainData& data, const Vector3f& position, float x, float z)
    {
        float height = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(GetTerrainModuleInterface()->SampleHeight(&data, position, Vector3f(x, 0, z), height));
        return height;
    }
    static size_t ShapesOn(const dynamic_array<PxRigidStatic*>& actors)
    {
        size_t shapes = 0;
        for (const PxRigidStatic* actor : actors)
            shapes += actor ? actor->getNbShapes() : 0;
        return shapes;
    }
};

TEST_F(TerrainColliderTest, ARayDownHitsTheSurfaceAtTheSampledHeightAlsoAfterAHeightWrite)
{
    TerrainData& data = Hill();
    const Vector3f at(-16, 1, 12);
    GameObject& hill = MakeObject("Hill", at);
    // A turn of the terrain turns neither its field nor where it stands.
    TransformOf(hill).SetRotation(Quaternionf(0, std::sin(0.3f), 0, std::cos(0.3f)));
    TerrainCollider& collider = Collide(hill, data);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eHEIGHTFIELD);
    EXPECT_EQ(collider.GetShape()->getActor()->getGlobalPose().q.w, 1.0f);
    EXPECT_TRUE(collider.IsLinkedToHeightmap());
    EXPECT_EQ(collider.GetInverseSize(), Vector3f(1.0f / 32, 1.0f / 8, 1.0f / 32));

    const auto expectSurface = [&](const char* when) {
        SCOPED_TRACE(when);
        for (float x : {-15.5f, -9.3f, -0.25f, 0.0f, 7.77f, 15.9f})
            for (float z : {12.1f, 20.5f, 28.0f, 33.33f, 43.9f}) {
                Collider* hit = nullptr;
                EXPECT_NEAR(RayDown(x, z, hit), Surface(data, at, x, z), 1e-3f) << x << " " << z;
                EXPECT_EQ(hit, &collider);
            }
    };
    expectSurface("as made");
    // A write of heights reaches the field and the collider is made again on it.
    std::vector<float> step(5 * 5, 0.8f);
    data.GetHeightmap().SetHeights(2, 20, 5, 5, step.data(), false);
    EXPECT_TRUE(collider.IsLinkedToHeightmap());
    Collider* hit = nullptr;
    EXPECT_NEAR(RayDown(-16 + 4, 12 + 22, hit), 1 + 0.8f * 8, 1e-3f);
    expectSurface("after a height write");

    // No size along x makes no field the kit takes: no shape, and an inverse size of 0 there.
    g_Reports.clear();
    data.GetHeightmap().SetSize(Vector3f(0, 8, 32));
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetInverseSize(), Vector3f(0, 1.0f / 8, 1.0f / 32));
    EXPECT_EQ(CountReports("invalid heightfield geometry"), 1u);
    // A size too small for its inverse to be a float reads as no size either.
    data.GetHeightmap().SetSize(Vector3f(32, 1e-40f, 32));
    collider.Create(nullptr);
    EXPECT_EQ(collider.GetInverseSize(), Vector3f(1.0f / 32, 0, 1.0f / 32));
}

TEST_F(TerrainColliderTest, TreeCountsSizeTheGridAndPositionsChooseTheCell)
{
    struct Grid
    {
        int trees, grid;
    };
    for (const Grid g : {Grid{100, 2}, Grid{64, 1}, Grid{65, 2}, Grid{0, 0}, Grid{257, 3}})
        EXPECT_EQ(TerrainCollider::TreeGridSize(g.trees), g.grid) << g.trees;
    struct Cell
    {
        float x, z;
        int cell;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    // The sum is clamped, not each axis: far to the left in the second row is the first cell.
    const Cell cells[] = {{0, 0, 0},   {1, 0, 2},     {1, 1, 3},       {0.49f, 0.51f, 2},
                          {-5, -5, 0}, {nan, nan, 0}, {huge, huge, 3}, {-huge, 0.75f, 0}};
    for (const Cell c : cells)
        EXPECT_EQ(TerrainCollider::TreeCell(2, c.x, c.z), c.cell) << c.x << " " << c.z;
    EXPECT_EQ(TerrainCollider::TreeCell(0, 0.5f, 0.5f), 0);
}

TEST_F(TerrainColliderTest, TreesOfPrototypesWithPrimitiveCollidersStandOnAGridOfStaticActors)
{
    TerrainData& data = Hill();
    // The prototype: a trunk capsule and a crown sphere on layer 5, a mesh collider the terrain cannot carry.
    GameObject& tree = MakeObject("Tree", Vector3f(0, -100, 0), "CapsuleCollider");
    GameObject& crown = MakeObject("Crown", Vector3f(0, -97, 0), "SphereCollider", "MeshCollider");
    crown.SetLayer(5);
    TransformOf(crown).SetParent(&TransformOf(tree));
    Find<CapsuleCollider>(tree)->SetHeight(4);
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&tree);
    trees.m_TreePrototypes.push_back(prototype);
    for (int i = 0; i < 100; ++i) {
        TreeInstance instance;
        instance.position = Vector3f(float(i % 10) / 9.0f, 0.0f, float(i / 10) / 9.0f);
        instance.widthScale = 2;
        instance.heightScale = 0.5f;
        trees.m_TreeInstances.push_back(instance);
    }
    // A tree of a prototype that is not there carries nothing.
    TreeInstance stray;
    stray.index = 7;
    trees.m_TreeInstances.push_back(stray);

    g_Reports.clear();
    GameObject& hill = MakeObject("Hill", Vector3f(-16, 0, 12));
    TerrainCollider& collider = Collide(hill, data);
    EXPECT_EQ(CountReports("TerrainCollider: MeshCollider is not supported on terrain at the moment."), 1u);
    const dynamic_array<PxRigidStatic*>& actors = collider.GetTreeActors();
    ASSERT_EQ(actors.size(), 4u) << "101 trees: a grid of 2 x 2";
    EXPECT_EQ(ShapesOn(actors), 200u) << "a capsule and a sphere for each tree";
    for (const PxRigidStatic* actor : actors) {
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->getGlobalPose().p, PxVec3(-16, 0, 12));
    }
    // The first tree at the terrain's corner: its crown 3 up, its height halved; its width doubled.
    PxShape* shapes[2] = {nullptr, nullptr};
    ASSERT_EQ(actors[0]->getShapes(shapes, 2), 2u);
    PxSphereGeometry sphere;
    ASSERT_TRUE(shapes[1]->getSphereGeometry(sphere));
    EXPECT_FLOAT_EQ(sphere.radius, 0.5f * 2);
    EXPECT_NEAR(shapes[1]->getLocalPose().p.y, 3 * 0.5f, 1e-5f);
    EXPECT_EQ(shapes[1]->userData, &collider);
    EXPECT_EQ(shapes[1]->getQueryFilterData().word0 & 0xFF, 5u);
    EXPECT_EQ(shapes[0]->getQueryFilterData().word0 & 0xFF, 0u);
    EXPECT_EQ(shapes[0]->getFlags(), collider.GetShape()->getFlags());
    // The terrain moves: so do its trees.
    TransformOf(hill).SetPosition(Vector3f(0, 2, 0));
    EXPECT_EQ(actors[3]->getGlobalPose().p, PxVec3(0, 2, 0));

    // Without tree colliders, or without trees, no tree actors.
    collider.SetEnableTreeColliders(false);
    collider.Create(nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
    collider.SetEnableTreeColliders(true);
    trees.m_TreeInstances.clear();
    collider.Create(nullptr);
    EXPECT_TRUE(collider.GetTreeActors().empty());
    EXPECT_NE(collider.GetShape(), nullptr);
}

TEST_F(TerrainColliderTest, TreeActorsTheKitCannotMakeAreAllLetGoAndTheSurfaceStays)
{
    TerrainData& data = Hill();
    GameObject& tree = MakeObject("Tree", Vector3f(0, -100, 0), "SphereCollider");
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&tree);
    data.GetTreeDatabase().m_TreePrototypes.push_back(prototype);
    for (float x : {0.1f, 0.9f}) {
        TreeInstance instance;
        instance.position = Vector3f(x, 0, x);
        data.GetTreeDatabase().m_TreeInstances.push_back(instance);
    }
    // On a body the surface needs no static actor of its own: the first one made is a tree cell's.
    GameObject& hill = MakeObject("Hill", Vector3f(0, 0, 0), "Rigidbody");
    Find<Rigidbody>(hill)->SetIsKinematic(true);
    FailPhysicsKitCall("PxPhysics::createRigidStatic", 1);
    TerrainCollider& collider = Collide(hill, data);
    EXPECT_EQ(CountReports("Could not create tree colliders. Maybe there are more trees than PhysX can handle?"), 1u);
    EXPECT_TRUE(collider.GetTreeActors().empty());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), Find<Rigidbody>(hill));
    // Made again without the failure: both trees stand on one cell.
    collider.Create(nullptr);
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    EXPECT_EQ(ShapesOn(collider.GetTreeActors()), 2u);
}

TEST_F(TerrainColliderTest, ATerrainColliderIsNoTriggerAndLetsGoOfTerrainDataAboutToGo)
{
    TerrainData& data = Hill();
    GameObject& hill = MakeObject("Hill", Vector3f(0, 0, 0));
    TerrainCollider& collider = Collide(hill, data);
    collider.SetIsTrigger(true);
    EXPECT_EQ(CountReports("TerrainColliders can no longer act as triggers since Orbel 5.0"), 1u);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(collider.GetShape()->getFlags() & PxShapeFlag::eTRIGGER_SHAPE, 0u);

    // Only the message that the data goes releases the shapes.
    MessageData changed = MessageData::ForInt(1);
    hill.SendMessage(kOnTerrainChanged, changed);
    EXPECT_NE(collider.GetShape(), nullptr);
    data.AddUser(&hill);
    DeleteObject(&data);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.IsLinkedToHeightmap());
    collider.Create(nullptr);
    EXPECT_EQ(collider.GetShape(), nullptr) << "the reference names nothing now";
}

TEST_F(TerrainColliderTest, TheStoredLayoutRoundTripsAndTheEarlierNameOfTheTreeSwitchLoads)
{
    TerrainData& data = Hill();
    auto* source = Produce<TerrainCollider>();
    source->SetTerrainData(data.GetInstanceID());
    source->SetEnableTreeColliders(false);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<TerrainCollider>();
        ASSERT_TRUE(CopyThrough(mode, *source, *copy));
        EXPECT_EQ(copy->GetTerrainDataInstanceID(), data.GetInstanceID());
        EXPECT_FALSE(copy->GetEnableTreeColliders());
    }
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    const TypeTree tree = StoredTree("TerrainCollider", [](TypeTreeBuilder& b) {
        TerrainDataReference terrain;
        bool flag = false;
        DescribeStoredColliderBase(b, false);
        b.Transfer(terrain, "m_TerrainData");
        b.Transfer(flag, "m_CreateTreeColliders");
    });
    auto* old = Produce<TerrainCollider>();
    ASSERT_TRUE(old->GetEnableTreeColliders());
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, tree, bytes));
    EXPECT_FALSE(old->GetEnableTreeColliders());
}
} // namespace terrain_collider_tests
