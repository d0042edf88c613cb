#include "Runtime/Animation/Assets/AnimatorController.h"

#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"

#include <cstdint>

namespace {
// Clips reach the controller through its clip registrations; the receiver is the controller itself.
void ForwardClipChange(Component* receiver, int, MessageData&)
{
    reinterpret_cast<AnimatorController*>(receiver)->NotifyUsers(kOnDidModifyAnimatorController);
}
} // namespace

AnimatorController::AnimatorController(int label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode)
{
}

AnimatorController::~AnimatorController() = default;

void AnimatorController::PrepareForDeletion()
{
    // The users hear of the deletion only once the blob is gone: none may read it while they handle the message.
    ReleaseBlob();
    m_TOS.entries.clear();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.Clear();
    RuntimeAnimatorController::PrepareForDeletion();
}

void AnimatorController::AwakeAfterLoad(int mode)
{
    RuntimeAnimatorController::AwakeAfterLoad(mode);
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    UpdateClipRegistrations();
    m_AnimationSetBindings = CreateControllerBindingsFromClipReferences(m_Controller, GetAnimationClips(),
                                                                        m_BlobAllocator);
}

const AnimationClipReferences& AnimatorController::GetAnimationClips()
{
    GetAsset();
    return m_AnimationClips;
}

EngineString AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.entries.find(id);
    return found != m_TOS.entries.end() ? found->second : EngineString();
}

void AnimatorController::CollectAnimationClips(AnimationClipReferences& output)
{
    output.assign(m_AnimationClips.begin(), m_AnimationClips.end());
}

bool AnimatorController::BuildController(animation::ControllerConstant* (*build)(BlobAllocator& allocator, void* context),
                                         void* context)
{
    ReleaseBlob();
    m_ControllerSize = 0;
    animation::ControllerConstant* built = build(m_BlobAllocator, context);
    // The stored size is what a reader sets aside, not what building took.
    const size_t size = built ? BlobReadSize(*built) : 0;
    if (size == 0 || size > UINT32_MAX) {
        ReleaseBlob();
        return false;
    }
    m_Controller = built;
    m_ControllerSize = static_cast<uint32_t>(size);
    return true;
}

void AnimatorController::SetStateMachineBehaviours(const StateMachineBehaviourVectorDescription& description,
                                                   const StateMachineBehaviourReferences& behaviours)
{
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.entries =
        description.m_StateMachineBehaviourRanges.entries;
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices =
        description.m_StateMachineBehaviourIndices;
    m_StateMachineBehaviours = behaviours;
}

void AnimatorController::ReleaseBlob()
{
    AssetReleased();
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_BlobAllocator.Release();
}

const char* AnimatorController::FindDamage() const
{
    const char* reason = nullptr;
    if (m_Controller == nullptr)
        return nullptr;
    if (!animation::ValidateControllerConstant(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()), &reason))
        return reason ? reason : "m_Controller";
    if (const animation::ValueArrayConstant* values = m_Controller->m_Values.Get())
        if (!animation::ValidateValueArrayConstant(*values, &reason))
            return reason ? reason : "m_Values";
    if (!ValidateStateMachineBehaviourVectorDescription(m_StateMachineBehaviourVectorDescription,
                                                        m_StateMachineBehaviours.size(), &reason))
        return reason ? reason : "m_StateMachineBehaviourVectorDescription";
    return nullptr;
}

void AnimatorController::RegisterClass()
{
    if (!FindClassInfo(RuntimeAnimatorController::kClassID))
        RuntimeAnimatorController::RegisterClass();
    RegisterDerivedClass<AnimatorController, RuntimeAnimatorController>("AnimatorController", false);
}

void AnimatorController::InitializeClass()
{
    RegisterMessageCallback(kClassID, kOnDidModifyMotion, &ForwardClipChange, 0);
    RegisterMessageCallback(kClassID, kOnDidDeleteMotion, &ForwardClipChange, 0);
}
