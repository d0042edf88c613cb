#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Renderers/Tests/Support/MeshRendererFixture.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

using MeshRendererBounds = MeshRendererTest;

TEST_F(MeshRendererBounds, WithoutAFilterTheBoundsAreEmptyAtThePositionAndNoNodeIsMade)
{
    GameObject* gameObject = CreateGameObject("bare");
    gameObject->QueryTransform()->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    MeshRenderer* renderer = Add<MeshRenderer>(gameObject, "MeshRenderer");
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetCachedMeshPointer(), nullptr);
    ExpectSameBox(renderer->GetWorldAABB(), Box(3.0f, 4.0f, 5.0f, 0.0f));
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, 0, 0, 0), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(MeshRendererBounds, TheFilterHandsItsMeshToARendererAddedLaterAndOnEveryChange)
{
    Mesh* first = NewMesh(Box(1.0f, 0.0f, 0.0f, 2.0f));
    MeshRenderer* renderer = CreateMeshObject(first);
    ASSERT_EQ(renderer->GetCachedMeshPointer(), first) << "the filter answers the renderer's arrival";
    ExpectSameBox(LocalBounds(*renderer), Box(1.0f, 0.0f, 0.0f, 2.0f));

    Mesh* second = NewMesh(Box(0.0f, 5.0f, 0.0f, 1.0f));
    auto* filter =
        static_cast<MeshFilter*>(renderer->GetGameObjectPtr()->FindComponentExactClass(MeshFilter::kClassID));
    filter->SetSharedMesh(PPtr<Mesh>(second));
    EXPECT_EQ(renderer->GetCachedMeshPointer(), second);
    ExpectSameBox(LocalBounds(*renderer), Box(0.0f, 5.0f, 0.0f, 1.0f));

    // The mesh's bounds message reaches the renderer through the user list.
    second->SetBounds(Box(0.0f, 7.0f, 0.0f, 1.0f));
    EXPECT_TRUE(renderer->m_BoundsDirty);
    ExpectSameBox(renderer->GetWorldAABB(), Box(0.0f, 7.0f, 0.0f, 1.0f));
}

TEST_F(MeshRendererBounds, ReplacingTheMeshOfAStaticBatchDropsItsSubsets)
{
    MeshRenderer* renderer = CreateMeshObject(NewMesh(Box(0, 0, 0, 1), {AABB(), AABB(), AABB()}), 2);
    renderer->SetSubsetIndex(0, 2);
    renderer->SetSubsetIndex(1, 1);
    ASSERT_TRUE(renderer->IsStaticBatched());
    renderer->SetSharedMesh(PPtr<Mesh>(NewMesh(Box(0, 0, 0, 1))));
    EXPECT_TRUE(renderer->GetSubsetIndices().empty());
    EXPECT_FALSE(renderer->IsStaticBatched());
}

TEST_F(MeshRendererBounds, StaticBatchBoundsAreTheUnionOfTheSlotsSubMeshes)
{
    std::vector<AABB> subMeshes(7, Box(100.0f, 100.0f, 100.0f, 1.0f));
    subMeshes[4] = Box(0.0f, 0.0f, 0.0f, 1.0f);
    subMeshes[5] = Box(4.0f, 0.0f, 0.0f, 1.0f);
    subMeshes[6] = Box(0.0f, -2.0f, 0.0f, 0.5f);
    struct Case
    {
        std::vector<int> subsets;
        AABB expected;
    };
    const Case cases[] = {
        {{4, 5, 6}, AABB(Vector3f(2.0f, -0.75f, 0.0f), Vector3f(3.0f, 1.75f, 1.0f))},
        {{5}, Box(4.0f, 0.0f, 0.0f, 1.0f)},
        // A stored subset outside the mesh adds nothing (and is never read).
        {{4, 40, 5}, AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(3.0f, 1.0f, 1.0f))},
        {{-1, 70}, Box(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        MeshRenderer* renderer =
            CreateMeshObject(NewMesh(Box(0, 0, 0, 50), subMeshes), static_cast<int>(c.subsets.size()));
        for (size_t slot = 0; slot < c.subsets.size(); ++slot)
            renderer->SetSubsetIndex(static_cast<int>(slot), c.subsets[slot]);
        SCOPED_TRACE(testing::PrintToString(c.subsets));
        ExpectSameBox(LocalBounds(*renderer), c.expected);
    }
}

TEST_F(MeshRendererBounds, DestroyingTheMeshKeepsTheReferenceAndDrawsNothing)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1));
    const int meshID = mesh->GetInstanceID();
    MeshRenderer* renderer = CreateMeshObject(mesh);
    Mesh* streams = NewMesh(Box(0, 0, 0, 1));
    renderer->SetAdditionalVertexStreams(streams);
    ASSERT_EQ(renderer->GetAdditionalVertexStreams(), streams);
    DestroyObjectWithChecks(streams);
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), nullptr);

    DestroyObjectWithChecks(mesh);
    EXPECT_EQ(renderer->GetCachedMesh().GetInstanceID(), meshID);
    EXPECT_EQ(renderer->GetCachedMeshPointer(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, 0, 0, 0), -1);
    ExpectSameBox(LocalBounds(*renderer), Box(0, 0, 0, 0));
}

