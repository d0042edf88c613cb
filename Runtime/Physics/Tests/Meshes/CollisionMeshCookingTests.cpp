#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Tests/Support/MeshColliderFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace collision_mesh_cooking_tests {

std::vector<uint32_t> TrianglesOf(const PxTriangleMesh& mesh)
{
    const auto* indices = static_cast<const uint32_t*>(mesh.getTriangles());
    return std::vector<uint32_t>(indices, indices + mesh.getNbTriangles() * 3);
}

std::vector<Vector3f> Square()
{
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
}

class CollisionMeshCookingTest : public MeshPhysicsTest
{
protected:
    Matrix4x4f Identity() const
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
    struct Extracted
    {
        bool ok = false;
        std::vector<Vector3f> vertices;
        std::vector<uint16_t> indices;
    };
    Extracted Extract(Mesh& mesh)
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
        Extracted out;
        out.ok = ExtractCollisionMeshData(mesh, vertices, indices, remap);
        out.vertices.assign(vertices.begin(), vertices.end());
        out.indices.assign(indices.begin(), indices.end());
        return out;
    }
};

// Strips become lists: odd positions swap their first two indices, degenerate positions are skipped.
TEST_F(CollisionMeshCookingTest, StripsBecomeTrianglesInStripOrder)
{
    EXPECT_EQ(Extract(MakeMesh("Strip", Square(), {{1, {0, 1, 2, 3}}})).indices,
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(Extract(MakeMesh("Strip", Square(), {{1, {0, 0, 1, 2}}})).indices, (std::vector<uint16_t>{1, 0, 2}));
    // Sub-meshes follow each other in order.
    EXPECT_EQ(Extract(MakeMesh("Two", Square(), {{0, {3, 2, 1}}, {1, {0, 1, 2}}})).indices,
              (std::vector<uint16_t>{3, 2, 1, 0, 1, 2}));
}

TEST_F(CollisionMeshCookingTest, TheCubeWeldsTo8VerticesAndKeepsItsTriangleOrder)
{
    Mesh& cube = MakeCube();
    const Extracted extracted = Extract(cube);
    ASSERT_TRUE(extracted.ok);
    ASSERT_EQ(extracted.vertices.size(), 8u);
    ASSERT_EQ(extracted.indices.size(), 36u);
    // Each triangle keeps its corners' positions, in order.
    const uint16_t* original = reinterpret_cast<const uint16_t*>(cube.GetSharedData().indexBuffer.data());
    std::vector<Vector3f> input(cube.GetVertexCount());
    cube.GetVertices(input.data());
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(extracted.vertices[extracted.indices[i]], input[original[i]]) << i;
}

TEST_F(CollisionMeshCookingTest, UnsupportedTopologiesFailWithTheirText)
{
    Mesh& quads = MakeMesh("Quad", Square(), {{2, {0, 1, 3, 2}}});
    EXPECT_FALSE(Extract(quads).ok);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(
        g_Reports[0].message,
        "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
        "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
        "Import Settings. Mesh asset path \"\" Mesh name \"Quad\"");
    g_Reports.clear();
    EXPECT_FALSE(Extract(MakeMesh("Wire", Square(), {{0, {0, 1, 2}}, {3, {0, 1}}})).ok);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(
        g_Reports[0].message,
        "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Lines\". Please use either "
        "\"TriangleStrip\" or \"Triangles\". Mesh asset path \"\" Mesh name \"Wire\"");
    // The collider's cook gives nothing for them.
    EXPECT_EQ(CreateKitCollisionMesh(quads, false, Identity(), 0), nullptr);
}

TEST_F(CollisionMeshCookingTest, OnlyTheFirstNonFiniteVertexIsReportedAndTheMeshIsStillExtracted)
{
    std::vector<Vector3f> points(12);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = Vector3f(float(i), float(i % 3), 0);
    points[5].y = std::numeric_limits<float>::quiet_NaN();
    points[9].z = std::numeric_limits<float>::infinity();
    Mesh& broken = MakeMesh("Broken", points, {{0, {0, 1, 2, 5, 9, 3}}});
    EXPECT_TRUE(Extract(broken).ok);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].type, kLogTypeWarning);
    EXPECT_EQ(g_Reports[0].message.rfind("Collision mesh vertex at index 5 contains a non-finite value (5.000000, ", 0),
              0u);
    // The cook takes them as they are; the kit refuses to build a mesh Bullet could not bound.
    dynamic_array<uint8_t> bytes;
    GetPhysicsModuleInterface()->CookCollisionMesh(&broken, false, false, bytes);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(CreateKitCollisionMesh(broken, false, Identity(), 0), nullptr);
    EXPECT_EQ(CountReports("non-finite vertices"), 1u);
}

// Stored indices are not checked when a mesh is read: an index past the vertices refuses the extraction.
TEST_F(CollisionMeshCookingTest, AnIndexPastTheVerticesIsRefused)
{
    EXPECT_FALSE(Extract(MakeMesh("Far", Square(), {{0, {0, 1, 7}}})).ok);
    EXPECT_EQ(CountReports("index 7 is past the 4 vertices"), 1u);
}

