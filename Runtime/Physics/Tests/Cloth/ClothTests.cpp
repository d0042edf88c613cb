// The cloth component over the kit's cloth: set-up from its skinned renderer's mesh, setters, per-frame driving,
// colliders, the renderer's cloth pass and the simulation in Bullet.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/MeshColliderFixture.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace cloth_tests {

constexpr int kStride = 24; // position and normal

// An n x n sheet of the given size in the x-z plane, from x = 0 towards -x; extra vertices repeat positions.
struct SheetMesh
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> indices;
    SheetMesh(int n, float size)
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                points.push_back(
                    Vector3f(-size * float(i) / float(n - 1), 0, size * float(j) / float(n - 1) - size / 2));
        for (int i = 0; i + 1 < n; ++i)
            for (int j = 0; j + 1 < n; ++j) {
                const uint16_t a = uint16_t(i * n + j), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
};

class ClothTest : public MeshPhysicsTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        MeshPhysicsTest::RegisterMoreClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterSkinnedMeshRendererClassCallbacks();
    }
    void RegisterMoreMessages() override
    {
        MeshPhysicsTest::RegisterMoreMessages();
        SkinnedMeshRenderer::InitializeClass();
    }
    void SetUp() override
    {
        MeshPhysicsTest::SetUp();
        SetGfxDevice(&m_Device);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(60);
        GetClothRandom().SetSeed(1);
    }
    void TearDown() override
    {
        ObjectPtrArray cloths;
        FindObjectsOfClass(Cloth::kClassID, cloths, false);
        for (Object* cloth : cloths)
            static_cast<Cloth*>(cloth)->Release();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SkinnedMeshRenderer::CleanupClass();
        MeshPhysicsTest::TearDown();
        SetGfxDevice(nullptr);
    }

    Mesh& MakeSheetMesh(const std::vector<Vector3f>& points, const std::vector<uint16_t>& indices)
    {
        Mesh& mesh = *Produce<Mesh>();
        VertexData& data = mesh.GetVertexData();
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        EXPECT_TRUE(data.Resize(uint32_t(points.size()), mask, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
        EXPECT_EQ(data.GetStream(0).stride, uint32_t(kStride));
        for (size_t i = 0; i < points.size(); ++i) {
            uint32_t stride = 0;
            const float normal[3] = {0, 1, 0};
            std::memcpy(data.GetChannelData(kShaderChannelVertex, uint32_t(i), stride), &points[i], sizeof(Vector3f));
            std::memcpy(data.GetChannelData(kShaderChannelNormal, uint32_t(i), stride), normal, sizeof(normal));
        }
        MeshGeometryData& shared = mesh.GetSharedData();
        shared.subMeshes.clear();
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(indices.size());
        subMesh.vertexCount = uint32_t(points.size());
        shared.subMeshes.push_back(subMesh);
        shared.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t));
        std::memcpy(shared.indexBuffer.data(), indices.data(), shared.indexBuffer.size());
        MinMaxBounds box;
        for (const Vector3f& p : points)
            box.Encapsulate(p);
        mesh.SetBounds(box.ToAABB());
        return mesh;
    }

    // A visible skinned renderer without bones and a cloth on one game object at the position; the cloth is made
    // from the mesh with the coefficients given (one per welded position, or all free when empty).
    Cloth& MakeCloth(Mesh& mesh, const Vector3f& position, const std::vector<ClothConstrainCoefficients>& coefficients)
    {
        GameObject& gameObject = MakeObject("cloth", position, "SkinnedMeshRenderer", "Cloth");
        m_Renderer = Find<SkinnedMeshRenderer>(gameObject);
        Cloth& cloth = *Find<Cloth>(gameObject);
        m_Renderer->SetMesh(&mesh);
        m_Renderer->HandleBecameVisible();
        if (!coefficients.empty()) {
            EXPECT_TRUE(cloth.SetCoefficients(coefficients.data(), coefficients.size()));
            cloth.Initialize();
        }
        return cloth;
    }

    // Coefficients of a sheet of n x n whose first row (x = 0) is fixed.
    static std::vector<ClothConstrainCoefficients> FirstRowFixed(int n)
    {
        std::vector<ClothConstrainCoefficients> coefficients(size_t(n * n));
        for (int j = 0; j < n; ++j)
            coefficients[size_t(j)].maxDistance = 0;
        return coefficients;
    }

    // One player frame of cloth: late update, then the cloth pass, the step and the write-back.
    void Frame(Cloth& cloth)
    {
        m_Time->Update();
        if (cloth.GetEnabled())
            cloth.LateUpdate();
        GetPhysicsManager()->UpdateCloth();
    }

    std::vector<Vector3f> OutputPositions(int count)
    {
        std::vector<Vector3f> positions;
        auto* buffer = static_cast<RecordingGfxBuffer*>(m_Renderer->GetOutputBuffer());
        if (!buffer || buffer->bytes.size() < size_t(count * kStride))
            return positions;
        for (int i = 0; i < count; ++i) {
            Vector3f p;
            std::memcpy(&p, buffer->bytes.data() + size_t(i * kStride), sizeof p);
            positions.push_back(p);
        }
        return positions;
    }

    RecordingGfxDevice m_Device;
    TimeManager* m_Time = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
};