TEST_F(MeshRendererBounds, BatchKeysAndTheBatchingFlag)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB()});
    MeshRenderer* renderer = CreateMeshObject(mesh);
    EXPECT_TRUE(renderer->SupportsBatchedRender());
    renderer->SetBatchingDisabled(true);
    EXPECT_FALSE(renderer->SupportsBatchedRender());
    renderer->SetBatchingDisabled(false);

    EXPECT_EQ(renderer->GetBatchKeyA(), 0) << "not statically batched";
    EXPECT_EQ(renderer->GetBatchKeyB(), mesh->GetBatchKey());
    EXPECT_NE(mesh->GetBatchKey(), NewMesh(Box(0, 0, 0, 1))->GetBatchKey());
    renderer->SetSubsetIndex(0, 1);
    EXPECT_EQ(renderer->GetStaticBatchIndex(), mesh->GetInstanceID());

    RenderNodeQueue queue;
    const int node = renderer->AddAsRenderNode(queue, 7, 8, 0);
    ASSERT_EQ(node, 0);
    EXPECT_EQ(queue.GetNode(node).batchKey, mesh->GetBatchKey());
    EXPECT_EQ(queue.GetNode(node).batchBreak, mesh->GetInstanceID());
    EXPECT_EQ(queue.GetNode(node).batchKind, kRendererMesh);
    EXPECT_EQ(queue.GetNode(node).callerValues[0], 7);
    queue.Cleanup();
}

// Drawing on the recording device through the batcher.
class MeshRendererDrawing : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        MeshRendererTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // Per draw call, the first index of each of its ranges: sub-mesh i starts with index i.
    std::vector<std::vector<uint16_t>> DrawnSubMeshes(MeshRenderer& renderer)
    {
        RenderNodeQueue queue;
        const int node = renderer.AddAsRenderNode(queue, 0, 0, 0);
        if (node >= 0) {
            std::vector<int> subsets;
            for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
                subsets.push_back(queue.GetSubsetIndex(queue.GetNode(node), slot));
            DrawNode(queue, node, subsets);
        }
        queue.Cleanup();
        return TakeDraws();
    }

    // The node's subsets through the batcher, as the render loops add them.
    void DrawNode(RenderNodeQueue& queue, int node, const std::vector<int>& subsets)
    {
        ShaderPassContext context;
        ShaderChannelMap channels;
        channels.Bind(kShaderChannelVertex, 0);
        BatchRenderer batch(context);
        batch.SetRenderNodeQueue(&queue);
        for (int subset : subsets)
            batch.AddNode(node, subset, &channels);
        batch.Flush();
    }

    std::vector<std::vector<uint16_t>> TakeDraws()
    {
        std::vector<std::vector<uint16_t>> draws;
        for (const auto& draw : m_Device.draws) {
            std::vector<uint16_t> firsts;
            for (const DrawBufferRange& range : draw.ranges) {
                RecordingGfxDevice::DrawRecord one = draw;
                one.ranges = {range};
                const std::vector<uint16_t> indices = m_Device.DrawnIndices(one);
                firsts.push_back(indices.empty() ? 0xFFFF : indices[0]);
            }
            draws.push_back(firsts);
        }
        m_Device.draws.clear();
        return draws;
    }

    RecordingGfxDevice m_Device;
};

TEST_F(MeshRendererDrawing, OneDrawPerSubMeshHonouringStaticBatchSubsets)
{
    using Draws = std::vector<std::vector<uint16_t>>;
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB(), AABB()});
    MeshRenderer* renderer = CreateMeshObject(mesh, 3);
    EXPECT_EQ(DrawnSubMeshes(*renderer), (Draws{{0}, {1}, {2}}));

    // A static batch draws its subsets as ranges of one call over the combined mesh.
    renderer->SetSubsetIndex(0, 2);
    renderer->SetSubsetIndex(1, 0);
    renderer->SetSubsetIndex(2, 9);
    EXPECT_EQ(DrawnSubMeshes(*renderer), (Draws{{2, 0}})) << "the slot outside the mesh draws nothing";

    DestroyObjectWithChecks(mesh);
    EXPECT_TRUE(DrawnSubMeshes(*renderer).empty());
}

