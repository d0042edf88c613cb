#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace height_query_tests {

// A flat square of two triangles at height y over x, z in [0, 4].
HeightMeshData FlatMesh(float y, bool withTree)
{
    HeightMeshData mesh;
    const Vector3f verts[4] = {Vector3f(0, y, 0), Vector3f(0, y, 4), Vector3f(4, y, 4), Vector3f(4, y, 0)};
    for (const Vector3f& v : verts)
        mesh.m_Vertices.push_back(v);
    for (int32_t index : {0, 1, 2, 0, 2, 3})
        mesh.m_Indices.push_back(index);
    mesh.m_Bounds = AABB(Vector3f(2, y, 2), Vector3f(2, 0, 2));
    if (withTree) {
        // A root over both leaves, then one leaf per triangle.
        HeightMeshBVNode root{Vector3f(0, y, 0), Vector3f(4, y, 4), -3, 0};
        HeightMeshBVNode first{Vector3f(0, y, 0), Vector3f(4, y, 4), 0, 1};
        HeightMeshBVNode second{Vector3f(0, y, 0), Vector3f(4, y, 4), 1, 1};
        mesh.m_Nodes.push_back(root);
        mesh.m_Nodes.push_back(first);
        mesh.m_Nodes.push_back(second);
    }
    return mesh;
}

HeightQuery MakeQuery(const HeightQuery::HeightMeshList* meshes, const HeightQuery::HeightmapList* maps)
{
    HeightQuery query;
    query.Init(1.05f, 0.1f);
    query.AddSurface(1, meshes, maps);
    return query;
}

TEST(HeightQuery, SnapsUpWithinTheClimbOffsetOnly)
{
    for (bool withTree : {false, true}) {
        HeightQuery::HeightMeshList meshes;
        meshes.push_back(FlatMesh(0.5f, withTree));
        const HeightQuery query = MakeQuery(&meshes, nullptr);
        Vector3f position(2, 0, 2);
        EXPECT_TRUE(query.SnapHeight(position)) << withTree;
        EXPECT_EQ(position.y, 0.5f);

        HeightQuery::HeightMeshList high;
        high.push_back(FlatMesh(2.0f, withTree));
        const HeightQuery above = MakeQuery(&high, nullptr);
        position = Vector3f(2, 0, 2);
        EXPECT_FALSE(above.SnapHeight(position));
        EXPECT_EQ(position.y, 0.0f);
    }
}

TEST(HeightQuery, NothingMovesWithoutSurfacesAndEdgeContactDoesNotCount)
{
    HeightQuery empty;
    empty.Init(1.05f, 0.1f);
    HeightQuery::HeightMeshList none;
    empty.AddSurface(3, &none, nullptr);
    Vector3f position(2, 0, 2);
    EXPECT_FALSE(empty.SnapHeight(position));
    EXPECT_EQ(position.y, 0.0f);

    // A triangle whose edge x = 1.1 is the column's boundary: only two vertices survive the clipping.
    HeightMeshData mesh;
    for (const Vector3f& v : {Vector3f(1.1f, 0.5f, 0), Vector3f(1.1f, 0.5f, 4), Vector3f(3, 0.5f, 2)})
        mesh.m_Vertices.push_back(v);
    for (int32_t index : {0, 1, 2})
        mesh.m_Indices.push_back(index);
    mesh.m_Bounds = AABB(Vector3f(2, 0.5f, 2), Vector3f(1, 0, 2));
    HeightQuery::HeightMeshList meshes;
    meshes.push_back(mesh);
    HeightQuery query = MakeQuery(&meshes, nullptr);
    position = Vector3f(1.0f, 0, 2);
    EXPECT_FALSE(query.SnapHeight(position));
    position = Vector3f(1.05f, 0, 2);
    EXPECT_TRUE(query.SnapHeight(position)) << "a column reaching past the edge takes it";
}

TEST(HeightQuery, IndicesLeafRangesAndSkipsOutsideTheArraysAreLeftOut)
{
    HeightQuery::HeightMeshList meshes;
    meshes.push_back(FlatMesh(0.5f, true));
    HeightMeshData& mesh = meshes.back();
    mesh.m_Indices[0] = 7; // the first triangle names a vertex that does not exist
    mesh.m_Nodes[2].n = 1000000;
    mesh.m_Nodes[0].i = std::numeric_limits<int32_t>::min();
    mesh.m_Nodes[0].min = Vector3f(10, 10, 10); // the root misses, so its skip is taken
    const HeightQuery query = MakeQuery(&meshes, nullptr);
    Vector3f position(2, 0, 2);
    EXPECT_FALSE(query.SnapHeight(position));

    mesh.m_Nodes[0] = HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(4, 1, 4), -3, 0};
    position = Vector3f(3, 0, 1); // over the second triangle, whose leaf reaches past the triangles
    EXPECT_TRUE(query.SnapHeight(position));
    EXPECT_EQ(position.y, 0.5f);
    position = Vector3f(1, 0, 3); // over the first triangle only, which is dropped
    EXPECT_FALSE(query.SnapHeight(position));
}

// A terrain module whose every terrain stands at a fixed height, counting its calls.
class FlatTerrain : public TerrainModuleInterface
{
public:
    bool SampleHeight(Object* object, const Vector3f& position, const Vector3f&, float& height) override
    {
        calls++;
        if (!object)
            return false;
        height = position.y + 0.25f;
        return true;
    }
    int calls = 0;
};

class HeightQueryTerrainTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }
    void TearDown() override
    {
        SetTerrainModuleInterface(nullptr);
        PlayerObjectTest::TearDown();
    }
};

TEST_F(HeightQueryTerrainTest, TheHigherOfTerrainAndHeightMeshWins)
{
    Object* terrainData = Produce<NavMeshData>();
    HeightQuery::HeightmapList maps;
    HeightmapData map;
    map.position = Vector3f(0, 0.5f, 0);
    map.terrainData = PPtr<Object>(terrainData);
    maps.push_back(map);
    HeightQuery::HeightMeshList meshes;
    meshes.push_back(FlatMesh(0.5f, false));
    const HeightQuery query = MakeQuery(&meshes, &maps);

    Vector3f position(2, 0, 2);
    EXPECT_TRUE(query.SnapHeight(position)) << "the height mesh alone while no terrain module exists";
    EXPECT_EQ(position.y, 0.5f);

    FlatTerrain terrain;
    SetTerrainModuleInterface(&terrain);
    position = Vector3f(2, 0, 2);
    EXPECT_TRUE(query.SnapHeight(position));
    EXPECT_EQ(position.y, 0.75f) << "the terrain is higher";

    map.position = Vector3f(0, 0.0f, 0);
    maps[0] = map;
    position = Vector3f(2, 0, 2);
    EXPECT_TRUE(query.SnapHeight(position));
    EXPECT_EQ(position.y, 0.5f) << "now the height mesh is";

    // An ID that names nothing is not loaded and asks the module nothing.
    maps[0].terrainData = PPtr<Object>(123456);
    meshes.clear();
    terrain.calls = 0;
    position = Vector3f(2, 0, 2);
    EXPECT_FALSE(query.SnapHeight(position));
    EXPECT_EQ(terrain.calls, 0);
}

} // namespace height_query_tests
