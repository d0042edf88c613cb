// Scripts reach the drawing components through their managed members: a renderer's material lists, property
// block, switches, lightmap placement, probes, static-batch facts, matrices and sorting; the mesh renderer's extra
// streams; the projector's planes, the lens flare's values and the GUI texture's. Indices and counts from scripts
// are checked where the bindings read them.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"
#include "Runtime/Renderers/Scripting/RendererScriptBindings.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/Support/SheetFloat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace renderer_script_binding_tests {
using Argument = std::variant<MonoObject*, int, float, bool, const char*>;
// A null reference argument (a bare nullptr would name no one alternative).
MonoObject* const kNull = nullptr;

class RendererScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterRendererClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterProjectorClassCallbacks();
        RegisterFlareClassCallbacks();
        RegisterGUIElementClassCallbacks();
        RegisterSpriteRendererClassCallbacks();
    }
    void SetUp() override
    {
        if (!GetRendererNodeScene())
            CreateProcessRendererNodeScene();
        ScriptBehaviourTest::SetUp();
    }

    bool StartBindings()
    {
        AddInternalCallRegistration(&RegisterRendererScriptBindings);
        AddInternalCallRegistration(&RegisterProjectorScriptBindings);
        AddInternalCallRegistration(&RegisterLensFlareScriptBindings);
        AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
        AddInternalCallRegistration(&RegisterShaderBindings);
        // The GUI textures' calls join the rectangle offsets' family, as in the player.
        SetCoreInternalCallFamilyRegistration("GUI elements", &RegisterGUIElementBindings);
        Start(ORBEL_RENDERER_SCRIPTS, "RendererScripts.dll");
        return !HasFatalFailure();
    }

    MonoObject* Call(const char* method, std::initializer_list<Argument> arguments)
    {
        ManagedCall call(GetScriptingMethod("RendererScripts.dll", "RendererTests", "RendererBindingCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (const Argument& argument : arguments) {
            if (const auto* object = std::get_if<MonoObject*>(&argument))
                call.AddObject(*object);
            else if (const auto* integer = std::get_if<int>(&argument))
                call.AddInt(*integer);
            else if (const auto* number = std::get_if<float>(&argument))
                call.AddFloat(*number);
            else if (const auto* text = std::get_if<const char*>(&argument))
                call.AddString(*text);
            else
                call.AddBoolean(std::get<bool>(argument));
        }
        return call.Invoke(nullptr);
    }
    std::string Text(const char* method, std::initializer_list<Argument> arguments)
    {
        MonoObject* result = Call(method, arguments);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    template <typename T> T* Component(const char* name, const char* className)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", className, nullptr);
        return gameObject ? static_cast<T*>(gameObject->FindComponentDerivedFrom(T::kClassID)) : nullptr;
    }
    MeshRenderer* MakeRenderer(int slots)
    {
        MeshRenderer* renderer = Component<MeshRenderer>("Block", "MeshRenderer");
        if (renderer)
            renderer->SetMaterialCount(slots);
        return renderer;
    }
    Material* MakeMaterial(const char* name)
    {
        Material* material = Produce<Material>();
        material->Reset();
        material->SetName(name);
        return material;
    }
    // The wrapper of an object that is then destroyed: its instance ID stays, its native object is gone.
    MonoObject* Destroyed(Object* object)
    {
        MonoObject* wrapper = ScriptingWrapperFor(object);
        DestroyObjectWithChecks(object);
        return wrapper;
    }

    static MonoObject* W(Object* object) { return ScriptingWrapperFor(object); }
    static std::string SlotNames(const Renderer& renderer)
    {
        std::string names;
        for (const PPtr<Material>& slot : renderer.GetMaterials()) {
            const Material* material = slot.Resolve();
            names += (names.empty() ? "" : " ") + std::string(material ? material->GetName() : "null");
        }
        return names;
    }
};

