#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"

#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace {
// A source whose transform refresh places it at a fixed point with odd negative scale, counting the refreshes,
// and whose slot i draws subset i + 10.
class PlacedSource : public TestRenderSource
{
public:
    using TestRenderSource::TestRenderSource;
    void UpdateTransformInfo() override
    {
        ++refreshes;
        m_WorldMatrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        m_TransformType = 4;
        m_WorldAABB = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f));
    }
    int GetSubsetIndex(int materialIndex) const override { return materialIndex + 10; }

    int refreshes = 0;
};

std::vector<std::string> g_NodeCalls;

void RecordNodeDraw(const RenderNodeQueue&, int nodeIndex, const ShaderChannelMap*, int subsetIndex)
{
    g_NodeCalls.push_back("draw " + std::to_string(nodeIndex) + " " + std::to_string(subsetIndex));
}

void RecordNodeBatch(const RenderNodeQueue&, const RenderBatchData& batch, const ShaderChannelMap*, int flags)
{
    g_NodeCalls.push_back("batch " + std::to_string(batch.count) + " " + std::to_string(flags));
}

void RecordNodeCleanup(RenderNodeQueue& queue, RenderNode& node)
{
    g_NodeCalls.push_back("cleanup " + std::to_string(&node - &queue.GetNode(0)));
}
} // namespace

class RenderNodeQueueTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        g_NodeCalls.clear();
        m_Device.ClearCalls();
    }

    ShaderPassContext m_Context;
    ShaderChannelMap m_PassA;
    ShaderChannelMap m_PassB;
};

TEST_F(RenderNodeQueueTest, AddRendererCopiesTheSourceWithOneEntryPerSlot)
{
    const int shader = MakeShader({{"", ""}});
    Material* tagged = MakeMaterial(shader);
    tagged->SetOverrideTag("RenderType", "Opaque");
    Material* plain = MakeMaterial(shader);
    PlacedSource source(kRendererSprite);
    source.materials = {tagged->GetInstanceID(), 0, plain->GetInstanceID()};
    source.batchable = true;
    source.m_CastShadows = 2;
    source.m_ReceiveShadows = 1;
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    sheet->SetFloat(FastPropertyName("_Tint"), 0.5f);
    sheet->ComputeHash();
    source.m_PropertyBlock = sheet;

    RenderNodeQueue queue;
    const int tag = ShaderTag::GetOrCreateID("RenderType");
    ASSERT_EQ(queue.AddRenderer(source, 7, -3, tag), 0);
    EXPECT_EQ(source.refreshes, 1);
    EXPECT_EQ(source.m_TransformDirty, 0);
    EXPECT_EQ(source.m_BoundsDirty, 0);

    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.callerValues[0], 7);
    EXPECT_EQ(node.callerValues[1], -3);
    EXPECT_EQ(node.worldMatrix.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node.transformType, 4);
    EXPECT_EQ(node.worldAABB.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node.materialCount, 3);
    EXPECT_EQ(node.propertySheetHash, static_cast<int32_t>(sheet->GetHash()));
    EXPECT_NE(node.propertySheetHash, 0);
    EXPECT_EQ(node.batchKey, 0);
    EXPECT_EQ(node.batchBreak, 0);
    EXPECT_EQ(node.draw, nullptr);
    EXPECT_EQ(node.drawBatch, nullptr);
    EXPECT_EQ(node.cleanup, nullptr);
    EXPECT_EQ(node.flags, kRenderNodeBatchable | kRenderNodeTwoSidedShadows | kRenderNodeReceivesShadows);
    EXPECT_EQ(node.batchKind, kRendererSprite);
    EXPECT_EQ(node.source, &source);
    EXPECT_EQ(node.propertySheet, sheet);
    EXPECT_EQ(sheet->GetRefCount(), 2);

    // Entries per slot: the material's state and tag value; an empty slot draws with the default material.
    EXPECT_EQ(queue.GetMaterial(node, 0).sharedState, tagged->GetState());
    EXPECT_EQ(queue.GetMaterial(node, 0).tagValue, ShaderTag::GetOrCreateID("Opaque"));
    EXPECT_EQ(queue.GetMaterial(node, 1).sharedState, Material::GetDefaultMaterial()->GetState());
    EXPECT_EQ(queue.GetMaterial(node, 1).tagValue, -1);
    EXPECT_EQ(queue.GetMaterial(node, 2).sharedState, plain->GetState());
    EXPECT_EQ(queue.GetMaterial(node, 2).tagValue, -1);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(queue.GetSubsetIndex(node, slot), slot + 10);

    // Clean flags: no refresh; the second node gets its own entries and index.
    source.m_CastShadows = 0;
    source.m_ReceiveShadows = 0;
    source.batchable = false;
    source.m_PropertyBlock = nullptr;
    ASSERT_EQ(queue.AddRenderer(source, -1, -1, -1), 1);
    EXPECT_EQ(source.refreshes, 1);
    const RenderNode& second = queue.GetNode(1);
    EXPECT_EQ(second.flags, 0);
    EXPECT_EQ(second.propertySheet, nullptr);
    EXPECT_EQ(second.propertySheetHash, 0);
    EXPECT_EQ(queue.GetMaterial(second, 0).tagValue, -1) << "no tag asked for";
    EXPECT_EQ(queue.GetMaterial(queue.GetNode(0), 0).sharedState, tagged->GetState()) << "earlier entries stay";
    queue.Cleanup();
    sheet->Release();
}