// ---- set-up ----

TEST_F(ClothTest, SetUpFailuresLeaveTheComponentWithoutKitCloth)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& fixed = MakeCloth(mesh, Vector3f(0, 0, 0), std::vector<ClothConstrainCoefficients>(9, {0, 0}));
    EXPECT_EQ(fixed.GetKitCloth(), nullptr);
    EXPECT_EQ(CountReports("All cloth particles are fixed so the Cloth component is not initialized"), 1u);
    EXPECT_EQ(m_Renderer->GetCloth(), &fixed) << "the renderer still skins through the cloth pass";

    // The cloth pass still draws the plain skinned mesh.
    Frame(fixed);
    const std::vector<Vector3f> drawn = OutputPositions(9);
    ASSERT_EQ(drawn.size(), 9u);
    EXPECT_FLOAT_EQ(drawn[8].x, -1.0f);
    EXPECT_FLOAT_EQ(drawn[8].z, 0.5f);

    // A cloth on a game object without a skinned renderer.
    GameObject& bare = MakeObject("bare", Vector3f(0, 0, 0));
    Cloth& lonely = *Produce<Cloth>();
    bare.AddComponentInternal(&lonely);
    g_Reports.clear();
    lonely.Initialize();
    EXPECT_EQ(lonely.GetKitCloth(), nullptr);
    EXPECT_EQ(CountReports("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"), 1u);
}

TEST_F(ClothTest, MoreWeldedPositionsThanSixteenBitIndicesReachAreRefused)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < 65536; ++i)
        points.push_back(Vector3f(float(i % 256), float(i / 256), 0));
    Mesh& mesh = MakeSheetMesh(points, {0, 1, 256});
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), {});
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    EXPECT_GE(CountReports("Cannot initialize Cloth: Unable to extract collision mesh"), 1u);
}

TEST_F(ClothTest, SharedPositionsWeldAndDegenerateTrianglesAreDropped)
{
    // A quad of four corners plus a fifth vertex repeating corner 3; a triangle (0, 0, 1) names a corner twice.
    const std::vector<Vector3f> points = {{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 1}, {-1, 0, 1}};
    Mesh& mesh = MakeSheetMesh(points, {0, 1, 2, 0, 0, 1, 2, 1, 4});
    std::vector<ClothConstrainCoefficients> coefficients(4);
    coefficients[0].maxDistance = coefficients[2].maxDistance = 0;
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), coefficients);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 4u);
    EXPECT_EQ(cloth.GetVertexToParticle()[3], cloth.GetVertexToParticle()[4]);
    const dynamic_array<uint16_t>& triangles = cloth.GetTriangles();
    ASSERT_EQ(triangles.size(), 6u);
    for (size_t t = 0; t < triangles.size(); t += 3)
        EXPECT_TRUE(triangles[t] != triangles[t + 1] && triangles[t + 1] != triangles[t + 2] &&
                    triangles[t] != triangles[t + 2]);

    for (int frame = 0; frame < 20; ++frame)
        Frame(cloth);
    const std::vector<Vector3f> drawn = OutputPositions(5);
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_LT(drawn[3].y, -0.01f) << "the free corner fell";
    EXPECT_EQ(drawn[3], drawn[4]);
}

// ---- setters ----

