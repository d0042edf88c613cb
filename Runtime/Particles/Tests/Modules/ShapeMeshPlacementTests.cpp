#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace shapemeshtests {

constexpr float kTolerance = 1e-4f;

// Two triangles of areas 2 (at z = 0) and 1 (at z = 5).
const std::vector<Vector3f> kTwoTriangles = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 5}, {1, 0, 5}, {0, 2, 5}};

class ShapeMeshPlacement : public RendererTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        RendererTest::SetUp();
    }

    void TearDown() override
    {
        shape.ReleaseMesh();
        RendererTest::TearDown();
        CommonStringTable::Destroy();
    }

    // A mesh of the positions (normals along +z) and one sub-mesh per index list, each of its topology.
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<std::vector<uint16_t>>& subMeshes,
                   int topology = kPrimitiveTriangles)
    {
        auto* mesh = Produce<Mesh>();
        mesh->SetVertices(positions.data(), positions.size());
        const std::vector<Vector3f> normals(positions.size(), Vector3f(0, 0, 1));
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetSubMeshCount(static_cast<int>(subMeshes.size()), false);
        for (size_t i = 0; i < subMeshes.size(); ++i)
            EXPECT_TRUE(mesh->SetIndices16(subMeshes[i].data(), subMeshes[i].size(), static_cast<int>(i), topology));
        return mesh;
    }

    // count white particles at the origin heading +z, placed on the mesh by the mode with a fixed seed.
    void Place(Mesh* mesh, int placementMode, uint32_t count)
    {
        shape.type = ShapeModule::kMesh;
        shape.m_Mesh = mesh;
        shape.placementMode = placementMode;
        shape.UpdateMeshSource();
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.PrepareMesh(identity);
        ASSERT_TRUE(particles.Resize(count));
        for (uint32_t i = 0; i < count; ++i) {
            particles.position[i] = Vector3f(0, 0, 0);
            particles.velocity[i] = Vector3f(0, 0, 1);
            particles.color[i] = PackedColor32(255, 255, 255, 255);
        }
        shape.random.SetSeed(4321);
        ParticleRuntimeState state;
        state.shapeScale = Vector3f(1, 1, 1);
        shape.PlaceParticles(state, particles, identity, 0, false);
        shape.ReleaseMesh();
    }

    bool Unplaced(uint32_t i) const
    {
        return particles.position[i] == Vector3f(0, 0, 0) && particles.velocity[i] == Vector3f(0, 0, 1);
    }

    ShapeModule shape;
    ParticleArrays particles;
};

TEST_F(ShapeMeshPlacement, SurfaceModeWeightsTrianglesByAreaAndStaysInside)
{
    Place(MakeMesh(kTwoTriangles, {{0, 1, 2, 3, 4, 5}}), 2, 20000);
    EXPECT_FLOAT_EQ(3.0f, shape.meshArea);
    int onLarger = 0;
    for (uint32_t i = 0; i < 20000; ++i) {
        const Vector3f p = particles.position[i];
        ASSERT_GE(p.x, -kTolerance);
        ASSERT_GE(p.y, -kTolerance);
        if (p.z < 2.5f) {
            ++onLarger;
            ASSERT_NEAR(0.0f, p.z, kTolerance);
            ASSERT_LE(p.x + p.y, 2.0f + kTolerance);
        } else {
            ASSERT_NEAR(5.0f, p.z, kTolerance);
            ASSERT_LE(p.x + p.y * 0.5f, 1.0f + kTolerance);
        }
        // The interpolated normal is the direction.
        ASSERT_NEAR(0.0f, Magnitude(particles.velocity[i] - Vector3f(0, 0, 1)), kTolerance);
    }
    EXPECT_NEAR(2.0 / 3.0, onLarger / 20000.0, 0.02);

    // The predicted bounds hold the mesh's bounds.
    Vector3f lo(0, 0, 0);
    Vector3f hi(0, 0, 0);
    shape.ExpandBounds(lo, hi, Vector3f(1, 1, 1), 0.0f, 0.0f);
    EXPECT_NEAR(0.0f, Magnitude(hi - Vector3f(2, 2, 5)), kTolerance);
    EXPECT_NEAR(0.0f, Magnitude(lo), kTolerance);
}