TEST_F(RendererScriptBindingTest, MaterialListsGrowAsTheCallsSayAndKeepEmptySlotsForDestroyedMaterials)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartBindings());
    Material* a = MakeMaterial("A");
    Material* b = MakeMaterial("B");
    Material* c = MakeMaterial("C");
    Material* d = MakeMaterial("D");

    // set_material replaces slot 0 and keeps the others; without slots it makes one. sharedMaterial does the same.
    MeshRenderer* three = MakeRenderer(0);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(Text("SetMaterials", {W(three), Call("Materials", {3}), false}), "accepted: null null null");
    Material* const abc[] = {a, b, c};
    for (int slot = 0; slot < 3; ++slot)
        three->SetMaterial(PPtr<Material>(abc[slot]), slot);
    EXPECT_EQ(Text("SetMaterial", {W(three), W(d)}), "D B C");
    EXPECT_EQ(Text("SetSharedMaterial", {W(three), W(a)}), "A B C");
    MeshRenderer* none = MakeRenderer(0);
    EXPECT_EQ(Text("SharedMaterial", {W(none)}), "accepted null");
    EXPECT_EQ(Text("SetMaterial", {W(none), W(d)}), "D");
    MeshRenderer* shared = MakeRenderer(0);
    EXPECT_EQ(Text("SetSharedMaterial", {W(shared), W(c)}), "C");
    EXPECT_EQ(Text("SharedMaterial", {W(shared)}), "accepted C");

    // The renderer's own copies, made once per slot.
    EXPECT_EQ(Text("OwnMaterials", {W(three)}), "A (Instance) B (Instance) C (Instance); same again True");
    EXPECT_EQ(SlotNames(*three), "A (Instance) B (Instance) C (Instance)");

    // A destroyed element leaves its slot empty in both setters; a null array is refused before anything changes.
    MonoObject* gone = Destroyed(MakeMaterial("Gone"));
    MonoArray* list = reinterpret_cast<MonoArray*>(Call("Materials", {3}));
    ASSERT_NE(list, nullptr);
    for (auto [index, element] : {std::pair{0, W(a)}, std::pair{1, gone}, std::pair{2, W(b)}})
        StoreScriptingReference(ScriptingArrayElements(list) + size_t(index) * sizeof(MonoObject*), element);
    for (bool sharedSetter : {false, true}) {
        MeshRenderer* renderer = MakeRenderer(1);
        EXPECT_EQ(Text("SetMaterials", {W(renderer), reinterpret_cast<MonoObject*>(list), sharedSetter}),
                  "accepted: A null B");
        EXPECT_EQ(renderer->GetMaterials()[1].GetInstanceID(), 0);
        EXPECT_EQ(Text("SetMaterials", {W(renderer), kNull, sharedSetter}),
                  "NullReferenceException material array is null: A null B");
    }
    // More slots than a renderer holds: refused with an error, the list as it was.
    {
        ReportCapture log;
        EXPECT_EQ(Text("SetMaterials", {W(none), Call("Materials", {kMaxScriptMaterialSlots + 1}), true}),
                  "accepted: D");
        EXPECT_TRUE(log.Contains("Renderer.materials: 65537 materials are more than the 65536 a renderer holds"));
    }
}