TEST_F(ClothTest, SettersClampWithTheirMessages)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    struct Case
    {
        const char* name;
        void (*set)(Cloth&);
        float (*stored)(Cloth&);
        float kit;
        float expected;
        const char* message;
    };
    const Case cases[] = {
        {"solver frequency 0", [](Cloth& c) { c.SetSolverFrequency(0); },
         [](Cloth& c) { return float(c.GetSolverFrequency()); }, 0, 1, "value must be greater than or equal to 1"},
        {"stretching 0", [](Cloth& c) { c.SetStretchingStiffness(0); },
         [](Cloth& c) { return c.GetStretchingStiffness(); }, 0, 0, "value must be greater than 0"},
        {"friction 2", [](Cloth& c) { c.SetFriction(2); }, [](Cloth& c) { return c.GetFriction(); }, 0, 1,
         "value must be smaller than or equal to 1"},
        {"bending -1", [](Cloth& c) { c.SetBendingStiffness(-1); }, [](Cloth& c) { return c.GetBendingStiffness(); }, 0,
         0, "value must be greater than or equal to 0"},
        {"sleep -1", [](Cloth& c) { c.SetSleepThreshold(-1); }, [](Cloth& c) { return c.GetSleepThreshold(); }, 0, 0,
         "value must be greater than or equal to 0"},
    };
    for (const Case& c : cases) {
        g_Reports.clear();
        c.set(cloth);
        EXPECT_EQ(c.stored(cloth), c.expected) << c.name;
        EXPECT_EQ(CountReports(c.message), 1u) << c.name;
    }
    PxCloth& kit = *cloth.GetKitCloth();
    EXPECT_EQ(kit.getSolverFrequency(), 1.0f);
    EXPECT_EQ(kit.getFrictionCoefficient(), 1.0f);
    EXPECT_EQ(kit.getStretchConfig(PxClothFabricPhaseType::eVERTICAL).stiffness, 0.0f);
    EXPECT_EQ(kit.getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness, 0.0f);

    g_Reports.clear();
    cloth.SetDamping(0.5f);
    EXPECT_TRUE(g_Reports.empty()) << "an in-range value is taken silently";
    EXPECT_EQ(kit.getDampingCoefficient().y, 0.5f);
}

TEST_F(ClothTest, TethersActOnlyWithTheFlagAndAFixedParticle)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& anchored = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    ASSERT_NE(anchored.GetKitCloth(), nullptr);
    EXPECT_EQ(anchored.GetKitCloth()->getTetherConfig().stiffness, 1.0f);
    anchored.SetUseTethers(false);
    EXPECT_EQ(anchored.GetKitCloth()->getTetherConfig().stiffness, 0.0f);

    Mesh& other = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& free = MakeCloth(other, Vector3f(5, 0, 0), {});
    ASSERT_NE(free.GetKitCloth(), nullptr);
    EXPECT_EQ(free.GetKitCloth()->getTetherConfig().stiffness, 0.0f) << "no fixed particle to tether to";
}

// ---- frames ----

TEST_F(ClothTest, FadeOutStepsByDeltaOverFadeTimeAndEndsDisabled)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    m_Time->SetCaptureFramerate(4);
    // Fade in fully first: the enabled cloth starts at 0 towards 1.
    cloth.SetEnabledFading(true, 0);
    Frame(cloth);
    ASSERT_EQ(cloth.GetFade(), 1.0f);
    cloth.SetEnabledFading(false, 1);
    std::vector<float> fades;
    for (int frame = 0; frame < 4; ++frame) {
        Frame(cloth);
        ASSERT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.25f);
        fades.push_back(cloth.GetFade());
    }
    EXPECT_EQ(fades, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
}

// The cloth code's generator, written out: xorshift128 from the seed words of seed 1.
struct ReferenceXorShift
{
    uint32_t x = 1, y = 1812433254u, z = 1900727103u, w = 3690981084u;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float Component(float r)
    {
        const float u = float(Next() & 0x7FFFFFu) * (1.0f / 8388607.0f);
        return (1.0f - u) * r + u * -r;
    }
};

TEST_F(ClothTest, RandomAccelerationDrawsZThenYThenXAndDragNeedsAFixedParticle)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), {});
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetRandomAcceleration(Vector3f(1, 2, 4));
    cloth.SetExternalAcceleration(Vector3f(0, 10, 0));
    m_Time->SetCaptureFramerate(10);
    m_Time->Update();
    // The root moved since the last frame: without a fixed particle no drag follows.
    TransformOf(*cloth.GetGameObjectPtr()).SetPosition(Vector3f(3, 0, 0));
    cloth.LateUpdate();
    ReferenceXorShift reference;
    const float z = reference.Component(4), y = reference.Component(2), x = reference.Component(1);
    const PxVec3 got = cloth.GetKitCloth()->getExternalAcceleration();
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, 10 + y);
    EXPECT_FLOAT_EQ(got.z, z);
    EXPECT_NE(z, y) << "the draws differ, so their order is seen";
}