TEST_F(RenderNodeQueueTest, CleanupRunsCallbacksAndDropsEveryReference)
{
    Material* material = MakeMaterial(MakeShader({{"", ""}}));
    MaterialSharedState* state = material->AcquireSharedProperties();
    const int stateRefs = state->GetRefCount();
    TestRenderSource source;
    source.materials = {material->GetInstanceID(), material->GetInstanceID()};
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    source.m_PropertyBlock = sheet;
    {
        RenderNodeQueue queue;
        queue.AddRenderer(source, -1, -1, -1);
        queue.AddRenderer(source, -1, -1, -1);
        EXPECT_EQ(sheet->GetRefCount(), 3);
        EXPECT_EQ(state->GetRefCount(), stateRefs + 4);
        queue.GetNode(0).cleanup = &RecordNodeCleanup;
        queue.GetNode(1).cleanup = &RecordNodeCleanup;
        queue.Cleanup();
        EXPECT_EQ(g_NodeCalls, (std::vector<std::string>{"cleanup 0", "cleanup 1"}));
        EXPECT_EQ(queue.GetNodeCount(), 0);
        EXPECT_EQ(sheet->GetRefCount(), 1);
        EXPECT_EQ(state->GetRefCount(), stateRefs);
        queue.Cleanup();
        EXPECT_EQ(g_NodeCalls.size(), 2u) << "a second clean-up finds nothing";

        // The queue's end cleans up what is left.
        queue.AddRenderer(source, -1, -1, -1);
        EXPECT_EQ(sheet->GetRefCount(), 2);
    }
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(state->GetRefCount(), stateRefs);
    sheet->Release();
    state->Release();
}

TEST_F(RenderNodeQueueTest, NodesNeedAnAttachedQueue)
{
    TestRenderSource source;
    source.batchable = true;
    RenderNodeQueue queue;
    queue.AddRenderer(source, -1, -1, -1);
    BatchRenderer batcher(m_Context);
    batcher.AddNode(0, 0, &m_PassA);
    batcher.DrawNode(0, 0, &m_PassA);
    batcher.Flush();
    EXPECT_TRUE(source.draws.empty());
    EXPECT_EQ(m_Device.CountCalls("SetWorldMatrix"), 0);

    // Indices the queue does not hold are ignored as well.
    batcher.SetRenderNodeQueue(&queue);
    batcher.AddNode(1, 0, &m_PassA);
    batcher.AddNode(-1, 0, &m_PassA);
    batcher.DrawNode(1, 0, &m_PassA);
    batcher.Flush();
    EXPECT_TRUE(source.draws.empty());
}

TEST_F(RenderNodeQueueTest, NodesBatchByTheirFlagsAndDrawThroughTheirSources)
{
    TestRenderSource sources[4];
    RenderNodeQueue queue;
    for (TestRenderSource& source : sources) {
        source.batchable = true;
        source.m_WorldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
        queue.AddRenderer(source, -1, -1, -1);
    }
    // The node's flags decide, not what the source answers now.
    queue.GetNode(3).flags = 0;
    sources[0].batchable = false;
    BatchRenderer batcher(m_Context);
    batcher.SetRenderNodeQueue(&queue);
    for (int i = 0; i < 3; ++i)
        batcher.AddNode(i, i, &m_PassA);
    EXPECT_EQ(batcher.GetInstanceCount(), 3u);
    batcher.AddNode(3, 7, &m_PassA);
    EXPECT_EQ(sources[0].draws, std::vector<std::string>{"RenderBatch 3 dynamic"});
    EXPECT_EQ(sources[3].draws, std::vector<std::string>{"Render 7"}) << "a node without the flag draws at once";

    // A lone node goes through Render; another pass flushes first.
    batcher.AddNode(1, 2, &m_PassA);
    batcher.AddNode(2, 4, &m_PassB);
    EXPECT_EQ(sources[1].draws, std::vector<std::string>{"Render 2"});
    // DrawNode draws at once at the node's place and leaves pending nodes alone.
    m_Device.ClearCalls();
    batcher.DrawNode(0, 9, &m_PassB);
    EXPECT_EQ(sources[0].draws.back(), "Render 9");
    EXPECT_EQ(m_Device.CountCalls("SetWorldMatrix"), 1);
    EXPECT_EQ(batcher.GetInstanceCount(), 1u);
    batcher.Flush();
    EXPECT_EQ(sources[2].draws, std::vector<std::string>{"Render 4"});
}

