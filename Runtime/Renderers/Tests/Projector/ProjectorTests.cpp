#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Serialize/TypeTree.h"

#include <limits>

namespace {
// A receiver on a layer of its choice that notes each draw with its subset.
class LayeredSource : public ForwardTestSource
{
public:
    using ForwardTestSource::ForwardTestSource;
    int GetLayer() const override { return layer; }
    void Render(int subset, const ShaderChannelMap*, ShaderPassContext&) override
    {
        m_Device.Note("Draw " + name + " " + PassName() + " " + std::to_string(subset));
    }
    int layer = 0;
};

class ProjectorTest : public ForwardLoopTest
{
protected:
    void RegisterExtraClasses() override
    {
        ForwardLoopTest::RegisterExtraClasses();
        RegisterProjectorClassCallbacks();
    }
    // An active projector at the point looking down -z (the default rotation), with the material.
    Projector* MakeProjector(Material* material, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Stamp", "Transform", "Projector", nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        Projector* projector = static_cast<Projector*>(gameObject->FindComponentExactClass(Projector::kClassID));
        projector->m_Material = material;
        // Added to its managers again so that the hook takes the material's queue.
        projector->RemoveFromManager();
        projector->AddToManager();
        return projector;
    }
    int HookCount() const { return static_cast<int>(GetCameraRenderList().GetRenderQueueHooks().size()); }
    std::vector<std::string> RenderProjector(Projector& projector)
    {
        GetCameraRenderList().SetCurrentCamera(m_Camera);
        m_Device.ClearCalls();
        projector.Render(*m_Results, *GetShaderPassContext());
        GetCameraRenderList().SetCurrentCamera(nullptr);
        return DrawNotes();
    }
};

TEST_F(ProjectorTest, HookEntersAtTheMaterialQueueWithGeometryMovedAfterOpaque)
{
    const int shader = MakeLitShader({{"ALWAYS"}});
    struct Case
    {
        int customQueue;
        int expected;
    };
    for (const Case& c : {Case{2000, 2501}, Case{3000, 3000}, Case{-1, 2501}}) {
        SCOPED_TRACE(c.customQueue);
        Projector* projector = MakeProjector(MakeMaterial(shader, c.customQueue));
        EXPECT_EQ(projector->GetHookQueue(), c.expected);
        ASSERT_EQ(HookCount(), 1);
        EXPECT_EQ(GetCameraRenderList().GetRenderQueueHooks().begin()->first, c.expected);
        // The queue is fixed when added: a new material moves nothing until the projector is added again.
        projector->m_Material = nullptr;
        EXPECT_EQ(GetCameraRenderList().GetRenderQueueHooks().begin()->first, c.expected);
        projector->GetGameObject().SetActive(false);
        EXPECT_EQ(HookCount(), 0);
    }
}

TEST_F(ProjectorTest, ConsistencyKeepsThePlanesApartAndTheSizesOffZero)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        float nearPlane, farPlane, fieldOfView, aspect;
        float expectedNear, expectedFar, expectedFieldOfView, expectedAspect;
    };
    const Case cases[] = {
        {"ortho near 5 far 5", true, 5, 5, 60, 1, 5, 5.01f, 60, 1},
        {"ortho far just below near", true, 5, 4.995f, 60, 1, 5, 4.99f, 60, 1},
        {"perspective near 0", false, 0, 100, 60, 1, 0.01f, 100, 60, 1},
        {"perspective far below near", false, 2, 1, 60, 1, 2, 2.01f, 60, 1},
        {"field of view 0, aspect -0", false, 0.1f, 100, 0, -0.0f, 0.1f, 100, 1e-8f, 1e-8f},
        {"aspect -1e-9", false, 0.1f, 100, 60, -1e-9f, 0.1f, 100, 60, -1e-8f},
    };
    const int shader = MakeLitShader({{"ALWAYS"}});
    Projector* projector = MakeProjector(MakeMaterial(shader));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector->m_Orthographic = c.orthographic;
        projector->m_NearClipPlane = c.nearPlane;
        projector->m_FarClipPlane = c.farPlane;
        projector->m_FieldOfView = c.fieldOfView;
        projector->m_AspectRatio = c.aspect;
        projector->m_OrthographicSize = 0.0f;
        projector->CheckConsistency();
        EXPECT_FLOAT_EQ(projector->m_NearClipPlane, c.expectedNear);
        EXPECT_FLOAT_EQ(projector->m_FarClipPlane, c.expectedFar);
        EXPECT_FLOAT_EQ(projector->m_FieldOfView, c.expectedFieldOfView);
        EXPECT_FLOAT_EQ(projector->m_AspectRatio, c.expectedAspect);
        EXPECT_FLOAT_EQ(projector->m_OrthographicSize, 1e-8f);
    }
}

