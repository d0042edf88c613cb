#pragma once

#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/HeightQuery.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// A crowd over baked polygons, bound as the navigation manager binds it (its quality records included), with a
// query of its own to find polygons.
class CrowdTestFixture : public ::testing::Test
{
protected:
    void Build(const std::vector<NavMeshBakePolygon>& polygons)
    {
        NavMeshBakeInput input;
        input.params = TestNavParams();
        input.polygons = polygons;
        Build(input);
    }
    void Build(const NavMeshBakeInput& input)
    {
        m_Blobs = BakeTiles(input);
        m_Mesh = MakeMesh(input.params);
        for (dynamic_array<uint8_t>& blob : m_Blobs)
            ASSERT_EQ(m_Mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusSuccess);
        ASSERT_TRUE(m_Crowd.Init(4));
        const uint8_t patterns[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int type = 1; type <= 4; ++type) {
            ObstacleAvoidanceParams quality = m_Crowd.GetObstacleAvoidanceParams(0);
            quality.adaptiveDivs = patterns[type - 1][0];
            quality.adaptiveRings = patterns[type - 1][1];
            quality.adaptiveDepth = patterns[type - 1][2];
            m_Crowd.SetObstacleAvoidanceParams(type, quality);
        }
        ASSERT_TRUE(m_Crowd.AttachNavMesh(m_Mesh.get(), &m_Heights, 0.5f, 4096));
        m_Query = CreateNavMeshQuery(m_Mesh.get(), 256);
    }
    void TearDown() override
    {
        m_Crowd.Destroy();
        DestroyNavMeshQuery(m_Query);
        m_Query = nullptr;
    }

    PolyRef PolyAt(float x, float z) const
    {
        PolyRef ref = 0;
        Vector3f nearest;
        m_Query->FindNearestPoly(Vector3f(x, 0, z), Vector3f(0.01f, 1, 0.01f), QueryFilter(), &ref, &nearest);
        EXPECT_NE(ref, 0u) << x << " " << z;
        return ref;
    }

    std::vector<dynamic_array<uint8_t>> m_Blobs;
    MeshPtr m_Mesh;
    HeightQuery m_Heights;
    NavMeshQuery* m_Query = nullptr;
    CrowdManager m_Crowd;
};
