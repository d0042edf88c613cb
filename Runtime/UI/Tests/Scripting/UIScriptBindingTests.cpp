#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/Support/SortingLayerFixture.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Scripting/UIScriptBindings.h"
#include "Runtime/UI/UIModule.h"

#include <map>
#include <string>

// Scripts drive canvases, groups and renderers through their managed members; a renderer that is gone raises
// NullReferenceException.
namespace {
Shader* g_UIShader = nullptr;
std::map<std::string, int> g_Registered;

void CountInternalCall(const char* name, const void*)
{
    ++g_Registered[name];
}

TEST(UIInternalCalls, TheModuleRegistersEachOfItsSeventyFourNamesOnce)
{
    g_Registered.clear();
    const auto add = g_MonoEntryPoints.mono_add_internal_call;
    g_MonoEntryPoints.mono_add_internal_call = &CountInternalCall;
    RegisterUIScriptBindings();
    g_MonoEntryPoints.mono_add_internal_call = add;
    EXPECT_EQ(g_Registered.size(), 74u);
    std::map<std::string, size_t> perClass;
    for (const auto& [name, count] : g_Registered) {
        EXPECT_EQ(count, 1) << name;
        ASSERT_EQ(name.rfind("OrbelEngine.", 0), 0u) << name;
        ++perClass[name.substr(12, name.find("::") - 12)];
    }
    const std::map<std::string, size_t> expected = {
        {"Canvas", 33}, {"CanvasGroup", 8}, {"CanvasRenderer", 30}, {"RectTransformUtility", 3}};
    EXPECT_EQ(perClass, expected);
}

class UIScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterMeshClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterUIClasses();
    }

    void TearDown() override
    {
        SetBuiltinShaderSource(nullptr);
        g_UIShader = nullptr;
        ScriptBehaviourTest::TearDown();
    }

    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("UIScripts.dll", "UITests", "UICalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    template <typename T> static T* Find(GameObject& gameObject)
    {
        return static_cast<T*>(gameObject.FindComponentExactClass(T::kClassID));
    }
};

TEST_F(UIScriptBindingTest, ScriptsDriveCanvasesGroupsAndRenderers)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterUIScriptBindings);
    Start(ORBEL_UI_SCRIPTS, "UIScripts.dll");
    if (HasFatalFailure())
        return;

    // Without "UI/Default" or the error shader there is no default material.
    EXPECT_EQ(Text(Prepare("Materials").Invoke(nullptr)), "False True");
    g_UIShader = Produce<Shader>();
    SetBuiltinShaderSource(
        [](const char* name) -> Shader* { return std::string(name) == "UI/UI-Default.shader" ? g_UIShader : nullptr; });
    EXPECT_EQ(Text(Prepare("Materials").Invoke(nullptr)), "True True");
    Material* material = Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(Canvas::GetDefaultCanvasMaterial(), material) << "made once";

    GameObject* top = CreateGameObjectWithComponents("Top", "RectTransform", "Canvas", "CanvasGroup", nullptr);
    GameObject* image = CreateGameObjectWithComponents("Image", "RectTransform", "Canvas", "CanvasRenderer", nullptr);
    ASSERT_TRUE(top && image);
    image->QueryTransform()->SetParent(top->QueryTransform());
    Canvas* nested = Find<Canvas>(*image);
    CanvasRenderer* renderer = Find<CanvasRenderer>(*image);

    ManagedCall canvases = Prepare("Canvases");
    canvases.AddObject(ScriptingWrapperFor(Find<Canvas>(*top)));
    canvases.AddObject(ScriptingWrapperFor(nested));
    EXPECT_EQ(Text(canvases.Invoke(nullptr)), "ScreenSpaceOverlay 4 True 0 False True 4 ScreenSpaceOverlay");

    ManagedCall group = Prepare("Group");
    group.AddObject(ScriptingWrapperFor(Find<CanvasGroup>(*top)));
    EXPECT_EQ(Text(group.Invoke(nullptr)), "0.00 0.75");

    {
        ReportCapture capture;
        ManagedCall call = Prepare("Renderer");
        call.AddObject(ScriptingWrapperFor(renderer));
        EXPECT_EQ(Text(call.Invoke(nullptr)),
                  "(1.00, 0.00, 0.00, 0.50) 0.50 False 2 True True True True -1 -1 0 (1.00, 1.00, 1.00, 1.00)");
        EXPECT_TRUE(capture.Contains("Failed setting material. Index is out of bounds."));
    }
    EXPECT_EQ(renderer->GetDirtyFlags() & kRendererColorChange, kRendererColorChange);

    MonoObject* wrapper = ScriptingWrapperFor(renderer);
    DestroyObjectWithChecks(renderer);
    ManagedCall touch = Prepare("Touch");
    touch.AddObject(wrapper);
    EXPECT_EQ(Text(touch.Invoke(nullptr)), "NullReferenceException");
}
TEST_F(UIScriptBindingTest, ScriptsReadAndSetCanvasPropertiesAndGroupFlags)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterUIScriptBindings);
    Start(ORBEL_UI_SCRIPTS, "UIScripts.dll");
    if (HasFatalFailure())
        return;
    TagManager* tags = Produce<TagManager>();
    tags->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kTagManager, tags);
    ASSERT_TRUE(ReadSortingLayers(*tags, {{"Back", 9}, {"Default", 0}, {"Front", 77}}));

    GameObject* top = CreateGameObjectWithComponents("Top", "RectTransform", "Canvas", "CanvasGroup", nullptr);
    GameObject* inner = CreateGameObjectWithComponents("Inner", "RectTransform", "Canvas", nullptr);
    ASSERT_TRUE(top && inner);
    inner->QueryTransform()->SetParent(top->QueryTransform());
    Find<Canvas>(*top)->SetRenderMode(kCanvasWorldSpace);

    ManagedCall call = Prepare("Properties");
    call.AddObject(ScriptingWrapperFor(Find<Canvas>(*top)));
    call.AddObject(ScriptingWrapperFor(Find<Canvas>(*inner)));
    call.AddObject(ScriptingWrapperFor(Find<CanvasGroup>(*top)));
    EXPECT_EQ(Text(call.Invoke(nullptr)),
              "True False True Front 77 1 Default 0 42.00 50.00 True 1 True 0 False False True");
    ManagerContext::Get().SetManager(ManagerContext::kTagManager, nullptr);
}