TEST_F(RendererScriptBindingTest, SetSubsetIndexGrowsTheListToTheSlotAndRefusesIndicesOutOfRange)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartBindings());
    GameObject* gameObject =
        CreateGameObjectWithComponents("Batched", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    ASSERT_NE(gameObject, nullptr);
    Mesh* mesh = Produce<Mesh>();
    static_cast<MeshFilter*>(gameObject->FindComponentExactClass(MeshFilter::kClassID))
        ->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID));
    renderer->SetMaterialCount(2);
    // Subset indices make the renderer part of a static batch: its index is the mesh it draws from.
    const std::string batched = "static True " + std::to_string(mesh->GetInstanceID());
    EXPECT_EQ(Text("SetSubsetIndex", {W(renderer), 5, 3}), "accepted, 6 slots, " + batched);
    const dynamic_array<uint32_t>& subsets = renderer->GetSubsetIndices();
    ASSERT_EQ(subsets.size(), 6u);
    EXPECT_EQ((std::vector<uint32_t>(subsets.begin(), subsets.end())), (std::vector<uint32_t>{0, 1, 2, 3, 4, 3}));

    struct Refused
    {
        int index, subset;
    };
    for (const Refused& refused : {Refused{-1, 0}, Refused{65536, 0}, Refused{INT32_MAX, 1}, Refused{1, -2}}) {
        ReportCapture log;
        EXPECT_EQ(Text("SetSubsetIndex", {W(renderer), refused.index, refused.subset}), "accepted, 6 slots, " + batched)
            << refused.index;
        EXPECT_TRUE(log.Contains("Renderer.SetSubsetIndex: index (" + std::to_string(refused.index) +
                                 ") must lie in 0 to 65535 and the subset (" + std::to_string(refused.subset) +
                                 ") must not be negative"))
            << log.Finish();
        EXPECT_EQ(renderer->GetSubsetIndices()[5], 3u);
    }
    // The highest slot is taken; without a mesh there is no batch to name.
    MeshRenderer* wide = MakeRenderer(0);
    EXPECT_EQ(Text("SetSubsetIndex", {W(wide), 65535, 0}), "accepted, 65536 slots, static False 0");
}

TEST_F(RendererScriptBindingTest, PropertyBlocksCopyOnlyWhatChangedAndRefuseMissingBlocksAndTextures)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartBindings());
    MeshRenderer* renderer = MakeRenderer(1);
    ASSERT_NE(renderer, nullptr);
    MonoObject* block = Call("Block", {"_Glow", 2.0f});
    ASSERT_NE(block, nullptr);
    const uint32_t pin = Mono().mono_gchandle_new(block, false);

    EXPECT_EQ(Text("SetPropertyBlock", {W(renderer), block}), "accepted");
    ShaderPropertySheet* own = renderer->GetPropertyBlock();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SheetFloat(*own, "_Glow"), 2.0f);
    EXPECT_EQ(Text("ReadPropertyBlock", {W(renderer)}), "accepted, empty False, _Glow 200, _Old 0");

    // A render node in flight holds the sheet: a copy would replace it. An equal block copies nothing.
    own->AddRef();
    EXPECT_EQ(Text("SetPropertyBlock", {W(renderer), block}), "accepted");
    EXPECT_EQ(renderer->GetPropertyBlock(), own);
    ScriptingPropertyBlockOf(block)->SetFloat(FastPropertyName("_Glow"), 3.0f);
    EXPECT_EQ(Text("SetPropertyBlock", {W(renderer), block}), "accepted");
    ASSERT_NE(renderer->GetPropertyBlock(), own);
    EXPECT_EQ(SheetFloat(*renderer->GetPropertyBlock(), "_Glow"), 3.0f);
    EXPECT_EQ(SheetFloat(*own, "_Glow"), 2.0f);
    own->Release();

    // Null, or a block whose sheet is gone, removes the renderer's values; reading them then clears the block.
    for (MonoObject* removing : {kNull, Call("Released", {})}) {
        EXPECT_EQ(Text("SetPropertyBlock", {W(renderer), block}), "accepted");
        EXPECT_EQ(Text("SetPropertyBlock", {W(renderer), removing}), "accepted");
        EXPECT_EQ(renderer->GetPropertyBlock(), nullptr);
        EXPECT_EQ(Text("ReadPropertyBlock", {W(renderer)}), "accepted, empty True, _Glow 0, _Old 0");
    }

    // A missing destination is refused before the receiver is looked at.
    MonoObject* destroyed = Destroyed(MakeRenderer(1));
    for (MonoObject* target : {W(renderer), destroyed})
        for (MonoObject* dest : {kNull, Call("Released", {})})
            EXPECT_EQ(Text("GetPropertyBlock", {target, dest}), "NullReferenceException dest property block is null");
    EXPECT_EQ(Text("GetPropertyBlock", {destroyed, block}), "NullReferenceException ");

    // Textures: a null or destroyed one is refused before the block is; a live one reads back by its device
    // identifier.
    Texture2D* texture = Produce<Texture2D>();
    texture->Reset();
    texture->SetName("Checker");
    texture->AwakeAfterLoad(kAwakeCreatedByCode);
    MonoObject* goneTexture = Destroyed(Produce<Texture2D>());
    MonoObject* released = Call("Released", {});
    for (MonoObject* refused : {kNull, goneTexture})
        for (MonoObject* target : {block, released})
            EXPECT_EQ(Text("SetTexture", {target, refused}), "ArgumentException texture is null");
    EXPECT_EQ(Text("SetTexture", {released, W(texture)}), "NullReferenceException GetRef");
    EXPECT_EQ(Text("Absent", {block}), "float 0, vector 0000, identity True, texture null; _MainTex null");
    EXPECT_EQ(Text("SetTexture", {block, W(texture)}), "accepted");
    EXPECT_EQ(Text("Absent", {block}), "float 0, vector 0000, identity True, texture null; _MainTex Checker");
    // The identifier stays in the block; its texture gone, it names none.
    DestroyObjectWithChecks(texture);
    EXPECT_EQ(Text("Absent", {block}), "float 0, vector 0000, identity True, texture null; _MainTex null");
    Mono().mono_gchandle_free(pin);
}

