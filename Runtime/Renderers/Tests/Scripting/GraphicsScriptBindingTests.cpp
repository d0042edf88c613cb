// Meshes scripts queue through Graphics.DrawMesh, seen in the renderer scene's list for the next camera render, and
// command buffers a script runs at once.
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/CommandBuffer/CommandBufferHandles.h"
#include "Runtime/CommandBuffer/CommandRecords.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"
#include "Runtime/Renderers/Tests/Support/SheetFloat.h"
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
class GraphicsScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterMeshClassCallbacks(); }
    void SetUp() override
    {
        if (!GetRendererNodeScene())
            CreateProcessRendererNodeScene();
        ScriptBehaviourTest::SetUp();
        GetRendererNodeScene()->ClearIntermediateRenderers();
    }
    void TearDown() override
    {
        GetRendererNodeScene()->ClearIntermediateRenderers();
        ScriptBehaviourTest::TearDown();
    }
};
} // namespace

TEST_F(GraphicsScriptBindingTest, AProbeAnchorMakesTheQueuedMeshBlendProbesAroundIt)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
    Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
    if (HasFatalFailure())
        return;
    GameObject* anchor = CreateGameObjectWithComponents("Anchor", "Transform", nullptr);
    ASSERT_NE(anchor, nullptr);
    Transform* transform = anchor->QueryTransform();

    ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "RendererCalls", "DrawAnchored"));
    ASSERT_TRUE(call.HasMethod());
    call.AddObject(ScriptingWrapperFor(transform));
    call.Invoke(nullptr);

    const IntermediateRendererList& queued = GetRendererNodeScene()->GetIntermediateRenderers();
    ASSERT_EQ(queued.GetCount(), 3);
    const RenderNodeSource& plain = *queued.nodes[0].source;
    EXPECT_NE(plain.m_ReflectionProbeUsage, 3);
    EXPECT_EQ(plain.m_ProbeAnchor, 0);
    for (int index = 1; index < 3; ++index) {
        const RenderNodeSource& anchored = *queued.nodes[index].source;
        EXPECT_EQ(anchored.m_ReflectionProbeUsage, 3) << index;
        EXPECT_EQ(anchored.m_ProbeAnchor, transform->GetInstanceID()) << index;
    }
}

// Each draw keeps the block as it was when queued; a released block or none queues the mesh without values.
TEST_F(GraphicsScriptBindingTest, AQueuedMeshKeepsTheBlockAsItWasWhenDrawn)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
    AddInternalCallRegistration(&RegisterShaderBindings);
    Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CallStaticString("RendererTests", "RendererCalls", "DrawWithBlocks"),
              "empty True, then True; read 500 50 0; released NullReferenceException GetRef, NullReferenceException "
              "GetRef");

    const IntermediateRendererList& queued = GetRendererNodeScene()->GetIntermediateRenderers();
    ASSERT_EQ(queued.GetCount(), 4);
    const auto sheetOf = [&](int index) {
        return static_cast<const IntermediateRenderer*>(queued.nodes[index].source)->GetPropertyBlock();
    };
    ASSERT_NE(sheetOf(0), nullptr);
    ASSERT_NE(sheetOf(1), nullptr);
    EXPECT_EQ(SheetFloat(*sheetOf(0), "_Glow"), 2.0f);
    EXPECT_EQ(sheetOf(0)->GetPropertyCount(), 1);
    EXPECT_EQ(SheetFloat(*sheetOf(1), "_Glow"), 5.0f);
    EXPECT_EQ(sheetOf(1)->GetPropertyCount(), 2);
    // Copies of their own: the script's later Clear reached neither.
    EXPECT_EQ(sheetOf(0)->GetRefCount(), 1);
    EXPECT_NE(sheetOf(0)->GetHash(), sheetOf(1)->GetHash());
    EXPECT_EQ(sheetOf(2), nullptr);
    EXPECT_EQ(sheetOf(3), nullptr);
}

