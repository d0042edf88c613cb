#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshChannelAccess.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace mesh_index_tests {

std::vector<int32_t> Values(const dynamic_array<int32_t>& values)
{
    return std::vector<int32_t>(values.begin(), values.end());
}

class MeshIndexTests : public MeshTest
{
protected:
    // Six vertices, no three on a line, with sub-meshes of the given indices and topologies.
    Mesh* MeshWith(const std::vector<std::pair<std::vector<int32_t>, int>>& subMeshes)
    {
        Mesh* mesh = NewMesh();
        const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 2, 0}, {5, 0, 3}};
        mesh->SetVertices(points.data(), points.size());
        mesh->SetSubMeshCount(int(subMeshes.size()), false);
        for (size_t i = 0; i < subMeshes.size(); ++i)
            EXPECT_TRUE(
                mesh->SetIndices(subMeshes[i].first.data(), subMeshes[i].first.size(), int(i), subMeshes[i].second));
        return mesh;
    }

    TestBoundsListener m_Listener;
};

TEST_F(MeshIndexTests, TrianglesAreGatheredFromListsStripsAndQuadsButNotFromLines)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> indices;
        int topology;
        std::vector<int32_t> triangles;
    };
    const Case cases[] = {
        {"list", {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles, {0, 1, 2, 2, 1, 3}},
        // Odd windows swap their first two; windows with a repeated index give nothing.
        {"strip", {0, 1, 2, 3, 3, 4}, kPrimitiveTriangleStrip, {0, 1, 2, 2, 1, 3}},
        {"quad", {0, 1, 2, 3}, kPrimitiveQuads, {0, 1, 2, 0, 2, 3}},
        {"quad and a part", {0, 1, 2, 3, 4, 5}, kPrimitiveQuads, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Mesh* mesh = MeshWith({{test.indices, test.topology}});
        dynamic_array<int32_t> all, one;
        ReportCapture capture;
        mesh->GetTriangles(all);
        mesh->GetSubMeshTriangles(one, 0);
        EXPECT_EQ(capture.Finish(), "");
        EXPECT_EQ(Values(all), test.triangles);
        EXPECT_EQ(Values(one), test.triangles);
    }

    Mesh* mixed =
        MeshWith({{{0, 1, 2}, kPrimitiveTriangles}, {{3, 4}, kPrimitiveLines}, {{2, 3, 4, 5}, kPrimitiveQuads}});
    dynamic_array<int32_t> triangles;
    triangles.push_back(77);
    {
        ReportCapture capture;
        mixed->GetTriangles(triangles);
        EXPECT_EQ(CountOccurrences(capture.Finish(), "Failed getting triangles. Submesh topology is lines or points."),
                  1u)
            << capture.Finish();
    }
    EXPECT_EQ(Values(triangles), (std::vector<int32_t>{0, 1, 2, 2, 3, 4, 2, 4, 5}));
    // The normals take the same triangles: the list's in place, the quads' gathered.
    {
        ReportCapture capture;
        mixed->RecalculateNormals();
        EXPECT_EQ(CountOccurrences(capture.Finish(), "Failed getting triangles. Submesh topology is lines or points."),
                  1u);
    }
    std::vector<Vector3f> normals(6), positions(6), expected(6);
    mixed->GetNormals(normals.data());
    mixed->GetVertices(positions.data());
    RecalculateNormalsKernel(StrideIterator<Vector3f>(positions.data(), sizeof(Vector3f)),
                             reinterpret_cast<const uint32_t*>(triangles.data()), triangles.size() / 3, 6,
                             StrideIterator<Vector3f>(expected.data(), sizeof(Vector3f)));
    EXPECT_EQ(normals, expected);
    EXPECT_NE(normals[4], Vector3f(0, 0, 0));
    int32_t a = -1, b = -1, c = -1;
    EXPECT_TRUE(mixed->GetTriangle(2, a, b, c));
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), (std::vector<int32_t>{2, 4, 5}));
    EXPECT_FALSE(mixed->GetTriangle(3, a, b, c));
    EXPECT_FALSE(mixed->GetTriangle(-1, a, b, c));

    ReportCapture capture;
    mixed->GetSubMeshTriangles(triangles, 1);
    EXPECT_TRUE(triangles.empty());
    mixed->GetSubMeshTriangles(triangles, 3);
    EXPECT_TRUE(triangles.empty());
    EXPECT_TRUE(capture.Contains("Failed getting triangles. Submesh topology is lines or points."));
    EXPECT_TRUE(capture.Contains("Failed getting triangles. Submesh index is out of bounds."));
}

