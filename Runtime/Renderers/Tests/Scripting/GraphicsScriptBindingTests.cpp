// Meshes scripts queue through Graphics.DrawMesh, seen in the renderer scene's list for the next camera render.
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"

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
