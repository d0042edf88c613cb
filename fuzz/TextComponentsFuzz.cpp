// Reads a GUI text's and a text mesh's stored forms from arbitrary bytes in both byte orders (seeds written by
// TextComponentFileReading.WriteFuzzSeedsWhenAsked from the data writer's files). Whatever the text, anchor,
// alignment, spacing, sizes and colour, each goes onto a live game object with the baked font: the GUI text
// measures, hit-tests and draws itself on the recording device, and the text mesh rebuilds its own mesh for its
// renderer. No draw indexes past its vertices and no owned mesh holds an index past its vertices.
#include "fuzz/BakedFontSupport.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Tests/Support/TextComponentClasses.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The device, the baked font with a one-pass inert material, and game objects for each component, made once.
struct Stage
{
    Font* font = nullptr;
    GameObject* guiHolder = nullptr;
    GameObject* meshHolder = nullptr;
};

Stage& StageOnce()
{
    static Stage* stage = [] {
        RecordingGfxDevice& device = QuietRecordingDeviceOnce();
        ShaderTag::Initialize();
        Material::InitializeClass();
        InstallMeshDrawFunctions();
        InitializeTextRenderingModule();
        auto* made = new Stage;
        static auto* shader = new InertShaderMaterial;
        made->font = BakedFont();
        made->font->SetDefaultMaterial(shader->Make(device, {2}));
        made->guiHolder = CreateGameObjectWithComponents("Caption", "Transform", nullptr);
        made->guiHolder->QueryTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
        made->meshHolder = CreateGameObjectWithComponents("Sign", "Transform", "MeshRenderer", nullptr);
        return made;
    }();
    return *stage;
}

// A mesh's sub-mesh draws its own vertex range: every index it reads lies inside it.
void CheckDrawsAndClear(RecordingGfxDevice& device)
{
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws)
        for (uint16_t index : device.DrawnIndices(draw))
            Check(!draw.ranges.empty() && index >= draw.ranges[0].firstVertex &&
                  index < draw.ranges[0].firstVertex + draw.ranges[0].vertexCount);
    device.draws.clear();
}

void CheckMesh(const Mesh& mesh)
{
    for (int subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh) {
        const uint16_t* indices = mesh.GetSubMeshIndexData(subMesh);
        const uint32_t count = mesh.GetSubMeshIndexCount(subMesh);
        for (uint32_t i = 0; indices && i < count; ++i)
            Check(indices[i] < mesh.GetVertexCount());
    }
}

void ExerciseGUIText(GUIText& text)
{
    Stage& stage = StageOnce();
    RecordingGfxDevice& device = QuietRecordingDeviceOnce();
    device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    // Drawn on a game object of the program's own, never listed there, with the baked font when its own is not
    // there (and its material, or the font's, when its own is not).
    text.SetGameObjectInternal(stage.guiHolder);
    if (!text.m_Font.Resolve())
        text.m_Font = stage.font;
    for (bool pixelCorrect : {text.m_PixelCorrect, !text.m_PixelCorrect}) {
        text.m_PixelCorrect = pixelCorrect;
        const Rectf camera(0.0f, 0.0f, 640.0f, 480.0f);
        const Rectf rect = text.GetScreenRect(camera);
        text.HitTest(Vector2f(rect.x, rect.y), camera);
        text.RenderGUIElement(camera);
        CheckDrawsAndClear(device);
    }
    DetachStoredComponent(text);
}

void ExerciseTextMesh(TextMesh& text)
{
    Stage& stage = StageOnce();
    text.SetGameObjectInternal(stage.meshHolder);
    if (!PPtr<Font>(text.GetFontID()).Resolve())
        text.SetFont(stage.font);
    text.SetupRenderer();
    text.ApplyToMesh();
    if (Mesh* mesh = text.GetMesh())
        CheckMesh(*mesh);
    DetachStoredComponent(text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The start-up table makes the global pass context the draws go through.
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterTextComponentClassCallbacks);
    static const bool initialized = (Font::InitializeClass(), true);
    (void)initialized;
    ReadObjectInBothByteOrders<GUIText>(GUIText::kClassID, data, size, [](GUIText& text) {
        DetachStoredComponent(text);
        ExerciseGUIText(text);
    });
    ReadObjectInBothByteOrders<TextMesh>(TextMesh::kClassID, data, size, [](TextMesh& text) {
        DetachStoredComponent(text);
        ExerciseTextMesh(text);
    });
    // Entries of this input go now, with their meshes.
    FlushCachedTexts();
    return 0;
}
