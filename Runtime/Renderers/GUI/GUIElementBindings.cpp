#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Renderers/GUI/GUIElement.h"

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
    nullptr,
};

const void* const kGUIElementScriptFunctions[] = {
    InternalCallEntry(&GUILayer_INTERNAL_CALL_HitTest),
    InternalCallEntry(&GUIElement_INTERNAL_CALL_GetScreenRect),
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
