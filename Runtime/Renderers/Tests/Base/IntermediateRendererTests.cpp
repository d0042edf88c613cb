#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace {
// A drawing kind that counts its draws and its destruction.
class CountingIntermediateRenderer : public IntermediateRenderer
{
public:
    explicit CountingIntermediateRenderer(int* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~CountingIntermediateRenderer() override
    {
        if (m_Destroyed)
            ++*m_Destroyed;
    }
    void Render(int, const ShaderChannelMap*, ShaderPassContext&) override { ++draws; }

    int draws = 0;

private:
    int* m_Destroyed;
};

const AABB kUnitBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

float ReadFloat(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropFloat);
    return index < 0 ? -1.0f : sheet.GetFloatAt(index);
}
} // namespace

using IntermediateRendererTest = RendererTest;

TEST_F(IntermediateRendererTest, LayerAndItsMask)
{
    struct Case
    {
        int layer;
        int storedLayer;
        uint32_t mask;
    };
    const Case cases[] = {{0, 0, 1u}, {5, 5, 1u << 5}, {31, 31, 0x80000000u}, {40, 0, 1u}, {-1, 0, 1u}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layer);
        CountingIntermediateRenderer renderer;
        renderer.Initialize(Identity(), kUnitBounds, PPtr<Material>(7), test.layer, true, false);
        EXPECT_EQ(renderer.GetLayer(), test.storedLayer);
        EXPECT_EQ(renderer.GetLayerMask(), test.mask);
    }
}

TEST_F(IntermediateRendererTest, InitializeFixesTransformBoundsAndMaterial)
{
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(10.0f, 0.0f, -2.0f), Quaternionf::Identity(), Vector3f(2.0f, 2.0f, 2.0f));
    const AABB local(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    CountingIntermediateRenderer renderer;
    EXPECT_EQ(renderer.m_RendererType, kRendererIntermediate);
    renderer.Initialize(matrix, local, PPtr<Material>(42), 3, false, true);

    EXPECT_EQ(renderer.m_TransformType, kMatrixUniformScale);
    EXPECT_EQ(renderer.m_LocalAABB.m_Center, local.m_Center);
    EXPECT_EQ(renderer.m_WorldAABB.m_Center, Vector3f(12.0f, 0.0f, -2.0f));
    EXPECT_EQ(renderer.m_WorldAABB.m_Extent, Vector3f(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(renderer.GetWorldAABB().m_Center, renderer.m_WorldAABB.m_Center);
    EXPECT_TRUE(renderer.m_IsVisibleInScene);
    EXPECT_FALSE(renderer.m_TransformDirty);
    EXPECT_FALSE(renderer.m_BoundsDirty);
    EXPECT_EQ(renderer.m_CastShadows, 0);
    EXPECT_EQ(renderer.m_ReceiveShadows, 1);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterialInstanceID(3), 42) << "the one material answers every slot";
    EXPECT_EQ(renderer.GetMaterial(9).GetInstanceID(), 42);
    EXPECT_EQ(renderer.GetSubsetIndex(2), 2);
    EXPECT_FALSE(renderer.SupportsBatchedRender());

    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(1.0f, 3.0f, 1.0f));
    renderer.Initialize(stretched, local, PPtr<Material>(42), 3, false, true);
    EXPECT_EQ(renderer.m_TransformType, kMatrixNonUniformScale);
    renderer.Initialize(Identity(), local, PPtr<Material>(42), 3, false, true);
    EXPECT_EQ(renderer.m_TransformType, kMatrixNoScale);

    renderer.BecameInvisible();
    EXPECT_FALSE(renderer.m_IsVisibleInScene);
}

TEST_F(IntermediateRendererTest, SharedPropertyBlockIsCopiedBeforeAChange)
{
    ShaderPropertySheet* shared = ShaderPropertySheet::Create(kMemRenderer);
    shared->SetFloat(FastPropertyName("_Fade"), 0.25f);
    {
        CountingIntermediateRenderer first;
        CountingIntermediateRenderer second;
        first.SetPropertyBlock(shared);
        second.SetPropertyBlock(shared);
        EXPECT_EQ(shared->GetRefCount(), 3);

        ShaderPropertySheet* writable = first.GetWritablePropertyBlock();
        ASSERT_NE(writable, nullptr);
        EXPECT_NE(writable, shared);
        writable->SetFloat(FastPropertyName("_Fade"), 0.75f);
        EXPECT_EQ(shared->GetRefCount(), 2);
        EXPECT_EQ(second.GetPropertyBlock(), shared);
        EXPECT_FLOAT_EQ(ReadFloat(*second.GetPropertyBlock(), "_Fade"), 0.25f);
        EXPECT_FLOAT_EQ(ReadFloat(*first.GetPropertyBlock(), "_Fade"), 0.75f);
        EXPECT_EQ(first.GetWritablePropertyBlock(), writable) << "a private block is changed in place";
    }
    EXPECT_EQ(shared->GetRefCount(), 1) << "each renderer gives its reference back";
    shared->Release();

    CountingIntermediateRenderer none;
    EXPECT_EQ(none.GetWritablePropertyBlock(), nullptr);
}

TEST_F(IntermediateRendererTest, GoneWhenTheFrameEnds)
{
    int destroyed = 0;
    RendererNodeScene& scene = Scene();
    scene.ClearIntermediateRenderers();
    for (int layer : {2, 9}) {
        auto* renderer = new CountingIntermediateRenderer(&destroyed);
        renderer->Initialize(Identity(), kUnitBounds, PPtr<Material>(), layer, true, true);
        scene.AddIntermediateRenderer(renderer, renderer->GetLayer(), renderer->m_WorldAABB);
    }
    ASSERT_EQ(scene.GetIntermediateRenderers().GetCount(), 2);
    EXPECT_EQ(scene.GetIntermediateRenderers().nodes[1].source->GetLayer(), 9);

    IntermediateRendererList cameraList;
    auto* forCamera = new CountingIntermediateRenderer(&destroyed);
    forCamera->Initialize(Identity(), kUnitBounds, PPtr<Material>(), 0, true, true);
    cameraList.Add(forCamera, forCamera->GetLayer(), forCamera->m_WorldAABB);

    scene.ClearIntermediateRenderers();
    EXPECT_EQ(scene.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(destroyed, 2);
    cameraList.Clear();
    EXPECT_EQ(cameraList.GetCount(), 0);
    EXPECT_EQ(destroyed, 3);
}

TEST_F(IntermediateRendererTest, JoinsARenderNodeQueueWithItsFixedPlaceAndOneSlot)
{
    Matrix4x4f matrix = Identity();
    matrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    CountingIntermediateRenderer renderer;
    renderer.Initialize(matrix, kUnitBounds, PPtr<Material>(), 5, true, true);

    RenderNodeQueue queue;
    ASSERT_EQ(renderer.AddAsRenderNode(queue, 7, 8, -1), 0);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.worldMatrix.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node.callerValues[0], 7);
    EXPECT_EQ(node.callerValues[1], 8);
    EXPECT_EQ(node.batchKind, kRendererIntermediate);
    EXPECT_EQ(node.materialCount, 1);
    EXPECT_EQ(queue.GetSubsetIndex(node, 0), 0);
    EXPECT_EQ(node.source, static_cast<RenderNodeSource*>(&renderer));
}
