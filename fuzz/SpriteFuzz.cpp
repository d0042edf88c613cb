// Reads a sprite (its vertices stored at version 2, or at version 1 through the older layout) or a sprite renderer
// (the first two bytes choose) from arbitrary bytes in both byte orders, then generates the sprite's texture
// coordinates, takes its bounds and draws a batch of renderers showing it on the recording device. No stored mesh
// may index past its vertices or make a draw read or write outside its buffers.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/Support/LegacySpriteLayouts.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>

namespace {
void RegisterSpriteClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterSpriteRendererClassCallbacks();
}

template <typename T> T& ProduceOnce(int classID)
{
    static T* object = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
    return *object;
}

Texture2D& TextureOnce()
{
    static Texture2D* texture = [] {
        auto* made = &ProduceOnce<Texture2D>(Texture2D::kClassID);
        made->InitTexture(64, 32, kTexFormatRGBA32, 0);
        return made;
    }();
    return *texture;
}

// Draws the renderer showing the sprite: alone and as a batch of three, in a fresh geometry frame.
void DrawWith(SpriteRenderer& renderer, Sprite* sprite)
{
    RecordingGfxDevice& device = QuietRecordingDeviceOnce();
    device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    renderer.SetSprite(PPtr<Sprite>(sprite));
    renderer.UpdateLocalAABB();
    ShaderPassContext context;
    renderer.Render(0, nullptr, context);
    BatchInstance instances[3];
    for (BatchInstance& instance : instances) {
        instance.worldMatrix.SetIdentity();
        instance.source = &renderer;
    }
    RenderBatchData batch;
    batch.instances = instances;
    batch.count = 3;
    renderer.RenderBatch(batch, context);
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws)
        for (uint16_t index : device.DrawnIndices(draw))
            if (draw.ranges.empty() || index >= draw.ranges[0].vertexCount)
                __builtin_trap();
    device.draws.clear();
}

void ExerciseSprite(Sprite& sprite)
{
    const SpriteGeometry& geometry = sprite.GetRenderData().GetGeometry();
    if (geometry.indices.size() % 3 != 0 || geometry.vertices.size() > size_t(Sprite::kMaxVertices))
        __builtin_trap();
    for (uint16_t index : geometry.indices)
        if (index >= geometry.vertices.size())
            __builtin_trap();
    if (!(sprite.GetPixelsToUnits() > 0.0f) || !std::isfinite(sprite.GetPixelsToUnits()) ||
        sprite.GetRenderData().GetPackingRotation() > kSpriteRotation90)
        __builtin_trap();
    sprite.GetRenderData().texture = PPtr<Texture2D>(&TextureOnce());
    sprite.AwakeAfterLoad(kAwakeCreatedByCode);
    sprite.GenerateUVsIfNeeded(true);
    sprite.GetBounds(true, false);
    sprite.GetInnerUV();
    DrawWith(ProduceOnce<SpriteRenderer>(SpriteRenderer::kClassID), &sprite);
}

void ExerciseRenderer(SpriteRenderer& renderer)
{
    renderer.AwakeAfterLoad(kAwakeCreatedByCode);
    static Sprite* sprite = [] {
        auto* made = &ProduceOnce<Sprite>(Sprite::kClassID);
        made->Initialize(&TextureOnce(), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100, 0, 0, Vector4f(), false);
        return made;
    }();
    DrawWith(renderer, sprite);
    renderer.SetSprite(PPtr<Sprite>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterSpriteClasses);
    QuietRecordingDeviceOnce();
    FuzzInput input(data, size);
    if (input.TakeFlag()) {
        ReadObjectInBothByteOrders<SpriteRenderer>(SpriteRenderer::kClassID, input.Rest(), input.RestSize(),
                                                   ExerciseRenderer);
        return 0;
    }
    ReadObjectInBothByteOrders<Sprite>(Sprite::kClassID, input.Rest(), input.RestSize(), ExerciseSprite,
                                       [](Sprite& sprite, const dynamic_array<uint8_t>& buffer) {
                                           static const TypeTree legacy = legacy_sprite_layouts::LegacySpriteTree();
                                           TypeTree current;
                                           GenerateTypeTree(sprite, current);
                                           for (const TypeTree* tree :
                                                {static_cast<const TypeTree*>(&current), &legacy}) {
                                               ReadObjectWithTypeTree(sprite, *tree, buffer);
                                               ExerciseSprite(sprite);
                                           }
                                       });
    return 0;
}
