#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Objects/ClassRegistry.h"

RuntimeAnimatorController::RuntimeAnimatorController(int label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, kMemDynamicArray), m_ClipRegistrations(this, kMemDynamicArray)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    NotifyUsers(kOnDidModifyAnimatorController);
    m_ClipRegistrations.Clear();
    m_Users.Clear();
}

void RuntimeAnimatorController::UpdateClipRegistrations()
{
    AnimationClipReferences clips(kMemDynamicArray);
    CollectAnimationClips(clips);
    m_ClipRegistrations.Clear();
    m_ClipRegistrations.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips) {
        if (reference.GetInstanceID() == 0)
            continue;
        if (AnimationClip* clip = reference.Resolve())
            clip->AddUser(m_ClipRegistrations);
    }
}

void RuntimeAnimatorController::NotifyUsers(const ComponentMessage& message)
{
    m_Users.SendMessageNoData(message);
}

void RuntimeAnimatorController::RegisterClass()
{
    if (!FindClassInfo(NamedObject::kClassID))
        NamedObject::RegisterClass();
    // Abstract: only its kinds are made.
    RegisterObjectClass(kClassID, NamedObject::kClassID, "RuntimeAnimatorController",
                        static_cast<int>(sizeof(RuntimeAnimatorController)), &ProduceNothing, true, false);
}