TEST_F(RendererScriptBindingTest, RendererFieldsStoreWhatTheCallsSay)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartBindings());
    MeshRenderer* renderer = MakeRenderer(1);
    ASSERT_NE(renderer, nullptr);

    // castShadows is true for every mode but Off; it stores 1 or 0, the mode stores its number.
    for (auto [mode, text] : {std::pair{0, "Off casts False"}, std::pair{1, "On casts True"},
                              std::pair{2, "TwoSided casts True"}, std::pair{3, "ShadowsOnly casts True"}}) {
        EXPECT_EQ(Text("Shadows", {W(renderer), mode}), std::string(text) + ", receives False");
        EXPECT_EQ(renderer->m_CastShadows, mode);
        EXPECT_EQ(renderer->m_ReceiveShadows, 0);
    }
    for (auto [cast, stored] : {std::pair{true, 1}, std::pair{false, 0}}) {
        Call("CastShadows", {W(renderer), cast});
        EXPECT_EQ(renderer->m_CastShadows, stored);
    }

    // The lightmap setters go through the renderer's own check: -1 and values past 65535 store none.
    EXPECT_EQ(Text("Lightmaps", {W(renderer), 3, 7}), "2 3 25 50; 4 5");
    EXPECT_EQ(renderer->GetLightmapIndex(0), 3);
    EXPECT_EQ(renderer->GetLightmapIndex(1), 7);
    {
        ReportCapture log;
        EXPECT_EQ(Text("Lightmaps", {W(renderer), -1, 70000}), "2 3 25 50; 4 5");
        EXPECT_TRUE(log.Contains("Lightmap index must be less than 65535"));
    }
    EXPECT_EQ(renderer->m_LightmapIndex, kNoLightmapIndex);
    EXPECT_EQ(renderer->m_LightmapIndexDynamic, kNoLightmapIndex);

    // Bounds: zero without a mesh to bound.
    EXPECT_EQ(Text("Bounds", {W(renderer)}), "(0.0, 0.0, 0.0) (0.0, 0.0, 0.0)");

    // The order keeps 16 bits, sign-extended when read; an unknown layer is refused and the default stays.
    EXPECT_EQ(Text("Sorting", {W(renderer), 40000, 0}), "-25536 0 Default");
    EXPECT_EQ(renderer->GetSortingOrder(), -25536);
    EXPECT_EQ(Text("Sorting", {W(renderer), -5, 0}), "-5 0 Default");
    {
        ReportCapture log;
        EXPECT_EQ(Text("Sorting", {W(renderer), 1, 12345}), "1 0 Default");
        EXPECT_TRUE(log.Contains("Invalid layer id."));
    }

    // Probes and the static-batch root, stored by reference; a destroyed anchor reads null.
    GameObject* anchorObject = CreateGameObjectWithComponents("Anchor", "Transform", nullptr);
    Transform* anchor = anchorObject->QueryTransform();
    EXPECT_EQ(Text("Probes", {W(renderer), W(anchor), 3}), "True Anchor 3 Anchor");
    EXPECT_EQ(renderer->m_UseLightProbes, 1);
    EXPECT_EQ(renderer->m_ProbeAnchor, anchor->GetInstanceID());
    EXPECT_EQ(renderer->m_ReflectionProbeUsage, 3);
    EXPECT_EQ(renderer->GetStaticBatchRoot().GetInstanceID(), anchor->GetInstanceID());
    GameObject* goneObject = CreateGameObjectWithComponents("Gone", "Transform", nullptr);
    MonoObject* goneAnchor = W(goneObject->QueryTransform());
    DestroyObjectWithChecks(goneObject);
    EXPECT_EQ(Text("Probes", {W(renderer), goneAnchor, 1}), "True null 1 null");

    EXPECT_EQ(Text("Switches", {W(renderer)}), "False True");
    EXPECT_TRUE(renderer->GetEnabled());

    renderer->GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Text("Matrices", {W(renderer)}), "1 2 3; -1 -2 -3");

    // Extra streams by native identity: a destroyed mesh leaves none.
    Mesh* mesh = Produce<Mesh>();
    mesh->SetName("Colours");
    EXPECT_EQ(Text("Streams", {W(renderer), W(mesh)}), "Colours");
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), mesh);
    Mesh* goneMesh = Produce<Mesh>();
    EXPECT_EQ(Text("Streams", {W(renderer), Destroyed(goneMesh)}), "null");
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), nullptr);

    // Every member of a destroyed renderer raises the receiver's exception.
    EXPECT_EQ(Text("OnDestroyed", {Destroyed(renderer)}),
              "NullReferenceException ; NullReferenceException ; NullReferenceException ");
}