TEST_F(ProjectorTest, StoredFormKeepsEveryFieldAndReadsTheFormerNames)
{
    const int shader = MakeLitShader({{"ALWAYS"}});
    Material* material = MakeMaterial(shader);
    Projector* original = MakeProjector(material);
    original->m_NearClipPlane = 0.5f;
    original->m_FarClipPlane = 7.0f;
    original->m_FieldOfView = 30.0f;
    original->m_AspectRatio = 2.0f;
    original->m_Orthographic = true;
    original->m_OrthographicSize = 3.0f;
    original->m_IgnoreLayers = 0x104u;
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    EXPECT_EQ(tree.Nodes()[0].m_Version, 2);
    dynamic_array<uint8_t> plain(kMemTempAlloc), swapped(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, plain));
    ASSERT_TRUE(WriteObjectToBuffer(*original, swapped, kSwapByteOrder));
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Projector* read = Produce<Projector>();
        if (mode == 0)
            ASSERT_TRUE(ReadObjectFromBuffer(*read, plain));
        else if (mode == 1)
            ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, swapped, kSwapByteOrder));
        else
            ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, plain));
        EXPECT_EQ(read->m_NearClipPlane, 0.5f);
        EXPECT_EQ(read->m_FarClipPlane, 7.0f);
        EXPECT_EQ(read->m_FieldOfView, 30.0f);
        EXPECT_EQ(read->m_AspectRatio, 2.0f);
        EXPECT_TRUE(read->m_Orthographic);
        EXPECT_EQ(read->m_OrthographicSize, 3.0f);
        EXPECT_EQ(read->m_IgnoreLayers, 0x104u);
        EXPECT_EQ(read->m_Material.GetInstanceID(), material->GetInstanceID());
    }

    // Data saved under the former names of the orthographic fields.
    const TypeTree former = StoredTree("Projector", [](TypeTreeBuilder& b) {
        b.SetVersion(Projector::kLayoutVersion);
        bool orthographic = false;
        b.Transfer(orthographic, "m_IsOrthoGraphic");
        b.Align();
        float size = 0.0f;
        b.Transfer(size, "m_OrthoGraphicSize");
    });
    ByteBuilder bytes;
    bytes.Put(uint8_t(1)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(0)).Put(4.5f);
    Projector* old = Produce<Projector>();
    old->Reset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, former, bytes.Array()));
    EXPECT_TRUE(old->m_Orthographic);
    EXPECT_EQ(old->m_OrthographicSize, 4.5f);
}

class ProjectorDrawTest : public ProjectorTest
{
protected:
    void SetUp() override
    {
        ProjectorTest::SetUp();
        const int passes = MakeLitShader({{"ALWAYS", "VERTEX"}});
        m_Projector = MakeProjector(MakeMaterial(passes));
        m_Projector->m_Orthographic = true;
        m_Projector->m_OrthographicSize = 2.0f;
        m_Projector->m_NearClipPlane = 0.1f;
        m_Projector->m_FarClipPlane = 10.0f;
        const int lit = MakeLitShader({{"ALWAYS"}});
        m_Plain = MakeMaterial(lit);
        const int ignoring = MakeLitShader({{"ALWAYS"}});
        GetShader(ignoring)->GetSubShader(0).tags[kTagIgnoreProjector] = kTagTrue;
        GetShader(ignoring)->UpdateActiveSubShader();
        m_Ignoring = MakeMaterial(ignoring);
    }
    Projector* m_Projector = nullptr;
    Material* m_Plain = nullptr;
    Material* m_Ignoring = nullptr;
};