TEST_F(MeshRendererDrawing, TheSourceDrawFeedsThePassInputs)
{
    // A device that binds vertex inputs by the channel map needs the pass's targets, not only the mesh's channels.
    MeshRenderer* renderer = CreateMeshObject(NewMesh(Box(0, 0, 0, 1)));
    ShaderChannelMap pass;
    pass.Bind(kShaderChannelVertex, 0);
    ShaderPassContext context;
    renderer->Render(0, &pass, context);
    renderer->Render(0, nullptr, context);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].channels.targetMap, pass.targetMap);
    EXPECT_EQ(m_Device.draws[0].channels.channels[0], kShaderChannelVertex);
    EXPECT_EQ(m_Device.draws[1].channels.targetMap, 0u) << "no pass: the mesh's channels, fed to no input";
    EXPECT_EQ(m_Device.draws[1].channels.sourceMap, 1u << kShaderChannelVertex);
}

TEST_F(MeshRendererDrawing, AQueuedNodeKeepsItsMeshDataUntilItsCleanUp)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB()});
    MeshRenderer* renderer = CreateMeshObject(mesh, 2);
    MeshGeometryData* shared = &mesh->GetSharedData();
    ASSERT_EQ(shared->GetRefCount(), 1);

    RenderNodeQueue queue;
    const int node = renderer->AddAsRenderNode(queue, 0, 0, 0);
    ASSERT_EQ(node, 0);
    MeshDeviceBuffers* buffers = mesh->AcquireDeviceBuffers();
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_EQ(buffers->GetRefCount(), 3) << "the mesh, the node and this test";

    // The node draws from what it holds after its mesh died; a sub-mesh index past the last draws the last.
    DestroyObjectWithChecks(mesh);
    EXPECT_EQ(shared->GetRefCount(), 1);
    DrawNode(queue, node, {1, 5});
    EXPECT_EQ(TakeDraws(), (std::vector<std::vector<uint16_t>>{{1}, {1}}));

    queue.Cleanup();
    EXPECT_EQ(buffers->GetRefCount(), 1) << "the node's references are gone";
    buffers->Release();
}

TEST_F(MeshRendererBounds, APrimitiveDrawsWithTheDefaultMaterial)
{
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    auto* renderer = static_cast<MeshRenderer*>(cube->FindComponentExactClass(MeshRenderer::kClassID));
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(cube->FindComponentExactClass(MeshFilter::kClassID), nullptr);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_NE(renderer->GetMaterialInstanceID(0), 0);
    EXPECT_EQ(renderer->GetMaterials()[0], PPtr<Material>(Material::GetDefaultStandardMaterial()));
    EXPECT_EQ(renderer->GetCachedMeshPointer(), nullptr) << "no built-in primitive meshes yet";
}

TEST_F(MeshRendererDrawing, AMeshQueuedForOneFrameDrawsItsSubMeshAndIsGoneAfterIt)
{
    Mesh* mesh = NewMesh(Box(0, 0, 0, 1), {AABB(), AABB()});
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    Scene().ClearIntermediateRenderers();
    MeshIntermediateRenderer* queued =
        AddMeshIntermediateRenderer(matrix, mesh, PPtr<Material>(), 3, 2, true, 1, nullptr);
    ASSERT_NE(queued, nullptr);
    ASSERT_EQ(Scene().GetIntermediateRenderers().GetCount(), 1);
    ExpectSameBox(Scene().GetIntermediateRenderers().bounds[0], Box(5, 0, 0, 1));
    EXPECT_EQ(queued->GetLayer(), 3);

    RenderNodeQueue queue;
    const int node = queued->AddAsRenderNode(queue, 0, 0, 0);
    ASSERT_EQ(node, 0);
    EXPECT_TRUE(queue.GetNode(node).flags & kRenderNodeTwoSidedShadows);
    EXPECT_EQ(queue.GetSubsetIndex(queue.GetNode(node), 0), 1);
    DrawNode(queue, node, {1});
    EXPECT_EQ(TakeDraws(), (std::vector<std::vector<uint16_t>>{{1}}));
    queue.Cleanup();

    // Without a mesh, or once its mesh is gone, it is bounded by nothing and draws nothing.
    MeshIntermediateRenderer* empty = AddMeshIntermediateRenderer(matrix, nullptr, PPtr<Material>(), 0, 1, true, 0,
                                                                  nullptr);
    ExpectSameBox(empty->m_LocalAABB, Box(0, 0, 0, 0));
    EXPECT_EQ(empty->AddAsRenderNode(queue, 0, 0, 0), -1);
    DestroyObjectWithChecks(mesh);
    EXPECT_EQ(queued->AddAsRenderNode(queue, 0, 0, 0), -1);
    ShaderPassContext context;
    queued->Render(0, nullptr, context);
    EXPECT_TRUE(m_Device.draws.empty());

    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(Scene().GetIntermediateRenderers().GetCount(), 0);
}
