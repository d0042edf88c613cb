#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"
#include "Runtime/Text/Tests/Support/TextComponentClasses.h"
#include "Runtime/Text/Tests/Support/TextFixture.h"
#include "Runtime/Text/TextModule.h"

#include <map>
#include <string>

namespace {
std::map<std::string, int> g_Registered;

void CountInternalCall(const char* name, const void*)
{
    ++g_Registered[name];
}

TEST(TextInternalCalls, TheModuleRegistersEachOfItsSeventyEightNamesOnce)
{
    g_Registered.clear();
    const auto add = g_MonoEntryPoints.mono_add_internal_call;
    g_MonoEntryPoints.mono_add_internal_call = &CountInternalCall;
    RegisterTextInternalCalls();
    g_MonoEntryPoints.mono_add_internal_call = add;
    EXPECT_EQ(g_Registered.size(), 78u);
    for (const auto& [name, count] : g_Registered) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(name.rfind("OrbelEngine.", 0), 0u) << name;
    }
    size_t fonts = 0, texts = 0, meshes = 0, generators = 0;
    for (const auto& entry : g_Registered) {
        fonts += entry.first.rfind("OrbelEngine.Font::", 0) == 0;
        texts += entry.first.rfind("OrbelEngine.GUIText::", 0) == 0;
        meshes += entry.first.rfind("OrbelEngine.TextMesh::", 0) == 0;
        generators += entry.first.rfind("OrbelEngine.TextGenerator::", 0) == 0;
    }
    EXPECT_EQ(fonts, 16u);
    EXPECT_EQ(texts, 24u);
    EXPECT_EQ(meshes, 24u);
    EXPECT_EQ(generators, 14u);
    for (const char* name :
         {"OrbelEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", "OrbelEngine.Font::Internal_CreateFont",
          "OrbelEngine.Font::set_characterInfo", "OrbelEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset",
          "OrbelEngine.GUIText::Internal_GetPixelOffset", "OrbelEngine.TextMesh::INTERNAL_set_color",
          "OrbelEngine.TextMesh::get_characterSize"})
        EXPECT_EQ(g_Registered.count(name), 1u) << name;
}

// Scripts reach fonts, GUI texts and text meshes; the runtime starts once per process.
class TextComponentScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterTextComponentClassCallbacks(); }

    void StartTextScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterTextInternalCalls), true);
        (void)registered;
        Start(ORBEL_TEXT_SCRIPTS, "TextScripts.dll");
        InitializeTextRenderingModule();
    }

    void TearDown() override
    {
        FlushCachedTexts();
        CleanupTextRenderingModule();
        ScriptBehaviourTest::TearDown();
    }

    std::string Call(const char* method, std::initializer_list<MonoObject*> arguments)
    {
        ManagedCall call(GetScriptingMethod("TextScripts.dll", "TextTests", "TextComponentCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (MonoObject* argument : arguments)
            call.AddObject(argument);
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    Font* MakeFontWithMaterial()
    {
        Font* font = Produce<Font>();
        FillTestFont(*font);
        Material* material = Produce<Material>();
        material->Reset();
        font->SetDefaultMaterial(material);
        return font;
    }

    template <typename T> T* AddTo(GameObject& gameObject)
    {
        T* component = Produce<T>();
        component->Reset();
        gameObject.AddComponentInternal(component);
        return component;
    }
};
} // namespace

TEST_F(TextComponentScriptTest, ScriptsSetAndReadGUITextsAndTextMeshesAndADestroyedOneRaises)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextScripts();
    if (HasFatalFailure())
        return;
    Font* font = MakeFontWithMaterial();
    GameObject* gameObject = MakeGameObject("Caption");
    auto* text = AddTo<GUIText>(*gameObject);
    text->m_Text = "Hi";
    text->m_Font = font;
    // 70000 kept to 16 bits; set stores whether the value is non-zero.
    EXPECT_EQ(Call("Anchor", {ScriptingWrapperFor(text)}), "4464 1.5 -2 False");
    EXPECT_EQ(text->m_Anchor, 4464);

    // The element's own copy of the font's material, made once and kept as its material.
    const int shared = font->GetDefaultMaterial().GetInstanceID();
    EXPECT_EQ(Call("Material", {ScriptingWrapperFor(text)}), "True True");
    Material* own = text->m_Material.Resolve();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->GetInstanceID(), shared);
    EXPECT_EQ(Call("Material", {ScriptingWrapperFor(text)}), "True True");
    EXPECT_EQ(text->m_Material.Resolve(), own);

    GameObject* sign = MakeGameObject("Sign");
    auto* mesh = AddTo<TextMesh>(*sign);
    mesh->SetFont(font);
    mesh->SetText("Sign");
    const int built = mesh->GetRebuildCount();
    // The same colour and text rebuild nothing; red rebuilds once and reads back as bytes over 255.
    EXPECT_EQ(Call("SameColour", {ScriptingWrapperFor(mesh)}), "1 0 1");
    EXPECT_EQ(mesh->GetRebuildCount(), built + 1);

    MonoObject* textWrapper = ScriptingWrapperFor(text);
    MonoObject* meshWrapper = ScriptingWrapperFor(mesh);
    DestroyObjectWithChecks(text);
    DestroyObjectWithChecks(mesh);
    EXPECT_EQ(Call("Destroyed", {textWrapper, meshWrapper}), "NullReferenceException:;NullReferenceException:;");
}

TEST_F(TextComponentScriptTest, CharacterRecordsRoundTripFieldByFieldAndMetricsTruncate)
{
    REQUIRE_FRESH_RUNTIME();
    StartTextScripts();
    if (HasFatalFailure())
        return;
    Font* font = MakeFontWithMaterial();
    font->SetMetrics(16, 12.9f, 16.75f);
    font->CharacterRects()[1].lastUsedFrame = 77;
    // 95 printable characters; the second record changed by the script, its last-used frame back to 0.
    EXPECT_EQ(Call("Characters", {ScriptingWrapperFor(font)}),
              "95 1000 7.5 3 Italic True 0.25 0.125 12 16 16 True False");
    const CharacterInfo& record = font->GetCharacterRects()[1];
    EXPECT_EQ(record.index, 1000u);
    EXPECT_EQ(record.lastUsedFrame, 0);
    EXPECT_EQ(record.vert, Rectf(0.0f, 12.0f, 8.0f, -14.0f));
    EXPECT_EQ(font->GetCharacterRects()[0].index, uint32_t(' '));
}