// A command-buffer draw copies its block behind the command as the block stands then: nothing for no block, an empty
// or a released one; later changes to the block reach only the draws recorded after them.
TEST_F(GraphicsScriptBindingTest, CommandBufferDrawsCopyTheirBlockIntoTheStream)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
    AddInternalCallRegistration(&RegisterShaderBindings);
    AddInternalCallRegistration(&RegisterCommandBufferBindings);
    AddInternalCallRegistration(&RegisterComputeBindings);
    Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
    if (HasFatalFailure())
        return;
    ShaderPropertySheet glowOnly(kMemShader);
    glowOnly.SetFloat(FastPropertyName("_Glow"), 2.0f);
    ShaderPropertySheet withTint(kMemShader);
    withTint.SetFloat(FastPropertyName("_Glow"), 5.0f);
    withTint.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f), true);
    const size_t mesh = sizeof(uint32_t) + sizeof(DrawMeshRecord);
    const size_t procedural = sizeof(uint32_t) + sizeof(DrawProceduralRecord);
    std::vector<size_t> sizes = {mesh, 2 * mesh, 3 * mesh, 4 * mesh + RoundUpTo4(glowOnly.GetFlattenedSize())};
    sizes.push_back(sizes.back() + procedural + RoundUpTo4(withTint.GetFlattenedSize()));
    sizes.push_back(sizes.back() + procedural + RoundUpTo4(withTint.GetFlattenedSize()));
    std::string expected;
    for (size_t size : sizes)
        expected += (expected.empty() ? "" : " ") + std::to_string(size);
    EXPECT_EQ(CallStaticString("RendererTests", "RendererCalls", "RecordBlocks"), expected);

    ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "RendererCalls", "Recorded"));
    const RenderingCommandBuffer* buffer = CommandBufferOfHandle(call.Invoke(nullptr));
    ASSERT_NE(buffer, nullptr);
    // The values each draw carries, read back from the stream (the script cleared its block after the last draw).
    std::vector<std::string> carried;
    const uint8_t* data = buffer->GetStreamData();
    const size_t end = buffer->GetSizeInBytes();
    size_t position = 0;
    while (position + sizeof(uint32_t) <= end) {
        uint32_t code = 0;
        std::memcpy(&code, data + position, sizeof(code));
        position += sizeof(code);
        const size_t recordSize = RenderingCommandBuffer::GetRecordSize(code);
        ASSERT_TRUE(code == kRenderCommandDrawMesh || code == kRenderCommandDrawProcedural ||
                    code == kRenderCommandDrawProceduralIndirect)
            << code;
        ASSERT_LE(position + recordSize, end);
        uint32_t sheetSize = 0;
        const size_t field = code == kRenderCommandDrawMesh ? offsetof(DrawMeshRecord, sheetSize)
                                                            : offsetof(DrawProceduralRecord, sheetSize);
        std::memcpy(&sheetSize, data + position + field, sizeof(sheetSize));
        position += recordSize;
        ASSERT_LE(position + sheetSize, end);
        std::vector<uint8_t> bytes(data + position, data + position + sheetSize);
        position += RoundUpTo4(sheetSize);
        ShaderPropertySheet values(kMemShader);
        if (sheetSize == 0 || !values.AttachFlattened(bytes.data(), bytes.size())) {
            carried.push_back(sheetSize == 0 ? "none" : "unreadable");
            continue;
        }
        carried.push_back(std::to_string(int(SheetFloat(values, "_Glow"))) + " of " +
                          std::to_string(values.GetPropertyCount()));
    }
    EXPECT_EQ(carried, (std::vector<std::string>{"none", "none", "none", "2 of 1", "5 of 2", "5 of 2"}));
}

// The buffer runs against the global pass context and gives back the temporaries it took; null and released
// buffers are refused before anything runs.
TEST_F(GraphicsScriptBindingTest, AnExecutedBufferRunsAtOnceAndReturnsItsTemporaries)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
    AddInternalCallRegistration(&RegisterShaderBindings);
    AddInternalCallRegistration(&RegisterCommandBufferBindings);
    Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
    if (HasFatalFailure())
        return;
    ShaderPassContext* context = GetShaderPassContext();
    ASSERT_NE(context, nullptr);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    struct DeviceReset
    {
        ~DeviceReset() { SetGfxDevice(nullptr); }
    } reset;
    EXPECT_EQ(CallStaticString("RendererTests", "RendererCalls", "ExecuteBuffers"),
              "NullReferenceException GetRef; NullReferenceException GetRef");
    EXPECT_EQ(SheetFloat(context->globalProperties, "_Executed"), 3.0f);

    ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "RendererCalls", "Executed"));
    RenderingCommandBuffer* buffer = CommandBufferOfHandle(call.Invoke(nullptr));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetTemporaryTextureCount(), 0u);
    // Run as a camera runs it, the temporary stays until released: the script's call released it.
    buffer->Execute(*context);
    EXPECT_EQ(buffer->GetTemporaryTextureCount(), 1u);
    buffer->ReleaseTemporaryTextures();
}
