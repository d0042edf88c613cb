#pragma once

#include "Runtime/Animation/Assets/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

#include <cstdint>
#include <span>

class AnimationClip;
class MonoBehaviour;

namespace animation {
struct ControllerConstant;
struct AnimationSetBindings;
} // namespace animation

using AnimationClipReferences = dynamic_array<PPtr<AnimationClip>>;
using StateMachineBehaviourReferences = dynamic_array<PPtr<MonoBehaviour>>;

// What an Animator plays (class 93, abstract): a compiled controller with its clips, names and behaviours.
// Users (Animators, wrapping controllers) link their lists to its users list; it links its clip registrations
// into the users lists of its clips, so a clip change reaches it and, through it, its users.
class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int kClassID = 93;

    RuntimeAnimatorController(int label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // Tells the users, then drops every link both ways.
    void PrepareForDeletion() override;

    // Null when nothing was loaded (or the loaded controller was refused).
    virtual const animation::ControllerConstant* GetAsset() = 0;
    // Moves whenever the constant is released: a rebuilt constant can sit at the address of the one it replaced.
    uint32_t GetAssetGeneration() const { return m_AssetGeneration; }
    // The set built at awake, or null.
    virtual const animation::AnimationSetBindings* GetAnimationSetBindings() = 0;
    virtual const AnimationClipReferences& GetAnimationClips() = 0;
    // The text of a name hash; "" when the hash is unknown.
    virtual EngineString StringFromID(uint32_t id) const = 0;
    virtual const StateMachineBehaviourReferences& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    // Replaces output by a copy of the clip list, in order.
    virtual void CollectAnimationClips(AnimationClipReferences& output) = 0;
    // The clips the controller plays in place of others, as the state machines take them; none unless it wraps
    // another controller.
    virtual std::span<const animation::StateMachineClipOverride> GetClipOverrides() const { return {}; }

    // Links the clip registrations anew: one link per resolvable clip entry (a clip listed twice links twice).
    void UpdateClipRegistrations();

    void NotifyUsers(const ComponentMessage& message);
    UserList& GetUserList() { return m_Users; }
    UserList& GetClipRegistrations() { return m_ClipRegistrations; }

    // Registers NamedObject first when it is missing.
    static void RegisterClass();

protected:
    void AssetReleased() { ++m_AssetGeneration; }

private:
    uint32_t m_AssetGeneration = 0;
    UserList m_Users;
    UserList m_ClipRegistrations;
};