TEST_F(RendererScriptBindingTest, ProjectorFlareAndGUITextureValuesRoundTripAndStayConsistent)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartBindings());
    Projector* projector = Component<Projector>("Stamp", "Projector");
    ASSERT_NE(projector, nullptr);
    // Each setter runs the projector's consistency check: a near plane of 0 becomes 0.01, a far plane in front of
    // it moves behind it, nothing becomes zero.
    struct Case
    {
        const char* member;
        float value;
        const char* read;
    };
    for (const Case& c :
         {Case{"near", 0.0f, "1 10000 6000 100 1000 False 0"}, Case{"far", 0.0f, "1 2 6000 100 1000 False 0"},
          Case{"fov", 45.0f, "1 2 4500 100 1000 False 0"}, Case{"aspect", 0.0f, "1 2 4500 0 1000 False 0"},
          Case{"size", 2.0f, "1 2 4500 0 200 False 0"}, Case{"orthographic", 1.0f, "1 2 4500 0 200 True 0"},
          Case{"ignore", 6.0f, "1 2 4500 0 200 True 6"}})
        EXPECT_EQ(Text("Projector", {W(projector), c.member, c.value}), c.read) << c.member;
    EXPECT_EQ(projector->m_NearClipPlane, 0.01f);
    EXPECT_NE(projector->m_AspectRatio, 0.0f);
    EXPECT_EQ(Text("ProjectorMaterial", {W(projector), W(MakeMaterial("Stamp Ink"))}), "Stamp Ink");
    EXPECT_EQ(Text("ProjectorMaterial", {W(projector), kNull}), "null");

    LensFlare* lensFlare = Component<LensFlare>("Glint", "LensFlare");
    ASSERT_NE(lensFlare, nullptr);
    Flare* flare = Produce<Flare>();
    flare->SetName("Sun Flare");
    EXPECT_EQ(Text("Flare", {W(lensFlare), W(flare)}), "Sun Flare 25 7 50 25 100");
    EXPECT_EQ(lensFlare->GetFlare(), flare);
    EXPECT_EQ(lensFlare->m_Brightness, 2.5f);
    EXPECT_EQ(Text("Flare", {W(lensFlare), Destroyed(Produce<Flare>())}), "null 25 7 50 25 100");

    GUITexture* element = Component<GUITexture>("Logo", "GUITexture");
    ASSERT_NE(element, nullptr);
    // Placed by its inset alone, whatever the screen's size.
    element->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    // The border is read into a new offset each time: changing one leaves the border as it is.
    EXPECT_EQ(Text("Border", {W(element), 2, 3, 4, 5}), "2 3 4 5; again 2, new each time True");
    EXPECT_EQ(element->m_LeftBorder, 2);
    EXPECT_EQ(element->m_BottomBorder, 5);
    EXPECT_EQ(Text("ReleasedBorder", {W(element)}), "NullReferenceException GetRef; NullReferenceException GetRef");
    EXPECT_EQ(element->m_TopBorder, 4);
    Texture2D* texture = Produce<Texture2D>();
    texture->SetName("Badge");
    EXPECT_EQ(Text("GUITextureValues", {W(element), W(texture)}), "25 75; -8 -4 16 8; Badge");
    EXPECT_EQ(element->GetTexture(), texture);
    EXPECT_EQ(element->m_PixelInset.width, 16.0f);

    // The element covers its inset around the transform's position on the screen (the origin here): left and
    // bottom edges inside, right and top outside.
    ManagedCall hit(GetScriptingMethod("RendererScripts.dll", "RendererTests", "RendererBindingCalls", "HitTest"));
    for (auto [x, y, inside] : {std::tuple{-8.0f, -4.0f, true}, std::tuple{7.5f, 3.5f, true},
                                std::tuple{8.0f, 0.0f, false}, std::tuple{0.0f, 4.0f, false}}) {
        ManagedCall call(hit.GetMethod());
        call.AddObject(W(element));
        call.AddFloat(x);
        call.AddFloat(y);
        EXPECT_EQ(call.InvokeBool(nullptr), inside) << x << ", " << y;
    }

    // Members of destroyed components raise the receiver's exception.
    EXPECT_EQ(Text("OnDestroyedComponents", {Destroyed(projector), Destroyed(lensFlare), Destroyed(element)}),
              "NullReferenceException ; NullReferenceException ; NullReferenceException ");
}
TEST_F(RendererScriptBindingTest, SpritePackingMembersRaiseWhereThePackingHasNoAnswer)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterSpriteScriptBindings);
    ASSERT_TRUE(StartBindings());
    auto* texture = Produce<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, 0));
    // The rectangle may end at the texture's edge, not one pixel past it.
    EXPECT_EQ(Text("CreateSprite", {W(texture), 64.0f}), "accepted 64.00");
    EXPECT_EQ(Text("CreateSprite", {W(texture), 65.0f}),
              "ArgumentException Could not create sprite (0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 "
              "texture. null");

    auto* sprite = Produce<Sprite>();
    sprite->Reset();
    sprite->SetName("Sign");
    sprite->Initialize(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(2, 3, 4, 5), false);
    const std::string notPacked = "OrbelException Sprite is not packed.";
    const std::string tight = "OrbelException Sprite is not rectangle-packed. ";
    const struct
    {
        uint32_t settings;
        std::string expected;
    } cases[] = {
        {0, "packed False | mode " + notPacked + " | rotation " + notPacked + " | rect accepted | offset accepted"},
        {kSpritePacked | (3u << kSpritePackingRotationShift),
         "packed True | mode accepted | rotation accepted | rect " + tight + "TextureRect is invalid. | offset " +
             tight + "TextureRectOffset is invalid."},
        {kSpritePacked | kSpritePackingModeRectangle,
         "packed True | mode accepted | rotation accepted | rect accepted | offset accepted"},
    };
    for (const auto& entry : cases) {
        sprite->GetRenderData().settingsRaw = entry.settings;
        EXPECT_EQ(Text("DescribeSprite", {W(sprite)}),
                  entry.expected + " | border 2.00 3.00 4.00 5.00 | min 6.00 8.00");
    }

    // A dead sprite, as `this` or as the utility's argument, raises NullReferenceException.
    const std::string dead = Text("DeadSprite", {Destroyed(sprite)});
    EXPECT_EQ(dead.rfind("NullReferenceException", 0), 0u) << dead;
    size_t raised = 0;
    for (size_t at = dead.find("| NullReferenceException"); at != std::string::npos;
         at = dead.find("| NullReferenceException", at + 1))
        ++raised;
    EXPECT_EQ(raised, 3u) << dead;
}

