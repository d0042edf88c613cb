#include "Runtime/Animation/Assets/AnimatorOverrideController.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstring>

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AnimatorOverrideController)

namespace {

AnimatorOverrideController* AsOverride(Object* object)
{
    return object && IsDerivedFrom(*object, AnimatorOverrideController::kClassID)
               ? static_cast<AnimatorOverrideController*>(object)
               : nullptr;
}

void OnOverrideChanged(Component* receiver, int, MessageData&)
{
    // The receiver is the controller itself: assets reach their users as objects.
    reinterpret_cast<AnimatorOverrideController*>(receiver)->SetDirty();
}

const StateMachineBehaviourReferences& NoBehaviours()
{
    static const StateMachineBehaviourReferences none(kMemDynamicArray);
    return none;
}

const StateMachineBehaviourVectorDescription& NoBehaviourDescription()
{
    static const StateMachineBehaviourVectorDescription none;
    return none;
}

const AnimationClipReferences& NoClips()
{
    static const AnimationClipReferences none(kMemDynamicArray);
    return none;
}

} // namespace

RuntimeAnimatorController* ResolveBaseController(RuntimeAnimatorController* controller)
{
    const RuntimeAnimatorController* visited[AnimatorOverrideController::kMaxChainLinks + 1] = {};
    RuntimeAnimatorController* current = controller;
    for (int links = 0; current; ++links) {
        AnimatorOverrideController* wrapper = AsOverride(current);
        if (!wrapper)
            return current;
        if (links >= AnimatorOverrideController::kMaxChainLinks)
            return nullptr;
        for (int index = 0; index < links; ++index)
            if (visited[index] == current)
                return nullptr;
        visited[links] = current;
        current = wrapper->GetController();
    }
    return nullptr;
}

AnimatorOverrideController::AnimatorOverrideController(int label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_BaseLink(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    DestroyAnimationSet();
}

void AnimatorOverrideController::PrepareForDeletion()
{
    m_BaseLink.Unlink();
    RuntimeAnimatorController::PrepareForDeletion();
}

void AnimatorOverrideController::AwakeAfterLoad(int mode)
{
    RuntimeAnimatorController::AwakeAfterLoad(mode);
    LinkToBase();
    NotifyUsers(kOnDidModifyAnimatorController);
    if (!m_AnimationSet)
        CreateAnimationSet();
}

RuntimeAnimatorController* AnimatorOverrideController::GetController() const
{
    return m_Controller.Resolve();
}

RuntimeAnimatorController* AnimatorOverrideController::ResolvedBase() const
{
    // The whole chain is walked so that no forwarding query can recurse without end.
    return ResolveBaseController(const_cast<AnimatorOverrideController*>(this)) ? GetController() : nullptr;
}

void AnimatorOverrideController::LinkToBase()
{
    if (RuntimeAnimatorController* base = GetController())
        base->GetUserList().LinkNode(m_BaseLink);
}

const animation::ControllerConstant* AnimatorOverrideController::GetAsset()
{
    RuntimeAnimatorController* base = ResolvedBase();
    return base ? base->GetAsset() : nullptr;
}

const animation::AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (!m_AnimationSet)
        CreateAnimationSet();
    return m_AnimationSet;
}

const AnimationClipOverride* AnimatorOverrideController::FindEntry(int32_t originalInstanceID) const
{
    for (const AnimationClipOverride& entry : m_Clips)
        if (entry.m_OriginalClip.GetInstanceID() == originalInstanceID)
            return &entry;
    return nullptr;
}

const AnimationClipReferences& AnimatorOverrideController::GetAnimationClips()
{
    RuntimeAnimatorController* base = ResolvedBase();
    m_EffectiveClips.clear();
    if (!base)
        return m_EffectiveClips;
    for (const PPtr<AnimationClip>& clip : base->GetAnimationClips()) {
        const AnimationClipOverride* entry = FindEntry(clip.GetInstanceID());
        const bool overridden = entry && entry->m_OverrideClip.Resolve();
        m_EffectiveClips.push_back(overridden ? entry->m_OverrideClip : clip);
    }
    return m_EffectiveClips;
}

void AnimatorOverrideController::CollectAnimationClips(AnimationClipReferences& output)
{
    output.clear();
    RuntimeAnimatorController* base = ResolvedBase();
    if (!base)
        return;
    for (const PPtr<AnimationClip>& clip : base->GetAnimationClips()) {
        const AnimationClipOverride* entry = FindEntry(clip.GetInstanceID());
        output.push_back(entry ? entry->m_OverrideClip : clip);
    }
}

void AnimatorOverrideController::GetOriginalClips(AnimationClipReferences& output)
{
    RuntimeAnimatorController* base = ResolvedBase();
    const AnimationClipReferences& clips = base ? base->GetAnimationClips() : NoClips();
    output.assign(clips.begin(), clips.end());
}

EngineString AnimatorOverrideController::StringFromID(uint32_t id) const
{
    const RuntimeAnimatorController* base = ResolvedBase();
    return base ? base->StringFromID(id) : EngineString();
}

