// The internal calls of OrbelEngine.Behaviour (its enabled state) and the two static members of OrbelEngine.Camera
// that the scripting layer serves itself; the camera's other members belong to the camera module.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObjectCreation.h"

namespace {
// Editor previews render on the last layer, which games are expected to leave alone.
constexpr int32_t kPreviewCullingLayer = 31;

int32_t Behaviour_get_enabled(MonoObject* self)
{
    return ScriptingThis<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void Behaviour_set_enabled(MonoObject* self, int32_t value)
{
    ScriptingThis<Behaviour>(self).SetEnabled(ScriptingBoolArg(value));
}

// Being in the update lists is exactly "enabled and active in the hierarchy".
int32_t Behaviour_get_isActiveAndEnabled(MonoObject* self)
{
    return ScriptingThis<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

MonoObject* Camera_get_main()
{
    return ScriptingWrapperFor(FindMainCamera());
}

int32_t Camera_get_PreviewCullingLayer()
{
    return kPreviewCullingLayer;
}

const char* const kBehaviourNames[] = {
    "OrbelEngine.Behaviour::get_enabled",
    "OrbelEngine.Behaviour::set_enabled",
    "OrbelEngine.Behaviour::get_isActiveAndEnabled",
    nullptr,
};

const void* const kBehaviourFunctions[] = {
    InternalCallEntry(&Behaviour_get_enabled),
    InternalCallEntry(&Behaviour_set_enabled),
    InternalCallEntry(&Behaviour_get_isActiveAndEnabled),
};
static_assert(sizeof(kBehaviourNames) / sizeof(kBehaviourNames[0]) ==
                  sizeof(kBehaviourFunctions) / sizeof(kBehaviourFunctions[0]) + 1,
              "one function per name");

const char* const kCameraNames[] = {
    "OrbelEngine.Camera::get_main",
    "OrbelEngine.Camera::get_PreviewCullingLayer",
    nullptr,
};

const void* const kCameraFunctions[] = {
    InternalCallEntry(&Camera_get_main),
    InternalCallEntry(&Camera_get_PreviewCullingLayer),
};
static_assert(sizeof(kCameraNames) / sizeof(kCameraNames[0]) ==
                  sizeof(kCameraFunctions) / sizeof(kCameraFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterBehaviourBindings()
{
    RegisterInternalCallFamily(kBehaviourNames, kBehaviourFunctions);
}

void RegisterCameraBindings()
{
    RegisterInternalCallFamily(kCameraNames, kCameraFunctions);
}
