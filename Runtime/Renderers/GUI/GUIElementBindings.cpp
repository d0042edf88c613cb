#include "Runtime/Camera/Camera.h"
#include "Runtime/IMGUI/Style/RectOffset.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Textures/Texture.h"

namespace {
// The camera argument's pixel rectangle; the whole screen without a camera (or for an object of another class).
Rectf CameraPixelRectArgument(MonoObject* camera)
{
    Object* object = camera ? ScriptingObjectGetCachedPtr(camera) : nullptr;
    const Camera* native = object && IsDerivedFrom(*object, Camera::kClassID) ? static_cast<Camera*>(object) : nullptr;
    return GetCameraOrScreenPixelRect(native);
}

void GUIElement_INTERNAL_CALL_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* value)
{
    GUIElement& element = ScriptingThis<GUIElement>(self);
    const Rectf rect = element.GetScreenRect(CameraPixelRectArgument(camera));
    if (value)
        *value = rect;
}

int32_t GUIElement_INTERNAL_CALL_HitTest(MonoObject* self, const Vector3f* screenPosition, MonoObject* camera)
{
    GUIElement& element = ScriptingThis<GUIElement>(self);
    return ScriptingBool(screenPosition && element.HitTest(Vector2f(screenPosition->x, screenPosition->y),
                                                           CameraPixelRectArgument(camera)));
}

GUITexture& TextureElement(MonoObject* self)
{
    return ScriptingThis<GUITexture>(self);
}

void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = TextureElement(self).GetColor();
}

void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    TextureElement(self).SetColor(*color);
}

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    return ScriptingWrapperFor(TextureElement(self).GetTexture());
}

// By pointer: a null or destroyed texture leaves the element without one.
void GUITexture_set_texture(MonoObject* self, MonoObject* texture)
{
    GUITexture& element = TextureElement(self);
    Object* native = ScriptingObjectGetCachedPtr(texture);
    element.SetTexture(native && IsDerivedFrom(*native, Texture::kClassID) ? static_cast<Texture*>(native) : nullptr);
}

void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* inset)
{
    *inset = TextureElement(self).m_PixelInset;
}

void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf* inset)
{
    TextureElement(self).m_PixelInset = *inset;
}

// A new offset of its own each time: changing it leaves the border as it is.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture& element = TextureElement(self);
    MonoObject* offset = NewConstructedObject(GetCommonScriptingClasses().rectOffset);
    RectOffset* native = GetWrappedNative<RectOffset>(offset);
    if (!native)
        return nullptr;
    native->m_Left = element.m_LeftBorder;
    native->m_Right = element.m_RightBorder;
    native->m_Top = element.m_TopBorder;
    native->m_Bottom = element.m_BottomBorder;
    return offset;
}

void GUITexture_set_border(MonoObject* self, MonoObject* offset)
{
    GUITexture& element = TextureElement(self);
    const RectOffset& border = ScriptingHandleRef(GetWrappedNative<RectOffset>(offset));
    element.m_LeftBorder = border.m_Left;
    element.m_RightBorder = border.m_Right;
    element.m_TopBorder = border.m_Top;
    element.m_BottomBorder = border.m_Bottom;
}

MonoObject* GUILayer_INTERNAL_CALL_HitTest(MonoObject* self, const Vector3f* screenPosition)
{
    GUILayer& layer = ScriptingThis<GUILayer>(self);
    if (!screenPosition)
        return nullptr;
    GUIElement* hit = layer.HitTest(Vector2f(screenPosition->x, screenPosition->y));
    return hit ? ScriptingWrapperFor(hit) : nullptr;
}

const char* const kGUIElementScriptNames[] = {
    "OrbelEngine.GUILayer::INTERNAL_CALL_HitTest",
    "OrbelEngine.GUIElement::INTERNAL_CALL_GetScreenRect",
    "OrbelEngine.GUIElement::INTERNAL_CALL_HitTest",
    "OrbelEngine.GUITexture::INTERNAL_get_color",
    "OrbelEngine.GUITexture::INTERNAL_set_color",
    "OrbelEngine.GUITexture::get_texture",
    "OrbelEngine.GUITexture::set_texture",
    "OrbelEngine.GUITexture::INTERNAL_get_pixelInset",
    "OrbelEngine.GUITexture::INTERNAL_set_pixelInset",
    "OrbelEngine.GUITexture::get_border",
    "OrbelEngine.GUITexture::set_border",
    nullptr,
};

const void* const kGUIElementScriptFunctions[] = {
    InternalCallEntry(&GUILayer_INTERNAL_CALL_HitTest),
    InternalCallEntry(&GUIElement_INTERNAL_CALL_GetScreenRect),
    InternalCallEntry(&GUIElement_INTERNAL_CALL_HitTest),
    InternalCallEntry(&GUITexture_INTERNAL_get_color),
    InternalCallEntry(&GUITexture_INTERNAL_set_color),
    InternalCallEntry(&GUITexture_get_texture),
    InternalCallEntry(&GUITexture_set_texture),
    InternalCallEntry(&GUITexture_INTERNAL_get_pixelInset),
    InternalCallEntry(&GUITexture_INTERNAL_set_pixelInset),
    InternalCallEntry(&GUITexture_get_border),
    InternalCallEntry(&GUITexture_set_border),
};
static_assert(sizeof(kGUIElementScriptNames) / sizeof(kGUIElementScriptNames[0]) ==
                  sizeof(kGUIElementScriptFunctions) / sizeof(kGUIElementScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGUIElementBindings()
{
    RegisterRectOffsetBindings();
    RegisterInternalCallFamily(kGUIElementScriptNames, kGUIElementScriptFunctions);
}
