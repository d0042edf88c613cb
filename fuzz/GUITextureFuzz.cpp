// Reads a GUI texture's and a GUI layer's stored forms from arbitrary bytes in both byte orders. Whatever the
// borders, inset and colour, the element measures its rectangle, hit-tests it and draws it on the recording device
// (placed on a game object of its own, over a texture of its own when its stored one is not there), and the same
// rectangle and borders go through the immediate texture draw; no draw may index past its vertices. Each object
// written back reads in again to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterGUIClasses()
{
    RegisterTextureClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterGUIElementClassCallbacks();
}

// The device, a shared GUI material of a one-pass inert shader, a texture and a game object placed at the
// viewport's centre, made once.
struct Stage
{
    GameObject* holder = nullptr;
    Texture2D* texture = nullptr;
};

Stage& StageOnce()
{
    static Stage* stage = [] {
        RecordingGfxDevice& device = QuietRecordingDeviceOnce();
        ShaderTag::Initialize();
        Material::InitializeClass();
        auto* made = new Stage;
        static auto* shader = new InertShaderMaterial;
        SetGUITextureMaterial(shader->Make(device, {1}));
        made->texture =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        made->texture->Reset();
        made->texture->InitTexture(32, 32, kTexFormatRGBA32, 0);
        made->holder = CreateGameObjectWithComponents("Holder", "Transform", nullptr);
        made->holder->QueryTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
        return made;
    }();
    return *stage;
}

void CheckDrawsAndClear(RecordingGfxDevice& device)
{
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws)
        for (uint16_t index : device.DrawnIndices(draw))
            Check(!draw.ranges.empty() && index < draw.ranges[0].vertexCount);
    device.draws.clear();
}

// Written back, the object reads in again to the same bytes.
template <typename T> void CheckRoundTrip(T& object, int classID)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToBuffer(object, written));
    T* again = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ReadObjectFromBuffer(*again, written);
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    Check(WriteObjectToBuffer(*again, rewritten));
    Check(rewritten.size() == written.size() &&
          (written.empty() || std::memcmp(written.data(), rewritten.data(), written.size()) == 0));
    DetachStoredComponent(*again);
    DeleteObject(again);
}

void ExerciseGUITexture(GUITexture& element)
{
    Stage& stage = StageOnce();
    RecordingGfxDevice& device = QuietRecordingDeviceOnce();
    device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    CheckRoundTrip(element, GUITexture::kClassID);
    // Measured and drawn on a game object of the program's own, never listed there.
    element.SetGameObjectInternal(stage.holder);
    if (!element.GetTexture())
        element.SetTexture(stage.texture);
    const Rectf camera(0.0f, 0.0f, 640.0f, 480.0f);
    const Rectf rect = element.GetScreenRect(camera);
    element.HitTest(Vector2f(rect.x, rect.y), camera);
    element.RenderGUIElement(camera);
    CheckDrawsAndClear(device);
    // The immediate draw of the same rectangle (y downwards) with the same borders, the inset as its source.
    DrawGUITexture(rect, stage.texture, element.m_PixelInset, element.m_LeftBorder, element.m_RightBorder,
                   element.m_TopBorder, element.m_BottomBorder, PackedColor32(200, 100, 50, 255), nullptr);
    CheckDrawsAndClear(device);
    DetachStoredComponent(element);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The start-up table makes the global pass context the GUI texture draws with.
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterGUIClasses);
    ReadObjectInBothByteOrders<GUITexture>(GUITexture::kClassID, data, size, [](GUITexture& element) {
        DetachStoredComponent(element);
        ExerciseGUITexture(element);
    });
    ReadObjectInBothByteOrders<GUILayer>(GUILayer::kClassID, data, size, [](GUILayer& layer) {
        DetachStoredComponent(layer);
        CheckRoundTrip(layer, GUILayer::kClassID);
    });
    return 0;
}
