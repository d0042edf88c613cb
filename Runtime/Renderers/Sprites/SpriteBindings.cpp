#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"

#include <cstring>

namespace sprite_bindings_detail {
// A dead object, or a wrapper of another class, as `this` raises NullReferenceException.
template <typename T> T& This(MonoObject* self)
{
    Object& object = ScriptingThisObject(self);
    if (object.GetClassID() != T::kClassID)
        RaiseNullException();
    return static_cast<T&>(object);
}

void Sprite_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = This<Sprite>(self).GetBounds();
}

void Sprite_INTERNAL_get_rect(MonoObject* self, Rectf* rect)
{
    *rect = This<Sprite>(self).GetRect();
}

float Sprite_get_pixelsPerUnit(MonoObject* self)
{
    return This<Sprite>(self).GetPixelsToUnits();
}

MonoObject* Sprite_get_texture(MonoObject* self)
{
    return ScriptingWrapperForInstanceID(This<Sprite>(self).GetRenderData().texture.GetInstanceID());
}

MonoArray* Sprite_get_vertices(MonoObject* self)
{
    const SpriteGeometry& geometry = This<Sprite>(self).GetRenderData().GetGeometry();
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector2, geometry.vertices.size());
    if (!array)
        return nullptr;
    auto* points = reinterpret_cast<Vector2f*>(ScriptingArrayElements(array));
    for (size_t i = 0; i < geometry.vertices.size(); ++i)
        points[i] = Vector2f(geometry.vertices[i].position[0], geometry.vertices[i].position[1]);
    return array;
}

MonoArray* Sprite_get_triangles(MonoObject* self)
{
    const SpriteGeometry& geometry = This<Sprite>(self).GetRenderData().GetGeometry();
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* uInt16 = manager ? manager->GetCorlibClassCache().uInt16 : nullptr;
    if (!uInt16)
        return nullptr;
    MonoArray* array = NewScriptingArray(uInt16, geometry.indices.size());
    if (array && !geometry.indices.empty())
        std::memcpy(ScriptingArrayElements(array), geometry.indices.data(), geometry.indices.size() * sizeof(uint16_t));
    return array;
}

MonoObject* SpriteRenderer_GetSprite_INTERNAL(MonoObject* self)
{
    return ScriptingWrapperForInstanceID(This<SpriteRenderer>(self).GetSprite().GetInstanceID());
}

void SpriteRenderer_SetSprite_INTERNAL(MonoObject* self, MonoObject* sprite)
{
    This<SpriteRenderer>(self).SetSprite(PPtr<Sprite>(sprite ? ScriptingObjectGetInstanceID(sprite) : 0));
}

void SpriteRenderer_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = This<SpriteRenderer>(self).GetColor();
}

void SpriteRenderer_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    This<SpriteRenderer>(self).SetColor(*color);
}

bool SpriteRenderer_get_flipX(MonoObject* self)
{
    return This<SpriteRenderer>(self).GetFlipX();
}

void SpriteRenderer_set_flipX(MonoObject* self, bool flip)
{
    This<SpriteRenderer>(self).SetFlipX(flip);
}

bool SpriteRenderer_get_flipY(MonoObject* self)
{
    return This<SpriteRenderer>(self).GetFlipY();
}

void SpriteRenderer_set_flipY(MonoObject* self, bool flip)
{
    This<SpriteRenderer>(self).SetFlipY(flip);
}

const char* const kSpriteScriptNames[] = {
    "OrbelEngine.Sprite::INTERNAL_get_bounds",
    "OrbelEngine.Sprite::INTERNAL_get_rect",
    "OrbelEngine.Sprite::get_pixelsPerUnit",
    "OrbelEngine.Sprite::get_texture",
    "OrbelEngine.Sprite::get_vertices",
    "OrbelEngine.Sprite::get_triangles",
    "OrbelEngine.SpriteRenderer::GetSprite_INTERNAL",
    "OrbelEngine.SpriteRenderer::SetSprite_INTERNAL",
    "OrbelEngine.SpriteRenderer::INTERNAL_get_color",
    "OrbelEngine.SpriteRenderer::INTERNAL_set_color",
    "OrbelEngine.SpriteRenderer::get_flipX",
    "OrbelEngine.SpriteRenderer::set_flipX",
    "OrbelEngine.SpriteRenderer::get_flipY",
    "OrbelEngine.SpriteRenderer::set_flipY",
    nullptr,
};

const void* const kSpriteScriptFunctions[] = {
    InternalCallEntry(&Sprite_INTERNAL_get_bounds),
    InternalCallEntry(&Sprite_INTERNAL_get_rect),
    InternalCallEntry(&Sprite_get_pixelsPerUnit),
    InternalCallEntry(&Sprite_get_texture),
    InternalCallEntry(&Sprite_get_vertices),
    InternalCallEntry(&Sprite_get_triangles),
    InternalCallEntry(&SpriteRenderer_GetSprite_INTERNAL),
    InternalCallEntry(&SpriteRenderer_SetSprite_INTERNAL),
    InternalCallEntry(&SpriteRenderer_INTERNAL_get_color),
    InternalCallEntry(&SpriteRenderer_INTERNAL_set_color),
    InternalCallEntry(&SpriteRenderer_get_flipX),
    InternalCallEntry(&SpriteRenderer_set_flipX),
    InternalCallEntry(&SpriteRenderer_get_flipY),
    InternalCallEntry(&SpriteRenderer_set_flipY),
};
static_assert(sizeof(kSpriteScriptNames) / sizeof(kSpriteScriptNames[0]) ==
                  sizeof(kSpriteScriptFunctions) / sizeof(kSpriteScriptFunctions[0]) + 1,
              "one function per name");
} // namespace sprite_bindings_detail

void RegisterSpriteCreateScriptBindings();

void RegisterSpriteScriptBindings()
{
    using namespace sprite_bindings_detail;
    RegisterInternalCallFamily(kSpriteScriptNames, kSpriteScriptFunctions);
    RegisterSpriteCreateScriptBindings();
}
