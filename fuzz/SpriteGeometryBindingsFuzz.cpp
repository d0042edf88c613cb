// Calls the sprite bindings that take script arrays, as the runtime would, with arguments read from the input: a
// sprite over a texture of any size (or none) whose geometry may or may not be replaced, then vertex and index
// arrays of any length (one past the vertex limit included), null or filled with any bit pattern. A refused mesh
// leaves the old one; a kept one never indexes past its vertices, and the texture coordinates read back come one
// per vertex.
#include "fuzz/FuzzScriptRuntime.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"

#include <cstring>

// The two members under test, as the sprite family registers them.
namespace sprite_bindings_detail {
MonoArray* Sprite_get_uv(MonoObject* self);
void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles);
} // namespace sprite_bindings_detail

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterSpriteClasses()
{
    RegisterRendererClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterSpriteRendererClassCallbacks();
}

// An array of the class with `count` elements of `width` bytes, filled from the input (zeros once it runs out).
MonoArray* FilledArray(MonoClass* klass, size_t count, size_t width, FuzzInput& input)
{
    MonoArray* array = NewScriptingArray(klass, count);
    Check(array != nullptr && ScriptingArrayLength(array) == count && ScriptingArrayElementSize(array) == width);
    const size_t bytes = std::min(count * width, input.RestSize());
    if (bytes) {
        std::memcpy(ScriptingArrayElements(array), input.Rest(), bytes);
        input.Skip(bytes);
    }
    return array;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MonoManager* manager =
        StartFuzzScriptRuntime("/tmp/orbel-sprite-bindings-fuzz-XXXXXX", {}, &RegisterSpriteClasses);
    Check(manager != nullptr);
    if (size > 1 << 20)
        return 0;
    FuzzInput input(data, size);
    Texture2D* texture = nullptr;
    if (input.TakeFlag()) {
        texture =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        texture->Reset();
        Check(texture->InitTexture(int(input.TakeSize(127)) + 1, int(input.TakeSize(127)) + 1, kTexFormatRGBA32, 0));
    }
    auto* sprite =
        static_cast<Sprite*>(ProduceObject(Sprite::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    sprite->Reset();
    const Rectf rect(0, 0, float(input.TakeSize(128)), float(input.TakeSize(128)));
    sprite->Initialize(texture, rect, Vector2f(0.5f, 0.5f), float(input.TakeSize(200) + 1), 0, input.TakeFlag() ? 1 : 0,
                       Vector4f(), false);
    const size_t oldVertices = sprite->GetRenderData().GetGeometry().vertices.size();
    const size_t oldIndices = sprite->GetRenderData().GetGeometry().indices.size();

    MonoClass* vector2 = GetCommonScriptingClasses().vector2;
    MonoClass* uInt16 = GetScriptingManager()->GetCorlibClassCache().uInt16;
    Check(vector2 != nullptr && uInt16 != nullptr);
    // Up to one vertex past the limit; indices up to a few past any count.
    const bool nullVertices = input.TakeFlag() && input.TakeFlag();
    const size_t vertexCount = input.TakeFlag() ? size_t(Sprite::kMaxVertices) + 1 : input.TakeSize(64);
    const size_t indexCount = input.TakeSize(200);
    MonoArray* vertices = nullVertices ? nullptr : FilledArray(vector2, vertexCount, sizeof(Vector2f), input);
    MonoArray* indices =
        input.TakeFlag() && input.TakeFlag() ? nullptr : FilledArray(uInt16, indexCount, sizeof(uint16_t), input);

    MonoObject* self = ScriptingWrapperFor(sprite);
    sprite_bindings_detail::Sprite_OverrideGeometry(self, vertices, indices);
    const SpriteGeometry& geometry = sprite->GetRenderData().GetGeometry();
    Check(geometry.vertices.size() <= size_t(Sprite::kMaxVertices) && geometry.indices.size() % 3 == 0);
    for (uint16_t index : geometry.indices)
        Check(index < geometry.vertices.size());
    for (const SpriteVertex& vertex : geometry.vertices)
        Check(vertex.position[0] == vertex.position[0] && vertex.position[1] == vertex.position[1]);
    const bool kept = geometry.vertices.size() == oldVertices && geometry.indices.size() == oldIndices;
    Check(kept || sprite->CanOverrideGeometry());

    MonoArray* uv = sprite_bindings_detail::Sprite_get_uv(self);
    Check(uv != nullptr && ScriptingArrayLength(uv) == geometry.vertices.size());
    DestroyObjectWithChecks(sprite);
    if (texture)
        DestroyObjectWithChecks(texture);
    return 0;
}