TEST_F(RendererScriptBindingTest, SpriteGeometryOverridesNeedPermissionAndAValidMeshAndUVsFollowTheTexture)
{
    REQUIRE_FRESH_RUNTIME();
    AddInternalCallRegistration(&RegisterSpriteScriptBindings);
    ASSERT_TRUE(StartBindings());
    auto makeTexture = [this](int width) {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, 32, kTexFormatRGBA32, 0));
        return texture;
    };
    Texture2D* wide = makeTexture(64);
    auto makeSprite = [&](int meshType) {
        auto* sprite = Produce<Sprite>();
        sprite->Reset();
        sprite->SetName("Sign");
        sprite->Initialize(wide, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, meshType, Vector4f(), false);
        return sprite;
    };
    const std::string quad = "4 vertices, 6 indices | uv 0.00 0.50 0.25 0.50 0.00 0.00 0.25 0.00";
    const std::string triangle = "3 vertices, 3 indices | uv 0.00 0.00 0.25 0.00 0.00 0.50";
    const struct
    {
        bool tight;
        int shape;
        std::string refusal, report, mesh;
    } cases[] = {
        {false, 0, "accepted", "Not allowed to override geometry on sprite 'Sign'", quad},
        {true, 1, "accepted",
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3.",
         quad},
        {true, 2, "accepted",
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.", quad},
        // A null array is no data.
        {true, 3, "accepted",
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 0.",
         quad},
        {true, 4, "accepted", "", "3 vertices, 0 indices | uv 0.00 0.00 0.25 0.00 0.00 0.50"},
        {true, 5, "accepted", "Vertex array is too large. A sprite mesh may not have more than 65535 vertices.", quad},
        {true, 6, "accepted",
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (16.000000, 16.000000).", quad},
        {true, 7, "accepted",
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (16.000000, 16.000000).", quad},
        {true, 0, "accepted", "", triangle},
    };
    for (const auto& entry : cases) {
        Sprite* sprite = makeSprite(entry.tight ? 1 : 0);
        ReportCapture log;
        const std::string text = Text("OverrideSprite", {W(sprite), entry.shape});
        const std::string& printed = log.Finish();
        EXPECT_EQ(text.rfind(entry.refusal, 0), 0u) << entry.shape << ": " << text;
        EXPECT_EQ(text.substr(text.find(" | ") + 3), entry.mesh) << entry.shape;
        if (entry.report.empty())
            EXPECT_EQ(printed.find("sprite"), std::string::npos) << entry.shape << ": " << printed;
        else
            EXPECT_NE(printed.find(entry.report), std::string::npos) << entry.shape << ": " << printed;
    }

    // The coordinates are made again for a texture of another size before they are read.
    Sprite* sprite = makeSprite(1);
    ASSERT_EQ(Text("OverrideSprite", {W(sprite), 0}), "accepted | " + triangle);
    sprite->GetRenderData().texture = PPtr<Texture2D>(makeTexture(32));
    sprite->GetRenderData().uvDirty = true;
    EXPECT_EQ(Text("OverrideSprite", {W(sprite), 1}),
              "accepted | 3 vertices, 3 indices | uv 0.00 0.00 0.50 0.00 0.00 0.50");
}
} // namespace renderer_script_binding_tests