TEST_F(RenderNodeQueueTest, NodeCallbacksReplaceTheSourceDraws)
{
    TestRenderSource sources[3];
    RenderNodeQueue queue;
    for (TestRenderSource& source : sources) {
        source.batchable = true;
        const int index = queue.AddRenderer(source, -1, -1, -1);
        queue.GetNode(index).draw = &RecordNodeDraw;
        queue.GetNode(index).drawBatch = &RecordNodeBatch;
    }
    BatchRenderer batcher(m_Context);
    batcher.SetRenderNodeQueue(&queue);
    batcher.AddNode(0, 1, &m_PassA);
    batcher.AddNode(1, 1, &m_PassA);
    batcher.Flush();
    batcher.AddNode(2, 5, &m_PassA);
    batcher.Flush();
    batcher.DrawNode(1, 6, &m_PassA);
    EXPECT_EQ(g_NodeCalls, (std::vector<std::string>{"batch 2 1", "draw 2 5", "draw 1 6"}));
    for (const TestRenderSource& source : sources)
        EXPECT_TRUE(source.draws.empty());
}

// Nodes keep the registry index and importance of a cube probe on the source's anchor, -1 otherwise.
class RenderNodeAnchorProbeTest : public RenderNodeQueueTest
{
protected:
    void SetUp() override
    {
        RenderNodeQueueTest::SetUp();
        CreateReflectionProbeRegistry();
    }
    void TearDown() override
    {
        DestroyReflectionProbeRegistry();
        RenderNodeQueueTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        RenderNodeQueueTest::RegisterExtraClasses();
        RegisterReflectionProbeClassCallbacks();
    }
    ReflectionProbe* MakeProbe(const char* name, int type, int importance)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "ReflectionProbe", nullptr);
        auto* probe = static_cast<ReflectionProbe*>(gameObject->FindComponentExactClass(ReflectionProbe::kClassID));
        probe->m_Type = type;
        probe->m_Importance = importance;
        return probe;
    }
};

TEST_F(RenderNodeAnchorProbeTest, NodesKeepTheAnchorCubeProbesIndexAndImportance)
{
    MakeProbe("First", kReflectionProbeCube, 1);
    ReflectionProbe* cube = MakeProbe("Cube", kReflectionProbeCube, 7);
    ReflectionProbe* card = MakeProbe("Card", kReflectionProbeCard, 5);
    GameObject* plain = CreateGameObjectWithComponents("Plain", "Transform", nullptr);
    GetReflectionProbeRegistry()->RebuildProbeData();
    ASSERT_EQ(cube->m_RegistryIndex, 1);
    struct Case
    {
        const char* name;
        int anchorID;
        int32_t index, importance;
    };
    const Case cases[] = {
        {"no anchor", 0, -1, -1},
        {"a cube probe's object", cube->GetGameObjectPtr()->QueryTransform()->GetInstanceID(), 1, 7},
        {"a card probe's object", card->GetGameObjectPtr()->QueryTransform()->GetInstanceID(), -1, -1},
        {"an object without a probe", plain->QueryTransform()->GetInstanceID(), -1, -1},
    };
    const int shader = MakeShader({{"", ""}});
    Material* material = MakeMaterial(shader);
    RenderNodeQueue queue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRenderSource source;
        source.materials = {material->GetInstanceID()};
        source.m_ProbeAnchor = c.anchorID;
        const RenderNode& node = queue.GetNode(queue.AddRenderer(source, 0, 0, -1));
        EXPECT_EQ(node.anchorProbeIndex, c.index);
        EXPECT_EQ(node.anchorProbeImportance, c.importance);
    }
    queue.Cleanup();
}