TEST_F(UIScriptBindingTest, ScriptsSplitAndBuildVertexStreamsWithIndicesChecked)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterUIScriptBindings);
    Start(ORBEL_UI_SCRIPTS, "UIScripts.dll");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Text(Prepare("Streams").Invoke(nullptr)),
              "0,1,2,3,4,5 1 6 15.00 12 0.50 1.50 -1.00 -5.00 "
              "6 2.00/22.00/-2.00/6/0.50/1.00/-2.00 True 0.00/20.00/0.00/0/0.00/0.00/0.00 "
              "Index 4 (at 4) is outside the 4 elements of positions "
              "6 3.00/23.00/-3.00/9/0.75/1.50/-3.00 3 10");
}

TEST_F(UIScriptBindingTest, ScriptsTestScreenPointsAndSnapRectsWithNullsAllowed)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterUIScriptBindings);
    Start(ORBEL_UI_SCRIPTS, "UIScripts.dll");
    if (HasFatalFailure())
        return;
    // An 800 x 600 overlay with its rect corner at (-400, -300) and a 50 x 50 child at (10.3, 20.6).
    GameObject* top = CreateGameObjectWithComponents("Top", "RectTransform", "Canvas", nullptr);
    GameObject* child = CreateGameObjectWithComponents("Child", "RectTransform", nullptr);
    ASSERT_TRUE(top && child);
    Find<Canvas>(*top)->SetRenderMode(kCanvasScreenSpaceOverlay);
    auto* canvasRect = static_cast<RectTransform*>(top->QueryTransform());
    canvasRect->SetAnchorMin(Vector2f(0, 0));
    canvasRect->SetAnchorMax(Vector2f(0, 0));
    canvasRect->SetPivot(Vector2f(0.5f, 0.5f));
    canvasRect->SetSizeDelta(Vector2f(800, 600));
    canvasRect->SetAnchoredPosition(Vector2f(400, 300));
    auto* childRect = static_cast<RectTransform*>(child->QueryTransform());
    childRect->SetParent(canvasRect);
    childRect->SetAnchorMin(Vector2f(0.5f, 0.5f));
    childRect->SetAnchorMax(Vector2f(0.5f, 0.5f));
    childRect->SetSizeDelta(Vector2f(50, 50));
    childRect->SetLocalPosition(Vector3f(10.3f, 20.6f, 0));

    ManagedCall call = Prepare("Geometry");
    call.AddObject(ScriptingWrapperFor(childRect));
    call.AddObject(ScriptingWrapperFor(Find<Canvas>(*top)));
    EXPECT_EQ(Text(call.Invoke(nullptr)), "False 1.50 2.50 0.00 -25.30 -24.60 50.00 True False");
}

TEST_F(UIScriptBindingTest, ScriptsHearWillRenderCanvasesEveryFrameEvenWhenAHandlerThrows)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterUIScriptBindings);
    Start(ORBEL_UI_SCRIPTS, "UIScripts.dll");
    if (HasFatalFailure())
        return;
    CanvasManager* manager = GetCanvasManager();
    ASSERT_NE(manager, nullptr);
    GameObject* top = CreateGameObjectWithComponents("Top", "RectTransform", "Canvas", nullptr);
    ASSERT_NE(top, nullptr);

    Prepare("HearWillRender").Invoke(nullptr);
    for (int frame = 1; frame <= 2; ++frame) {
        ReportCapture capture;
        manager->WillRenderCanvases();
        EXPECT_TRUE(capture.Contains("canvas handler failed")) << frame;
        MonoObject* heard = Prepare("WillRenderHeard").Invoke(nullptr);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(Mono().mono_object_unbox(heard)), frame);
    }
}
} // namespace