TEST_F(MeshIndexTests, IndicesComeBackAsStoredWhateverTheTopology)
{
    Mesh* mesh = MeshWith({{{0, 1, 2}, kPrimitiveTriangles}, {{3, 4, 4, 5}, kPrimitiveLines}});
    dynamic_array<int32_t> indices;
    mesh->GetIndices(indices, 1);
    EXPECT_EQ(Values(indices), (std::vector<int32_t>{3, 4, 4, 5}));
    ReportCapture capture;
    mesh->GetIndices(indices, 2);
    EXPECT_TRUE(indices.empty());
    EXPECT_TRUE(capture.Contains("Failed getting indices. Submesh index is out of bounds."));
}

// Stored indices are outside input: triangles naming a vertex the mesh lacks are left out of every gathering, and
// so out of the normals, while the indices themselves read back as stored.
TEST_F(MeshIndexTests, StoredTrianglesNamingMissingVerticesAreLeftOut)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh->SetVertices(points.data(), points.size());
    // The strip 0, 9, 1, 2, 3: its windows with vertex 9 name no vertex.
    SetIndices(*mesh, {0, 9, 1, 2, 3});
    mesh->GetSharedData().subMeshes[0].topology = kPrimitiveTriangleStrip;
    dynamic_array<int32_t> triangles;
    mesh->GetTriangles(triangles);
    EXPECT_EQ(Values(triangles), (std::vector<int32_t>{1, 2, 3}));
    mesh->GetIndices(triangles, 0);
    EXPECT_EQ(Values(triangles), (std::vector<int32_t>{0, 9, 1, 2, 3}));

    mesh->RecalculateNormals();
    const StrideIterator<Vector3f> normals = mesh->GetNormalBegin();
    EXPECT_EQ(normals[0], Vector3f(0, 0, 0));
    for (int vertex = 1; vertex < 4; ++vertex) {
        EXPECT_NEAR(normals[vertex].x, 1 / std::sqrt(3.0f), 1e-6f) << vertex;
        EXPECT_NEAR(normals[vertex].z, 1 / std::sqrt(3.0f), 1e-6f) << vertex;
    }

    // A count overstating the buffer: only the indices inside it are read.
    mesh->GetSharedData().subMeshes[0].topology = kPrimitiveTriangles;
    SetIndices(*mesh, {1, 2, 3, 0});
    mesh->GetSharedData().subMeshes[0].indexCount = 900;
    mesh->GetTriangles(triangles);
    EXPECT_EQ(Values(triangles), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(MeshIndexTests, SubMeshCountsCutTheBufferOrAppendEmptySubMeshesAtItsEnd)
{
    Mesh* mesh = MeshWith({{{0, 1, 2}, kPrimitiveTriangles}, {{3, 4, 5}, kPrimitiveTriangles}});
    mesh->SetSubMeshCount(1, true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2}));

    m_Listener.log.clear();
    mesh->AddBoundsListener(m_Listener);
    mesh->SetSubMeshCount(3, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 0u);
    EXPECT_EQ(m_Listener.log, std::vector<std::string>{"bounds"});
    const int32_t triangle[] = {3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 2, kPrimitiveTriangles));
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0);
    EXPECT_EQ(mesh->GetIndexCount(), 0u);
    mesh->SetSubMeshCount(2, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 2);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 0u);

    // A count a script could ask for at will is refused before it sizes anything.
    ReportCapture capture;
    mesh->SetSubMeshCount(1 << 30, false);
    mesh->SetSubMeshCount(-1, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 2);
    EXPECT_TRUE(capture.Contains("Mesh.subMeshCount: 1073741824 sub-meshes are more than a mesh takes (65536)"));
}

TEST_F(MeshIndexTests, SixteenBitIndicesAreCheckedAndStoredAsTheyAre)
{
    Mesh* mesh = MeshWith({{{}, kPrimitiveTriangles}});
    const uint16_t strip[] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices16(strip, 4, 0, kPrimitiveTriangleStrip));
    EXPECT_EQ(IndexBufferValues(*mesh), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);
    const uint16_t past[] = {0, 1, 6};
    ReportCapture capture;
    EXPECT_FALSE(mesh->SetIndices16(past, 3, 0, kPrimitiveTriangles));
    EXPECT_TRUE(capture.Contains("Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 6"));
}

} // namespace mesh_index_tests