TEST_F(ClothTest, RootMotionDragsAClothWithFixedParticles)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    m_Time->SetCaptureFramerate(10);
    m_Time->Update();
    TransformOf(*cloth.GetGameObjectPtr()).SetPosition(Vector3f(0.2f, 0, 0));
    cloth.LateUpdate();
    // v = (0 - 0.2) x 10 = -2; drag = v |v| x 0.5 = -2.
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getExternalAcceleration().x, -2.0f);
}

// ---- colliders ----

TEST_F(ClothTest, APairNamingOneColliderTwiceAddsOneSphereAndNoCapsule)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    SphereCollider* a = Find<SphereCollider>(MakeObject("a", Vector3f(0, -1, 0), "SphereCollider"));
    SphereCollider* b = Find<SphereCollider>(MakeObject("b", Vector3f(0, -2, 0), "SphereCollider"));
    dynamic_array<ClothSphereColliderPair> pairs(kMemDynamicArray);
    pairs.push_back({PPtr<SphereCollider>(a), PPtr<SphereCollider>(a)});
    cloth.SetSphereColliders(pairs);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 1u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 0u);

    pairs.push_back({PPtr<SphereCollider>(a), PPtr<SphereCollider>(b)});
    cloth.SetSphereColliders(pairs);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 2u);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 1u);
    EXPECT_FLOAT_EQ(cloth.GetCollisionSpheres()[1].pos.y, -2.0f) << "centres in root space";
    EXPECT_FLOAT_EQ(cloth.GetCollisionSpheres()[1].radius, 0.5f);
}

// ---- the renderer ----

TEST_F(ClothTest, ClothRendererIsSkinnedInTheClothPassOnlyAndTakesTheClothsBounds)
{
    SheetMesh sheet(4, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 2, 0), FirstRowFixed(4));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_TRUE(OutputPositions(16).empty() || m_Renderer->GetClothVertices().empty())
        << "the frame's pass leaves a cloth renderer alone";

    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], m_Renderer);

    for (int frame = 0; frame < 10; ++frame)
        Frame(cloth);
    const std::vector<Vector3f> drawn = OutputPositions(16);
    ASSERT_EQ(drawn.size(), 16u);
    const dynamic_array<Vector3f>& written = cloth.GetVertices();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(drawn[size_t(i)], written[cloth.GetVertexToParticle()[size_t(i)]]) << i;
    EXPECT_LT(drawn[15].y, -0.01f) << "the free edge fell";
    const AABB expected =
        TransformAABB(cloth.GetLocalBounds(), TransformOf(*cloth.GetGameObjectPtr()).GetWorldToLocalMatrix());
    EXPECT_EQ(m_Renderer->GetStoredBounds().m_Center, expected.m_Center);
    EXPECT_EQ(m_Renderer->GetStoredBounds().m_Extent, expected.m_Extent);
    EXPECT_FALSE(m_Renderer->IsStoredBoundsDirty());
}

TEST_F(ClothTest, ARendererThatGoesTakesItsArrayBackFromTheCloth)
{
    SheetMesh sheet(4, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(4));
    for (int frame = 0; frame < 3; ++frame)
        Frame(cloth);
    const std::vector<Vector3f> falling(cloth.GetVertices().begin(), cloth.GetVertices().end());
    Frame(cloth);
    ASSERT_NE(std::vector<Vector3f>(cloth.GetVertices().begin(), cloth.GetVertices().end()), falling);
    m_Renderer->PrepareForDeletion();
    const std::vector<Vector3f> left(cloth.GetVertices().begin(), cloth.GetVertices().end());
    for (int frame = 0; frame < 3; ++frame)
        Frame(cloth);
    EXPECT_EQ(std::vector<Vector3f>(cloth.GetVertices().begin(), cloth.GetVertices().end()), left)
        << "the cloth writes nothing more into the array of a renderer that went";
}

// ---- in Bullet ----

TEST_F(ClothTest, AFlagHangsItsLengthBelowItsFixedEdge)
{
    SheetMesh sheet(4, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(2, 3.2f, 1), FirstRowFixed(4));
    cloth.SetDamping(0.5f);
    for (int frame = 0; frame < 180; ++frame)
        Frame(cloth);
    const dynamic_array<Vector3f>& positions = cloth.GetVertices();
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(positions[size_t(j)].y, 0.0f, 1e-4f) << "fixed " << j;
        EXPECT_NEAR(positions[size_t(12 + j)].y, -1.0f, 0.1f) << "free " << j;
    }
    EXPECT_LT(m_Renderer->GetLocalBounds().GetMin().y, -0.8f);
}

