#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Sprites/Sprite.h"

namespace sprite_create_bindings_detail {
MonoObject* Sprite_INTERNAL_CALL_Create(MonoObject* textureObject, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Object* object = textureObject ? ResolveNullable(ScriptingObjectGetInstanceID(textureObject)) : nullptr;
    if (!object || !IsDerivedFrom(*object, Texture2D::kClassID))
        return nullptr;
    auto* texture = static_cast<Texture2D*>(object);
    // Written so that a NaN rectangle is refused too.
    if (!(rect->x + rect->width <= float(texture->GetWidth())) ||
        !(rect->y + rect->height <= float(texture->GetHeight())))
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", double(rect->x),
                               double(rect->y), double(rect->width), double(rect->height), texture->GetWidth(),
                               texture->GetHeight());
    auto* sprite = static_cast<Sprite*>(ProduceInstance<Sprite>(kMemBaseObject, ObjectCreationMode::Default));
    if (!sprite)
        return nullptr;
    if (!Object::IssueInstanceID(sprite)) {
        DestroyUnregisteredObject(sprite);
        return nullptr;
    }
    sprite->Reset();
    sprite->Initialize(texture, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border, false);
    sprite->AwakeAfterLoad(kAwakeCreatedByCode);
    return ScriptingWrapperFor(sprite);
}

const char* const kSpriteCreateScriptNames[] = {
    "OrbelEngine.Sprite::INTERNAL_CALL_Create",
    nullptr,
};

const void* const kSpriteCreateScriptFunctions[] = {
    InternalCallEntry(&Sprite_INTERNAL_CALL_Create),
};
} // namespace sprite_create_bindings_detail

void RegisterSpriteCreateScriptBindings()
{
    using namespace sprite_create_bindings_detail;
    RegisterInternalCallFamily(kSpriteCreateScriptNames, kSpriteCreateScriptFunctions);
}
