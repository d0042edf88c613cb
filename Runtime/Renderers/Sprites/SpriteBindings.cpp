#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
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

MonoObject* Sprite_get_associatedAlphaSplitTexture(MonoObject* self)
{
    return ScriptingWrapperForInstanceID(This<Sprite>(self).GetRenderData().alphaTexture.GetInstanceID());
}

bool IsPacked(const Sprite& sprite)
{
    return (sprite.GetRenderData().settingsRaw & kSpritePacked) != 0;
}

// Packing state a tight-packed or unpacked sprite has no answer for; the raise owns nothing.
const Sprite& RectanglePacked(MonoObject* self, const char* member)
{
    const Sprite& sprite = This<Sprite>(self);
    if (IsPacked(sprite) && !(sprite.GetRenderData().settingsRaw & kSpritePackingModeRectangle))
        RaiseEngineException("Sprite is not rectangle-packed. %s is invalid.", member);
    return sprite;
}

const Sprite& Packed(MonoObject* self)
{
    const Sprite& sprite = This<Sprite>(self);
    if (!IsPacked(sprite))
        RaiseEngineException("Sprite is not packed.");
    return sprite;
}

void Sprite_INTERNAL_get_textureRect(MonoObject* self, Rectf* rect)
{
    *rect = RectanglePacked(self, "TextureRect").GetRenderData().textureRect;
}

void Sprite_Internal_GetTextureRectOffset(MonoObject* self, Vector2f* offset)
{
    *offset = RectanglePacked(self, "TextureRectOffset").GetRenderData().textureRectOffset;
}

int32_t Sprite_get_packed(MonoObject* self)
{
    return ScriptingBool(IsPacked(This<Sprite>(self)));
}

int32_t Sprite_get_packingMode(MonoObject* self)
{
    return (Packed(self).GetRenderData().settingsRaw & kSpritePackingModeRectangle) ? 1 : 0;
}

int32_t Sprite_get_packingRotation(MonoObject* self)
{
    return Packed(self).GetRenderData().GetPackingRotation();
}

void Sprite_Internal_GetPivot(MonoObject* self, Vector2f* pivot)
{
    *pivot = This<Sprite>(self).GetPivot();
}

void Sprite_INTERNAL_get_border(MonoObject* self, Vector4f* border)
{
    *border = This<Sprite>(self).GetBorder();
}

// Sprites.DataUtility: the sprite is an argument, with the rule of `this`.
void DataUtility_INTERNAL_CALL_GetInnerUV(MonoObject* sprite, Vector4f* uv)
{
    *uv = This<Sprite>(sprite).GetInnerUV();
}

void DataUtility_INTERNAL_CALL_GetOuterUV(MonoObject* sprite, Vector4f* uv)
{
    *uv = This<Sprite>(sprite).GetOuterUV();
}

void DataUtility_INTERNAL_CALL_GetPadding(MonoObject* sprite, Vector4f* padding)
{
    *padding = This<Sprite>(sprite).GetPadding();
}

void DataUtility_Internal_GetMinSize(MonoObject* sprite, Vector2f* size)
{
    const Vector4f& border = This<Sprite>(sprite).GetBorder();
    *size = Vector2f(border.x + border.z, border.y + border.w);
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

MonoArray* Sprite_get_uv(MonoObject* self)
{
    Sprite& sprite = This<Sprite>(self);
    sprite.GenerateUVsIfNeeded(false);
    const SpriteGeometry& geometry = sprite.GetRenderData().GetGeometry();
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().vector2, geometry.vertices.size());
    if (!array)
        return nullptr;
    auto* uvs = reinterpret_cast<Vector2f*>(ScriptingArrayElements(array));
    for (size_t i = 0; i < geometry.vertices.size(); ++i)
        uvs[i] = Vector2f(geometry.vertices[i].uv[0], geometry.vertices[i].uv[1]);
    return array;
}

// A null array is no data; an array of another element width is refused.
template <typename T> const T* GeometryArgument(MonoArray* array, size_t& count)
{
    const T* elements = TypedScriptingArrayElements<T>(array, count);
    if (array && !elements)
        RaiseArgumentException("The array's elements are not %zu bytes wide", sizeof(T));
    return elements;
}

void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite& sprite = This<Sprite>(self);
    if (!sprite.CanOverrideGeometry()) {
        ReportMessage(FormatString("Not allowed to override geometry on sprite '%s'", sprite.GetName()).c_str(), 0, "",
                      __LINE__, kReportError, sprite.GetInstanceID());
        return;
    }
    size_t vertexCount = 0, indexCount = 0;
    const Vector2f* points = GeometryArgument<Vector2f>(vertices, vertexCount);
    const uint16_t* indices = GeometryArgument<uint16_t>(triangles, indexCount);
    sprite.OverrideGeometry(points, vertexCount, indices, indexCount);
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
    "OrbelEngine.Sprite::get_uv",
    "OrbelEngine.Sprite::OverrideGeometry",
    "OrbelEngine.Sprite::get_associatedAlphaSplitTexture",
    "OrbelEngine.Sprite::INTERNAL_get_textureRect",
    "OrbelEngine.Sprite::get_packed",
    "OrbelEngine.Sprite::get_packingMode",
    "OrbelEngine.Sprite::get_packingRotation",
    "OrbelEngine.Sprite::Internal_GetTextureRectOffset",
    "OrbelEngine.Sprite::Internal_GetPivot",
    "OrbelEngine.Sprite::INTERNAL_get_border",
    "OrbelEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
    "OrbelEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
    "OrbelEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
    "OrbelEngine.Sprites.DataUtility::Internal_GetMinSize",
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
    InternalCallEntry(&Sprite_get_uv),
    InternalCallEntry(&Sprite_OverrideGeometry),
    InternalCallEntry(&Sprite_get_associatedAlphaSplitTexture),
    InternalCallEntry(&Sprite_INTERNAL_get_textureRect),
    InternalCallEntry(&Sprite_get_packed),
    InternalCallEntry(&Sprite_get_packingMode),
    InternalCallEntry(&Sprite_get_packingRotation),
    InternalCallEntry(&Sprite_Internal_GetTextureRectOffset),
    InternalCallEntry(&Sprite_Internal_GetPivot),
    InternalCallEntry(&Sprite_INTERNAL_get_border),
    InternalCallEntry(&DataUtility_INTERNAL_CALL_GetInnerUV),
    InternalCallEntry(&DataUtility_INTERNAL_CALL_GetOuterUV),
    InternalCallEntry(&DataUtility_INTERNAL_CALL_GetPadding),
    InternalCallEntry(&DataUtility_Internal_GetMinSize),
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