TEST_F(ClothTest, ASphereColliderUnderASheetKeepsEveryNodeOutOfIt)
{
    SheetMesh sheet(6, 2.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), {});
    GameObject& ball = MakeObject("ball", Vector3f(-1, -1, 0), "SphereCollider");
    SphereCollider* sphere = Find<SphereCollider>(ball);
    sphere->SetRadius(0.6f);
    dynamic_array<ClothSphereColliderPair> pairs(kMemDynamicArray);
    pairs.push_back({PPtr<SphereCollider>(sphere), PPtr<SphereCollider>()});
    cloth.SetSphereColliders(pairs);
    bool reached = false;
    for (int frame = 0; frame < 120; ++frame) {
        Frame(cloth);
        for (const Vector3f& p : cloth.GetVertices()) {
            const float distance = Magnitude(p - Vector3f(-1, -1, 0));
            EXPECT_GE(distance, 0.6f - 0.01f) << "frame " << frame;
            reached |= distance < 0.7f;
        }
    }
    EXPECT_TRUE(reached) << "the sheet came down onto the ball";
}

// ---- stored form ----

TEST_F(ClothTest, StoredFormKeepsItsFieldOrderAndRoundTrips)
{
    SheetMesh sheet(3, 1.0f);
    Mesh& mesh = MakeSheetMesh(sheet.points, sheet.indices);
    Cloth& cloth = MakeCloth(mesh, Vector3f(0, 0, 0), FirstRowFixed(3));
    SphereCollider* ball = Find<SphereCollider>(MakeObject("ball", Vector3f(0, -1, 0), "SphereCollider"));
    dynamic_array<ClothSphereColliderPair> pairs(kMemDynamicArray);
    pairs.push_back({PPtr<SphereCollider>(ball), PPtr<SphereCollider>()});
    cloth.SetSphereColliders(pairs);
    cloth.SetStretchingStiffness(0.25f);
    cloth.SetBendingStiffness(0.75f);
    cloth.SetSolverFrequency(90);
    TypeTree tree;
    GenerateTypeTree(cloth, tree);
    std::vector<std::string> names;
    for (const TypeTreeNode& node : tree.Nodes())
        if (node.m_Level == 1)
            names.push_back(tree.GetString(node.m_NameStrOffset));
    const std::vector<std::string> expected = {"m_GameObject",
                                               "m_Enabled",
                                               "m_StretchingStiffness",
                                               "m_BendingStiffness",
                                               "m_UseTethers",
                                               "m_UseGravity",
                                               "m_Damping",
                                               "m_ExternalAcceleration",
                                               "m_RandomAcceleration",
                                               "m_WorldVelocityScale",
                                               "m_WorldAccelerationScale",
                                               "m_Friction",
                                               "m_CollisionMassScale",
                                               "m_UseContinuousCollision",
                                               "m_UseVirtualParticles",
                                               "m_SolverFrequency",
                                               "m_SleepThreshold",
                                               "m_Coefficients",
                                               "m_CapsuleColliders",
                                               "m_SphereColliders"};
    EXPECT_EQ(names, expected);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(cloth, bytes));
    auto* copy = Produce<Cloth>();
    ReadObjectFromBuffer(*copy, bytes);
    EXPECT_EQ(copy->GetStretchingStiffness(), 0.25f);
    EXPECT_EQ(copy->GetBendingStiffness(), 0.75f);
    EXPECT_EQ(copy->GetSolverFrequency(), 90u);
    ASSERT_EQ(copy->GetCoefficients().size(), 9u);
    EXPECT_EQ(copy->GetCoefficients()[0].maxDistance, 0.0f);
    EXPECT_EQ(copy->GetCoefficients()[5].maxDistance, Cloth::kUnconstrained);

    // The seeds of fuzz/corpus/ClothFuzz: two bytes choose the cloth (0) or the mesh (1), then the object.
    if (const char* folder = FuzzSeedFolder()) {
        std::vector<uint8_t> seed = {0, 0};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, "cloth-fixed-row-sphere", seed);
        dynamic_array<uint8_t> meshBytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(mesh, meshBytes));
        seed = {0, 1};
        seed.insert(seed.end(), meshBytes.begin(), meshBytes.end());
        WriteFuzzSeed(folder, "mesh-sheet", seed);
    }
}

} // namespace cloth_tests