TEST_F(ShapeMeshPlacement, VertexModePicksCornersUniformlyAndEdgeModeStaysOnEdges)
{
    Mesh* mesh = MakeMesh(kTwoTriangles, {{0, 1, 2, 3, 4, 5}});
    Place(mesh, 0, 12000);
    std::vector<int> hits(kTwoTriangles.size(), 0);
    for (uint32_t i = 0; i < 12000; ++i) {
        size_t found = kTwoTriangles.size();
        for (size_t v = 0; v < kTwoTriangles.size(); ++v)
            if (particles.position[i] == kTwoTriangles[v])
                found = v;
        ASSERT_LT(found, kTwoTriangles.size()) << "particle " << i << " is on no vertex";
        ++hits[found];
    }
    // Area does not matter: each of the six corners about a sixth.
    for (int count : hits)
        EXPECT_NEAR(1.0 / 6.0, count / 12000.0, 0.02);

    Place(mesh, 1, 5000);
    for (uint32_t i = 0; i < 5000; ++i) {
        const Vector3f p = particles.position[i];
        const bool onEdge = p.z < 2.5f ? (std::fabs(p.x) < kTolerance || std::fabs(p.y) < kTolerance ||
                                          std::fabs(p.x + p.y - 2.0f) < kTolerance)
                                       : (std::fabs(p.x) < kTolerance || std::fabs(p.y) < kTolerance ||
                                          std::fabs(p.x + p.y * 0.5f - 1.0f) < kTolerance);
        ASSERT_TRUE(onEdge) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(ShapeMeshPlacement, MaterialIndexKeepsToOneSubMeshClampedToTheLast)
{
    Mesh* mesh = MakeMesh(kTwoTriangles, {{0, 1, 2}, {3, 4, 5}});
    shape.m_UseMeshMaterialIndex = true;
    for (int index : {1, 5}) {
        shape.m_MeshMaterialIndex = index;
        Place(mesh, 2, 2000);
        EXPECT_EQ(1, shape.m_MeshMaterialIndex);
        for (uint32_t i = 0; i < 2000; ++i)
            ASSERT_NEAR(5.0f, particles.position[i].z, kTolerance) << "index " << index;
    }
    shape.m_UseMeshMaterialIndex = false;
    Place(mesh, 2, 100);
    EXPECT_EQ(2u, shape.triangles.size());
}

TEST_F(ShapeMeshPlacement, StripWindowsBecomeTrianglesWithAlternateWinding)
{
    // Areas 1 and 2 so that the sorted order is known: (2, 1, 3) first.
    Place(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{0, 1, 2, 3}}, kPrimitiveTriangleStrip), 2, 10);
    ASSERT_EQ(2u, shape.triangles.size());
    const uint16_t* first = shape.triangles[0].indices;
    const uint16_t* second = shape.triangles[1].indices;
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 3}), std::vector<uint16_t>(first, first + 3));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), std::vector<uint16_t>(second, second + 3));
    EXPECT_FLOAT_EQ(2.0f, shape.triangles[0].area);
}

TEST_F(ShapeMeshPlacement, NormalOffsetPushesOffTheSurface)
{
    // An octahedron on the unit sphere with outward normals.
    const std::vector<Vector3f> corners = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Mesh* mesh = MakeMesh(corners, {{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}});
    mesh->SetNormals(corners.data(), corners.size());
    shape.m_MeshNormalOffset = 0.5f;
    Place(mesh, 0, 500);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_NEAR(1.5f, Magnitude(particles.position[i]), kTolerance);
}

