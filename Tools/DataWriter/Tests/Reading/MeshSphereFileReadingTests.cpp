// A mesh's sphere shape: the data writer makes a UV sphere, which loads back with every vertex on the sphere and
// its normal pointing out; descriptions it cannot make are refused with the member at fault.
#include "Runtime/Meshes/Mesh.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
std::string SphereDescription(const std::string& sphere, const char* className = "Mesh")
{
    return std::string(R"({ "objects": [ { "pathID": 2, "class": ")") + className +
           R"(", "fields": { "m_Name": "Ball" }, "shape": )" + sphere + " } ] }";
}

class MeshSphereFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterMeshClassCallbacks(); }
};

TEST_F(MeshSphereFileReading, TheSphereLoadsWithItsVerticesOnTheSurface)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(
        Write(SphereDescription(R"({ "name": "sphere", "radius": 0.5, "rings": 4, "segments": 6 })"), bytes, error))
        << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / "ball.assets").c_str(), error)) << error;
    ASSERT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString("ball.assets")), 0);
    Mesh* mesh = Load<Mesh>("ball.assets", 2);
    ASSERT_NE(mesh, nullptr);
    // (rings + 1) x (segments + 1) vertices, two triangles a quad.
    ASSERT_EQ(mesh->GetVertexCount(), 5u * 7u);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 4u * 6u * 6u);
    EXPECT_NEAR(mesh->GetBounds().m_Extent.y, 0.5f, 1e-5f);
    std::vector<Vector3f> positions(mesh->GetVertexCount()), normals(mesh->GetVertexCount());
    mesh->GetVertices(positions.data());
    mesh->GetNormals(normals.data());
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_NEAR(Magnitude(positions[i]), 0.5f, 1e-5f) << i;
        EXPECT_NEAR(Dot(normals[i], positions[i] * 2.0f), 1.0f, 1e-5f) << i;
    }
}

// The name alone gives the default sphere: radius 0.5, 16 rings, 24 segments.
TEST_F(MeshSphereFileReading, TheNameAloneGivesTheDefaultSphere)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Write(SphereDescription(R"("sphere")"), bytes, error)) << error;
    ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / "ball.assets").c_str(), error)) << error;
    ASSERT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString("ball.assets")), 0);
    Mesh* mesh = Load<Mesh>("ball.assets", 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 17u * 25u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 16u * 24u * 6u);
    EXPECT_NEAR(mesh->GetBounds().m_Extent.x, 0.5f, 1e-5f);
}

TEST_F(MeshSphereFileReading, RefusesSpheresItCannotMake)
{
    struct Case
    {
        const char* sphere;
        const char* className;
        const char* error;
    };
    const Case cases[] = {
        {R"({ "name": "sphere", "radius": 0 })", "Mesh", "objects[0].shape.radius: expected a positive number"},
        {R"({ "name": "sphere", "rings": 2 })", "Mesh",
         "objects[0].shape.rings: expected a whole number from 3 to 128"},
        {R"({ "name": "sphere", "segments": 129 })", "Mesh",
         "objects[0].shape.segments: expected a whole number from 3 to 128"},
        {R"({ "name": "sphere", "size": 1 })", "Mesh", "size"},
        // The other shapes take no settings.
        {R"({ "name": "cube", "radius": 1 })", "Mesh", "radius"},
        {R"({ "radius": 1 })", "Mesh", "objects[0].shape: expected \"icosahedron\""},
        {R"({ "name": 3 })", "Mesh", "objects[0].shape.name: expected text"},
        {R"("sphere")", "Material", "objects[0].shape: only a \"Mesh\" has one"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(SphereDescription(test.sphere, test.className), bytes, error));
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}
} // namespace
