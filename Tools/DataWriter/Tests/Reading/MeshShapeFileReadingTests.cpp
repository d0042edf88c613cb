// The built-in meshes the data writer builds from a "shape" member, loaded back by the player's file manager: the
// light volumes' spheres and pyramid and the reflection probes' cube, wound with their front faces outward.
#include "Runtime/Meshes/Mesh.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
class MeshShapeFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterMeshClassCallbacks(); }
};

TEST_F(MeshShapeFileReading, ShapesLoadWithTheirSizeAndOutwardFaces)
{
    const std::string description = R"({ "objects": [
        { "pathID": 1, "class": "Mesh", "shape": "icosahedron", "fields": { "m_Name": "icosahedron.fbx" } },
        { "pathID": 2, "class": "Mesh", "shape": "icosphere", "fields": { "m_Name": "icosphere.fbx" } },
        { "pathID": 3, "class": "Mesh", "shape": "pyramid", "fields": { "m_Name": "pyramid.fbx" } },
        { "pathID": 4, "class": "Mesh", "shape": "cube", "fields": { "m_Name": "Cube.fbx" } },
        { "pathID": 5, "class": "Mesh", "shape": "cone", "fields": { "m_Name": "Cone.fbx" } } ] })";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Write(description, bytes, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / "shapes.assets").c_str(), error)) << error;
    ASSERT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString("shapes.assets")), 0);

    struct Case
    {
        int64_t pathID;
        const char* name;
        size_t triangles;
        Vector3f inside;
        Vector3f boundsMin, boundsMax;
    };
    const Case cases[] = {
        {1, "icosahedron.fbx", 20, Vector3f(0, 0, 0), Vector3f(-1, -1, -1), Vector3f(1, 1, 1)},
        {2, "icosphere.fbx", 320, Vector3f(0, 0, 0), Vector3f(-1, -1, -1), Vector3f(1, 1, 1)},
        {3, "pyramid.fbx", 6, Vector3f(0, 0, 0.75f), Vector3f(-1, -1, 0), Vector3f(1, 1, 1)},
        {4, "Cube.fbx", 12, Vector3f(0, 0, 0), Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)},
        {5, "Cone.fbx", 24, Vector3f(0, 0.5f, 0), Vector3f(-1, 0, -1), Vector3f(1, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh* mesh = Load<Mesh>("shapes.assets", c.pathID);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), c.name);
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->GetVertices(positions.data());
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles);
        ASSERT_EQ(triangles.size(), 3 * c.triangles);
        for (size_t i = 0; i < triangles.size(); i += 3) {
            const Vector3f& a = positions[size_t(triangles[i])];
            const Vector3f& b = positions[size_t(triangles[i + 1])];
            const Vector3f& d = positions[size_t(triangles[i + 2])];
            const Vector3f n = Cross(b - a, d - a);
            const Vector3f out = (a + b + d) * (1.0f / 3.0f) - c.inside;
            EXPECT_GT(Dot(n, out), 0.0f) << "triangle " << i / 3;
        }
        const AABB& bounds = mesh->GetBounds();
        const Vector3f low = bounds.m_Center - bounds.m_Extent, high = bounds.m_Center + bounds.m_Extent;
        if (c.pathID > 2) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(low[axis], c.boundsMin[axis], 1e-5f) << axis;
                EXPECT_NEAR(high[axis], c.boundsMax[axis], 1e-5f) << axis;
            }
            continue;
        }
        // A light's sphere: the corners share one radius and the faces enclose the unit sphere, the nearest
        // touching it, so no pixel within the light's range falls outside the drawn volume.
        const float radius = std::sqrt(Dot(positions[0], positions[0]));
        for (const Vector3f& p : positions)
            EXPECT_NEAR(std::sqrt(Dot(p, p)), radius, 1e-5f);
        float nearest = radius;
        for (size_t i = 0; i < triangles.size(); i += 3) {
            const Vector3f& a = positions[size_t(triangles[i])];
            const Vector3f n =
                Normalize(Cross(positions[size_t(triangles[i + 1])] - a, positions[size_t(triangles[i + 2])] - a));
            nearest = std::min(nearest, Dot(n, a));
        }
        EXPECT_NEAR(nearest, 1.0f, 1e-5f);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(low[axis], c.boundsMin[axis]) << axis;
            EXPECT_GE(high[axis], c.boundsMax[axis]) << axis;
        }
    }
    EXPECT_EQ(Load<Mesh>("shapes.assets", 3)->GetVertexCount(), 5u) << "the apex is one vertex at the origin";

    std::vector<uint8_t> refused;
    EXPECT_FALSE(Write(R"({ "objects": [ { "pathID": 1, "class": "Mesh", "shape": "torus" } ] })", refused, error));
    EXPECT_EQ(error, "objects[0].shape: expected \"icosahedron\", \"icosphere\", \"pyramid\", \"cube\", \"cone\" or \"sphere\"");
    EXPECT_FALSE(
        Write(R"({ "objects": [ { "pathID": 1, "class": "GameObject", "shape": "cube" } ] })", refused, error));
    EXPECT_EQ(error, "objects[0].shape: only a \"Mesh\" has one");
}
} // namespace