TEST_F(ShapeMeshPlacement, ColoursComeFromVerticesOrTheRenderersMaterial)
{
    Mesh* mesh = MakeMesh(kTwoTriangles, {{0, 1, 2}});
    const std::vector<PackedColor32> colors(kTwoTriangles.size(), PackedColor32(0, 255, 0, 128));
    mesh->SetColors32(colors.data(), colors.size());
    Place(mesh, 2, 50);
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(PackedColor32(0, 255, 0, 128).ToRGBA(), particles.color[i].ToRGBA());
    shape.m_UseMeshColors = false;
    Place(mesh, 2, 50);
    EXPECT_EQ(0xFFFFFFFFu, particles.color[0].ToRGBA());

    // A mesh renderer's "_Color" tints a mesh without colours; off leaves white.
    Mesh* plain = MakeMesh(kTwoTriangles, {{0, 1, 2}});
    auto* renderer = Produce<MeshRenderer>();
    renderer->SetSharedMesh(plain);
    auto* material = Produce<Material>();
    material->SetColor(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    for (bool useColors : {true, false}) {
        shape.m_UseMeshColors = useColors;
        shape.m_MeshRenderer = renderer;
        shape.type = ShapeModule::kMeshRenderer;
        shape.UpdateMeshSource();
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.PrepareMesh(identity);
        ASSERT_TRUE(particles.Resize(20));
        for (uint32_t i = 0; i < 20; ++i)
            particles.color[i] = PackedColor32(255, 255, 255, 255);
        ParticleRuntimeState state;
        state.shapeScale = Vector3f(1, 1, 1);
        shape.PlaceParticles(state, particles, identity, 0, false);
        shape.ReleaseMesh();
        EXPECT_EQ(useColors ? 0xFF0000FFu : 0xFFFFFFFFu, particles.color[0].ToRGBA()) << useColors;
    }
}

TEST_F(ShapeMeshPlacement, BadOrEmptyMeshesPlaceNothing)
{
    Mesh* lines = MakeMesh(kTwoTriangles, {{0, 1, 2, 3}}, kPrimitiveLines);
    Mesh* empty = Produce<Mesh>();
    Mesh* flat = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    Mesh* noIndices = MakeMesh(kTwoTriangles, {{}});
    const struct
    {
        const char* name;
        Mesh* mesh;
    } cases[] = {{"line sub-mesh", lines},
                 {"empty mesh", empty},
                 {"zero area", flat},
                 {"no indices", noIndices},
                 {"no mesh", nullptr}};
    for (const auto& c : cases) {
        for (int mode = 0; mode <= 2; ++mode) {
            // Vertex mode does not weigh by area: a flat mesh still gives its corners.
            if (c.mesh == flat && mode == 0)
                continue;
            Place(c.mesh, mode, 10);
            for (uint32_t i = 0; i < 10; ++i)
                ASSERT_TRUE(Unplaced(i)) << c.name << " mode " << mode;
        }
    }
    Place(flat, 0, 30);
    for (uint32_t i = 0; i < 30; ++i) {
        const Vector3f p = particles.position[i];
        ASSERT_TRUE(p.y == 0.0f && p.z == 0.0f && (p.x == 0.0f || p.x == 1.0f || p.x == 2.0f)) << p.x;
    }
    EXPECT_FALSE(Unplaced(0) && Unplaced(1) && Unplaced(2));
}

TEST_F(ShapeMeshPlacement, TriangleNamingAVertexPastTheEndIsNeverRead)
{
    Mesh* mesh = MakeMesh(kTwoTriangles, {{0, 1, 2, 3, 4, 5}});
    // The stored index buffer names vertex 9 of 6 in the second triangle.
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh->GetSharedData().indexBuffer.data());
    indices[5] = 9;
    for (int mode = 0; mode <= 2; ++mode) {
        Place(mesh, mode, 2000);
        ASSERT_EQ(1u, shape.triangles.size());
        for (uint32_t i = 0; i < 2000; ++i)
            ASSERT_NEAR(0.0f, particles.position[i].z, kTolerance) << "mode " << mode;
    }
}

// Vertices 0-2 follow bone 0, 3-4 bone 1, and 5 both by halves; bind poses are identity, so the pose is the bones'.
class SkinnedShapePlacement : public ShapeMeshPlacement
{
protected:
    Mesh* MakeSkinnedMesh(int32_t lastVertexBone = 1)
    {
        Mesh* mesh = MakeMesh(kTwoTriangles, {{0, 1, 2, 3, 4, 5}});
        Matrix4x4f identity;
        identity.SetIdentity();
        mesh->GetSharedData().bindPoses.push_back(identity);
        mesh->GetSharedData().bindPoses.push_back(identity);
        std::vector<BoneInfluence> weights(kTwoTriangles.size(), BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
        weights[3].boneIndex[0] = weights[4].boneIndex[0] = 1;
        weights[5] = BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, lastVertexBone, 0, 0}};
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
        return mesh;
    }

    // A skinned renderer of the mesh on its own object, with one bone per (position, rotation).
    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh, const std::vector<std::pair<Vector3f, Quaternionf>>& bones)
    {
        GameObject* gameObject = CreateGameObject("skinned");
        auto* renderer = Produce<SkinnedMeshRenderer>();
        renderer->Reset();
        gameObject->AddComponentInternal(renderer);
        renderer->AwakeAfterLoad(kAwakeCreatedByCode);
        renderer->SetMesh(mesh);
        dynamic_array<PPtr<Transform>> transforms(kMemDynamicArray);
        for (const auto& [position, rotation] : bones) {
            Transform* bone = CreateGameObject("bone")->QueryTransform();
            bone->SetPosition(position);
            bone->SetRotation(rotation);
            transforms.push_back(PPtr<Transform>(bone));
        }
        renderer->SetBones(transforms);
        return renderer;
    }

    void PlaceOnSkinned(SkinnedMeshRenderer* renderer, int placementMode, uint32_t count,
                        const Matrix4x4f& worldToLocal)
    {
        shape.type = ShapeModule::kSkinnedMeshRenderer;
        shape.m_SkinnedMeshRenderer.SetInstanceID(renderer ? renderer->GetInstanceID() : 0);
        shape.placementMode = placementMode;
        shape.UpdateMeshSource();
        shape.PrepareMesh(worldToLocal);
        ASSERT_TRUE(particles.Resize(count));
        for (uint32_t i = 0; i < count; ++i) {
            particles.position[i] = Vector3f(0, 0, 0);
            particles.velocity[i] = Vector3f(0, 0, 1);
        }
        shape.random.SetSeed(99);
        ParticleRuntimeState state;
        state.shapeScale = Vector3f(1, 1, 1);
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.PlaceParticles(state, particles, identity, 0, false);
        shape.ReleaseMesh();
    }
};

