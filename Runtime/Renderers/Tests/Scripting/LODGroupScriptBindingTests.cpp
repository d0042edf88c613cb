// LOD groups edited by a script compiled with mcs and run by the real runtime: levels clamped, refused and read back,
// the fields and the global duration, a destroyed renderer read as null and a destroyed group refused.
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Scripting/LODGroupScriptBindings.h"
#include "Runtime/Shaders/Material.h"

#include <string>

namespace {
class LODGroupScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterRendererClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterLODGroupClassCallbacks();
    }
    void SetUp() override
    {
        CreateProcessRendererNodeScene();
        CreateProcessLODGroupRegistry();
        ScriptBehaviourTest::SetUp();
    }

    // Starts the runtime with the group's calls; false (the failure recorded) when it could not.
    bool StartWithGroup()
    {
        AddInternalCallRegistration(&RegisterLODGroupBindings);
        AddInternalCallRegistration(&RegisterReflectionProbeQueryBindings);
        Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
        if (HasFatalFailure())
            return false;
        GameObject* holder = CreateGameObjectWithComponents("Tree", "Transform", "LODGroup", nullptr);
        GameObject* trunk = CreateGameObjectWithComponents("Trunk", "Transform", "MeshRenderer", nullptr);
        group = holder ? static_cast<LODGroup*>(holder->FindComponentExactClass(LODGroup::kClassID)) : nullptr;
        renderer = trunk ? static_cast<Renderer*>(trunk->FindComponentExactClass(MeshRenderer::kClassID)) : nullptr;
        EXPECT_NE(group, nullptr);
        EXPECT_NE(renderer, nullptr);
        return group && renderer;
    }

    std::string Call(const char* method, Object* first, Object* second = nullptr)
    {
        ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "LODGroupCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        call.AddObject(ScriptingWrapperFor(first));
        if (second)
            call.AddObject(ScriptingWrapperFor(second));
        return ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str();
    }

    LODGroup* group = nullptr;
    Renderer* renderer = nullptr;
};
} // namespace

TEST_F(LODGroupScriptBindingTest, SetLODsClampsRefusesAndReadsBack)
{
    REQUIRE_FRESH_RUNTIME();
    if (!StartWithGroup())
        return;
    ReportCapture capture;
    const std::string result = Call("SetLevels", group, renderer);
    const std::string log = capture.Finish();
    EXPECT_EQ(result.substr(0, result.find("; null")), "count 8; refused count 8; stored 1 100 0 2 True True");
    EXPECT_NE(result.find("; null ArgumentNullException"), std::string::npos) << result;
    EXPECT_NE(log.find("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                       "higher detail LOD level."),
              std::string::npos)
        << log;
    // The stored level claimed the renderer; the null entry is kept as no renderer.
    ASSERT_EQ(group->GetLODCount(), 1);
    EXPECT_EQ(group->GetLODs()[0].renderers[1].renderer.GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetLODGroup(), group);
    EXPECT_EQ(group->GetClaimedRendererCount(), 1u);
}

TEST_F(LODGroupScriptBindingTest, ADestroyedRendererReadsAsNull)
{
    REQUIRE_FRESH_RUNTIME();
    if (!StartWithGroup())
        return;
    {
        ReportCapture capture;
        Call("SetLevels", group, renderer);
    }
    EXPECT_EQ(Call("ReadFirstRenderer", group), "1 levels, first renderer present");
    DestroyObjectWithChecks(renderer);
    EXPECT_EQ(group->GetClaimedRendererCount(), 0u);
    EXPECT_EQ(Call("ReadFirstRenderer", group), "1 levels, first renderer null");
}

TEST_F(LODGroupScriptBindingTest, FieldsTheDurationAndForcingGoThroughTheGroupAndTheRegistry)
{
    REQUIRE_FRESH_RUNTIME();
    if (!StartWithGroup())
        return;
    LODArray levels(2);
    levels[0].screenRelativeHeight = 0.5f;
    levels[1].screenRelativeHeight = 0.25f;
    group->SetLODs(levels);
    ReportCapture capture;
    const std::string result = Call("EditFields", group);
    EXPECT_EQ(result, "point 100 200 300, size 400, mode 1, animate True, enabled False, duration 200 after "
                      "ArgumentException Duration must be positive. and ArgumentException Duration must be positive.");
    EXPECT_TRUE(capture.Contains("SetLODs: Attempting to force a LOD outside the number available LODs"))
        << capture.Finish();
    EXPECT_EQ(GetLODGroupRegistry()->GetCrossFadeAnimationDuration(), 2.0f);
    // Disabled last: the group names record 0.
    EXPECT_EQ(group->GetLODGroupIndex(), 0);
    GetLODGroupRegistry()->SetCrossFadeAnimationDuration(0.5f);
}

TEST_F(LODGroupScriptBindingTest, ADestroyedGroupRaisesANullReference)
{
    REQUIRE_FRESH_RUNTIME();
    if (!StartWithGroup())
        return;
    MonoObject* wrapper = ScriptingWrapperFor(group);
    DestroyObjectWithChecks(group);
    ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "LODGroupCalls", "ReadGone"));
    call.AddObject(wrapper);
    const std::string result = ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str();
    EXPECT_EQ(result, "NullReferenceException ; NullReferenceException ; NullReferenceException ") << result;
}