TEST_F(CollisionMeshCookingTest, MirroringFlipsTheWindingAndFlagsZeroIgnoreTheMatrix)
{
    Mesh& mesh = MakeMesh("One", Square(), {{0, {0, 1, 2}}});
    Matrix4x4f doubled = Identity();
    doubled.Get(0, 0) = -2.0f;
    PxBase* plain = CreateKitCollisionMesh(mesh, false, doubled, 0);
    PxBase* mirrored = CreateKitCollisionMesh(mesh, false, doubled, kCollisionMeshMirrored | 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mirrored, nullptr);
    const auto& plainMesh = *static_cast<PxTriangleMesh*>(plain);
    const auto& mirroredMesh = *static_cast<PxTriangleMesh*>(mirrored);
    EXPECT_EQ(TrianglesOf(plainMesh), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(TrianglesOf(mirroredMesh), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(plainMesh.getVertices()[1].x, 1.0f);
    EXPECT_EQ(mirroredMesh.getVertices()[1].x, -2.0f);
    plain->release();
    mirrored->release();
}

TEST_F(CollisionMeshCookingTest, CookingToBytesRestoresTheCookersParameters)
{
    PxCooking& cooking = *GetCooking();
    const PxCookingParams before = cooking.getParams();
    EXPECT_EQ(before.skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(before.areaTestEpsilon, 0.06f);
    EXPECT_FALSE(before.suppressTriangleMeshRemapTable);
    EXPECT_EQ(before.meshSizePerformanceTradeOff, 0.55f);
    PhysicsModuleInterface& physics = *GetPhysicsModuleInterface();
    dynamic_array<uint8_t> bytes;
    ClearPhysicsKitCallLog();
    physics.CookCollisionMesh(&MakeCube(), false, true, bytes);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(FindPhysicsKitCalls("PxCooking::setParams"),
              (std::vector<std::string>{"PxCooking::setParams 1", "PxCooking::setParams 0"}));
    // A failed cook empties the array and still restores them.
    FailPhysicsKitCall("PxCooking::cookTriangleMesh");
    physics.CookCollisionMesh(&MakeCube(), false, true, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.capacity(), 0u);
    EXPECT_EQ(cooking.getParams().targetPlatform, before.targetPlatform);
    EXPECT_EQ(cooking.getParams().skinWidth, before.skinWidth);
}

TEST_F(CollisionMeshCookingTest, CookedBytesMakeAMeshAndAnythingElseIsRefusedUntouched)
{
    PhysicsModuleInterface& physics = *GetPhysicsModuleInterface();
    dynamic_array<uint8_t> bytes;
    physics.CookCollisionMesh(&MakeCube(), false, false, bytes);
    const PhysicsMeshHandle mesh = physics.CreateMeshFromCookedData(false, bytes.data(), int(bytes.size()));
    ASSERT_NE(mesh, 0u);
    EXPECT_EQ(reinterpret_cast<PxTriangleMesh*>(mesh)->getNbTriangles(), 12u);
    physics.ReleasePhysicsObject(mesh);
    // The wrong kind, one byte short, and garbage.
    EXPECT_EQ(physics.CreateMeshFromCookedData(true, bytes.data(), int(bytes.size())), 0u);
    EXPECT_EQ(physics.CreateMeshFromCookedData(false, bytes.data(), int(bytes.size()) - 1), 0u);
    std::vector<uint8_t> garbage(64, 0xAB);
    EXPECT_EQ(physics.CreateMeshFromCookedData(false, garbage.data(), int(garbage.size())), 0u);
    EXPECT_EQ(garbage, std::vector<uint8_t>(64, 0xAB));
    // An index past the vertices in otherwise good bytes.
    dynamic_array<uint8_t> bad;
    bad.assign(bytes.begin(), bytes.end());
    const size_t firstIndex = 24 + 8 * sizeof(Vector3f);
    bad[firstIndex] = 200;
    EXPECT_EQ(physics.CreateMeshFromCookedData(false, bad.data(), int(bad.size())), 0u);
    const std::vector<std::string> live = ReportLivePhysicsKitObjects();
    EXPECT_EQ(std::count(live.begin(), live.end(), "PxTriangleMesh"), 0);
}

TEST_F(CollisionMeshCookingTest, AConvexHullKeepsAtMost256Vertices)
{
    std::vector<Vector3f> sphere;
    for (int i = 0; i < 600; ++i) {
        const float t = float(i) * 2.39996f, z = 1.0f - 2.0f * (float(i) + 0.5f) / 600.0f;
        const float r = std::sqrt(1.0f - z * z);
        sphere.emplace_back(r * std::cos(t), r * std::sin(t), z);
    }
    Mesh& ball = MakeMesh("Ball", sphere, {{0, {0, 1, 2}}});
    PxBase* hull = CreateKitCollisionMesh(ball, true, Identity(), 0);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<PxConvexMesh*>(hull)->getNbVertices(), 256u);
    hull->release();
    PxBase* box = CreateKitCollisionMesh(MakeCube(), true, Identity(), 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(static_cast<PxConvexMesh*>(box)->getNbVertices(), 8u);
    box->release();
}

// A stream over a caller's bytes reads exactly those; a written one reads back what was written, not its
// capacity.
TEST(CollisionMeshStreamTest, ReadsStopAtTheWrittenSize)
{
    uint8_t source[5] = {1, 2, 3, 4, 5};
    CollisionMeshStream over(source, 5);
    uint8_t out[8] = {};
    EXPECT_EQ(over.read(out, 8), 5u);
    EXPECT_EQ(over.read(out, 8), 0u);
    EXPECT_EQ(over.write(source, 5), 0u);

    CollisionMeshStream owned(nullptr, 0);
    EXPECT_EQ(owned.write(source, 3), 3u);
    EXPECT_EQ(owned.GetCapacity(), 4096u);
    std::vector<uint8_t> big(5000, 7);
    EXPECT_EQ(owned.write(big.data(), 5000), 5000u);
    EXPECT_EQ(owned.GetCapacity(), 4096u + 10000u);
    std::vector<uint8_t> back(20000);
    EXPECT_EQ(owned.read(back.data(), 20000), 5003u);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(back[5002], 7);
}
} // namespace collision_mesh_cooking_tests