TEST_F(SkinnedShapePlacement, ParticlesStartOnThePosedVerticesInTheSystemsSpace)
{
    // Bone 1 is moved up 10 and turned a quarter about x; the system sits at x = 1, so its world-to-local
    // matrix shifts everything by -1 along x.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f);
    SkinnedMeshRenderer* renderer =
        MakeRenderer(MakeSkinnedMesh(), {{Vector3f(0, 0, 0), Quaternionf::Identity()}, {Vector3f(0, 10, 0), turn}});
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(-1, 0, 0));
    const Vector3f shift(-1, 0, 0);
    auto byBone1 = [&](const Vector3f& p) { return RotateByQuaternion(turn, p) + Vector3f(0, 10, 0) + shift; };
    const std::vector<Vector3f> posed = {
        kTwoTriangles[0] + shift,  kTwoTriangles[1] + shift,
        kTwoTriangles[2] + shift,  byBone1(kTwoTriangles[3]),
        byBone1(kTwoTriangles[4]), (kTwoTriangles[5] + shift + byBone1(kTwoTriangles[5])) * 0.5f};
    PlaceOnSkinned(renderer, 0, 3000, worldToLocal);
    std::vector<int> hits(posed.size(), 0);
    for (uint32_t i = 0; i < 3000; ++i) {
        size_t found = posed.size();
        for (size_t v = 0; v < posed.size(); ++v)
            if (Magnitude(particles.position[i] - posed[v]) < kTolerance)
                found = v;
        ASSERT_LT(found, posed.size()) << particles.position[i].x << " " << particles.position[i].y << " "
                                       << particles.position[i].z;
        ++hits[found];
        // The normal (+z) turns with the bone: bone 1 sends it to -y.
        const Vector3f expected = found < 3 ? Vector3f(0, 0, 1) : Vector3f(0, -1, 0);
        if (found != 5) {
            ASSERT_NEAR(0.0f, Magnitude(particles.velocity[i] - expected), kTolerance) << "vertex " << found;
        }
    }
    for (int count : hits)
        EXPECT_GT(count, 300);

    // Surface mode stays on the posed triangles: the first still at z = 0 below y = 2, the second on the plane
    // through (-1, 5, 0), (0, 5, 0) and (-1, 3.5, 3.5).
    PlaceOnSkinned(renderer, 2, 2000, worldToLocal);
    for (uint32_t i = 0; i < 2000; ++i) {
        const Vector3f p = particles.position[i];
        const bool onFirst = std::fabs(p.z) < kTolerance && p.y <= 2.0f + kTolerance;
        const bool onSecond = std::fabs(3.5f * p.y + 1.5f * p.z - 17.5f) < 1e-3f;
        ASSERT_TRUE(onFirst || onSecond) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(SkinnedShapePlacement, WithoutAMeshBonesOrAPoseNothingIsPlaced)
{
    const std::vector<std::pair<Vector3f, Quaternionf>> twoBones = {{Vector3f(0, 0, 0), Quaternionf::Identity()},
                                                                    {Vector3f(0, 10, 0), Quaternionf::Identity()}};
    const struct
    {
        const char* name;
        SkinnedMeshRenderer* renderer;
    } cases[] = {{"no renderer", nullptr},
                 {"no mesh", MakeRenderer(nullptr, twoBones)},
                 {"no bones", MakeRenderer(MakeSkinnedMesh(), {})},
                 {"weights naming a bone the mesh lacks", MakeRenderer(MakeSkinnedMesh(7), twoBones)}};
    Matrix4x4f identity;
    identity.SetIdentity();
    for (const auto& c : cases) {
        PlaceOnSkinned(c.renderer, 0, 20, identity);
        for (uint32_t i = 0; i < 20; ++i)
            ASSERT_TRUE(Unplaced(i)) << c.name;
    }

    // A mesh without bones is placed as stored.
    PlaceOnSkinned(MakeRenderer(MakeMesh(kTwoTriangles, {{0, 1, 2, 3, 4, 5}}), {}), 0, 50, identity);
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(std::find(kTwoTriangles.begin(), kTwoTriangles.end(), particles.position[i]) !=
                    kTwoTriangles.end());
}

} // namespace shapemeshtests
