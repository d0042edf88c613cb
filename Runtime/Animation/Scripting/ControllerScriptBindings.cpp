#include "Runtime/Animation/Scripting/ControllerScriptBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/ObjectScripting.h"

namespace {
// One element per clip entry, in order: the clip's wrapper, or null where the reference does not resolve.
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    RuntimeAnimatorController& controller = ScriptingThis<RuntimeAnimatorController>(self);
    const AnimationClipReferences& references = controller.GetAnimationClips();
    dynamic_array<Object*> clips(kMemTempAlloc);
    clips.reserve(references.size());
    for (const PPtr<AnimationClip>& reference : references)
        clips.push_back(reference.Resolve());
    MonoClass* clipClass = static_cast<MonoClass*>(GetScriptingClassForClassID(AnimationClip::kClassID));
    if (clipClass == nullptr)
        return nullptr;
    return FillScriptingObjectArray(clipClass, clips.data(), clips.size());
}

const char* const kControllerScriptNames[] = {
    "OrbelEngine.RuntimeAnimatorController::get_animationClips",
    nullptr,
};

const void* const kControllerScriptFunctions[] = {
    InternalCallEntry(&RuntimeAnimatorController_get_animationClips),
};
static_assert(sizeof(kControllerScriptNames) / sizeof(kControllerScriptNames[0]) ==
                  sizeof(kControllerScriptFunctions) / sizeof(kControllerScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterControllerScriptBindings()
{
    RegisterInternalCallFamily(kControllerScriptNames, kControllerScriptFunctions);
}