TEST_F(ProjectorDrawTest, DrawsGoByReceiverThenPassThenSlotSkippingSlotsThatIgnoreProjectors)
{
    LayeredSource& first = MakeObject<LayeredSource>("first", m_Plain, Vector3f(0, 0, 5));
    first.materials.push_back(m_Ignoring->GetInstanceID());
    // Outside the frustum (behind the projector): nothing.
    MakeObject<LayeredSource>("behind", m_Plain, Vector3f(0, 0, -5));
    LayeredSource& second = MakeObject<LayeredSource>("second", m_Plain, Vector3f(1, 1, 3));
    // A slot without a material and one whose material is gone are drawn.
    second.materials = {0, 987654};
    const std::vector<std::string> expected = {
        "Draw first ALWAYS 0",  "Draw first VERTEX 0",  "Draw second ALWAYS 0",
        "Draw second ALWAYS 1", "Draw second VERTEX 0", "Draw second VERTEX 1",
    };
    // The last receiver's matrices stay in the device's table: its local origin sits at (1, 1, 3).
    second.m_WorldMatrix.SetTranslate(Vector3f(1, 1, 3));
    second.m_TransformDirty = second.m_BoundsDirty = 0;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -7));
    m_Device.SetViewMatrix(view.GetPtr());
    EXPECT_EQ(RenderProjector(*m_Projector), expected);
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    const Vector4f texture = values.GetMatrixParam(kShaderMatProjector).MultiplyVector4(Vector4f(0, 0, 0, 1));
    EXPECT_NEAR(texture.x / texture.w, 0.75f, 1e-5f);
    EXPECT_NEAR(texture.y / texture.w, 0.75f, 1e-5f);
    EXPECT_NEAR(values.GetMatrixParam(kShaderMatProjectorDistance).MultiplyPoint3(Vector3f()).x, 0.3f, 1e-5f);
    EXPECT_NEAR(values.GetMatrixParam(kShaderMatProjectorClip).MultiplyPoint3(Vector3f()).x, 2.9f / 9.9f, 1e-5f);
    // The view the loop had is back once the hook is done.
    EXPECT_EQ(m_Device.GetViewMatrix().Get(2, 3), -7.0f);
}

TEST_F(ProjectorDrawTest, IgnoredLayersReplacementShadersAndCamerasThatSkipTheLayerGetNothing)
{
    LayeredSource& receiver = MakeObject<LayeredSource>("receiver", m_Plain, Vector3f(0, 0, 5));
    receiver.layer = 8;
    m_Projector->m_IgnoreLayers = 1u << 8;
    EXPECT_TRUE(RenderProjector(*m_Projector).empty());
    m_Projector->m_IgnoreLayers = 1u << 9;
    EXPECT_EQ(RenderProjector(*m_Projector).size(), 2u);

    Shader* replacement = Produce<Shader>();
    m_Results->replacementShader = replacement;
    EXPECT_TRUE(RenderProjector(*m_Projector).empty());
    m_Results->replacementShader = nullptr;

    m_Projector->GetGameObject().SetLayer(3);
    m_Camera->SetCullingMask(~(1u << 3));
    EXPECT_TRUE(RenderProjector(*m_Projector).empty());
    m_Camera->SetCullingMask(1u << 3);
    EXPECT_EQ(RenderProjector(*m_Projector).size(), 2u);
}

TEST_F(ProjectorDrawTest, MatricesMapTheVolumeToTheUnitSquareAndTheDepthRange)
{
    ProjectorData data;
    m_Projector->m_AspectRatio = 2.0f;
    m_Projector->ComputeProjectorData(data);
    EXPECT_EQ(data.passCount, 2);
    struct Case
    {
        Vector3f world;
        float u, v, distance, clip;
    };
    // Width 8 (aspect 2 x size 2 each side), height 4, depth 0.1 to 10 along +z.
    const Case cases[] = {
        {Vector3f(0, 0, 5), 0.5f, 0.5f, 0.5f, (5.0f - 0.1f) / 9.9f},
        {Vector3f(4, 2, 0.1f), 1.0f, 1.0f, 0.01f, 0.0f},
        {Vector3f(-4, -2, 10), 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world.x << " " << c.world.y << " " << c.world.z);
        const Vector4f texture = data.projectorMatrix.MultiplyVector4(Vector4f(c.world.x, c.world.y, c.world.z, 1));
        EXPECT_NEAR(texture.x / texture.w, c.u, 1e-5f);
        EXPECT_NEAR(texture.y / texture.w, c.v, 1e-5f);
        EXPECT_NEAR(data.distanceMatrix.MultiplyPoint3(c.world).x, c.distance, 1e-5f);
        EXPECT_NEAR(data.clipMatrix.MultiplyPoint3(c.world).x, c.clip, 1e-5f);
    }
}

TEST_F(ProjectorTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS not set";
    Projector* projector = Produce<Projector>();
    projector->Reset();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [name, nearPlane, orthographic] :
         {std::tuple{"defaults", 0.1f, false}, std::tuple{"ortho", 5.0f, true}, std::tuple{"nan_planes", nan, false}}) {
        projector->m_NearClipPlane = nearPlane;
        projector->m_FarClipPlane = std::isnan(nearPlane) ? nan : 5.0f;
        projector->m_Orthographic = orthographic;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*projector, bytes));
        WriteFuzzSeed(folder, name, bytes);
    }
}
} // namespace