const StateMachineBehaviourReferences& AnimatorOverrideController::GetStateMachineBehaviours() const
{
    const RuntimeAnimatorController* base = ResolvedBase();
    return base ? base->GetStateMachineBehaviours() : NoBehaviours();
}

const StateMachineBehaviourVectorDescription&
AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    const RuntimeAnimatorController* base = ResolvedBase();
    return base ? base->GetStateMachineBehaviourVectorDescription() : NoBehaviourDescription();
}

std::span<const animation::StateMachineClipOverride> AnimatorOverrideController::GetClipOverrides() const
{
    return {m_OverrideIDs.data(), m_OverrideIDs.size()};
}

void AnimatorOverrideController::TableChanged()
{
    m_OverrideIDs.clear();
    m_OverrideIDs.reserve(m_Clips.size());
    for (const AnimationClipOverride& entry : m_Clips)
        m_OverrideIDs.push_back(animation::StateMachineClipOverride{entry.m_OriginalClip.GetInstanceID(),
                                                                    entry.m_OverrideClip.GetInstanceID()});
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    if ((controller ? controller->GetInstanceID() : 0) == m_Controller.GetInstanceID())
        return;
    m_BaseLink.Unlink();
    m_Controller = controller;
    LinkToBase();
    DestroyAnimationSet();
    NotifyUsers(kOnDidModifyAnimatorController);
}

AnimationClip* AnimatorOverrideController::FindOriginalClipByName(const char* name) const
{
    const RuntimeAnimatorController* base = ResolvedBase();
    if (!base || !name)
        return nullptr;
    for (const PPtr<AnimationClip>& reference : const_cast<RuntimeAnimatorController*>(base)->GetAnimationClips())
        if (AnimationClip* clip = reference.Resolve())
            if (std::strcmp(clip->GetName(), name) == 0)
                return clip;
    return nullptr;
}

AnimationClip* AnimatorOverrideController::GetClipByName(const char* name, bool returnEffective) const
{
    AnimationClip* baseClip = FindOriginalClipByName(name);
    if (!baseClip)
        return nullptr;
    const AnimationClipOverride* entry = FindEntry(baseClip->GetInstanceID());
    if (!entry)
        return baseClip;
    AnimationClip* overrideClip = entry->m_OverrideClip.Resolve();
    return returnEffective && !overrideClip ? baseClip : overrideClip;
}

AnimationClip* AnimatorOverrideController::GetClip(const AnimationClip* baseClip, bool returnEffective) const
{
    return baseClip ? GetClipByName(baseClip->GetName(), returnEffective) : nullptr;
}

void AnimatorOverrideController::SetClipByName(const char* name, AnimationClip* overrideClip, bool rebuild)
{
    AnimationClip* baseClip = FindOriginalClipByName(name);
    if (!baseClip)
        return;
    AnimationClipOverride* entry = const_cast<AnimationClipOverride*>(FindEntry(baseClip->GetInstanceID()));
    if (entry)
        entry->m_OverrideClip = overrideClip;
    else
        m_Clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(baseClip), PPtr<AnimationClip>(overrideClip)});
    TableChanged();
    if (rebuild)
        DestroyAnimationSet();
    NotifyUsers(kOnDidModifyAnimatorController);
}

void AnimatorOverrideController::SetClip(const AnimationClip* baseClip, AnimationClip* overrideClip, bool rebuild)
{
    if (baseClip)
        SetClipByName(baseClip->GetName(), overrideClip, rebuild);
}

void AnimatorOverrideController::SetDirty()
{
    if (m_Notifying)
        return;
    m_Notifying = true;
    DestroyAnimationSet();
    NotifyUsers(kOnDidModifyAnimatorController);
    m_Notifying = false;
}

void AnimatorOverrideController::CreateAnimationSet()
{
    DestroyAnimationSet();
    RuntimeAnimatorController* base = ResolvedBase();
    const animation::ControllerConstant* constant = base ? base->GetAsset() : nullptr;
    if (!constant) {
        // Without a base the pairs name nothing to replace.
        m_Clips.clear_dealloc();
        TableChanged();
        return;
    }
    UpdateClipRegistrations();
    m_AnimationSet = CreateControllerBindingsFromClipReferences(constant, GetAnimationClips(), m_Allocator);
}

void AnimatorOverrideController::DestroyAnimationSet()
{
    if (!m_AnimationSet)
        return;
    // The controller playables compare the generation: one bound through the old set binds anew.
    AssetReleased();
    animation::DestroyAnimationSetBindings(m_AnimationSet, m_Allocator);
    m_AnimationSet = nullptr;
}

void AnimatorOverrideController::RegisterClass()
{
    RegisterDerivedClass<AnimatorOverrideController, RuntimeAnimatorController>("AnimatorOverrideController", false);
}

void AnimatorOverrideController::InitializeClass()
{
    for (const ComponentMessage* message : {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion})
        RegisterMessageCallback(kClassID, *message, &OnOverrideChanged, 0);
}
