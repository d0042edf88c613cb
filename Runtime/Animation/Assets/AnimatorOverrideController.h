#pragma once

#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <cstdint>
#include <type_traits>

// One pair of the table: the base's clip and the clip played in its place.
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};
using AnimationClipOverrides = dynamic_array<AnimationClipOverride>;

// A controller that plays another (its base, possibly an override controller itself) with some of the base's
// clips replaced (class 221). Every structural query goes to the base; only the clip list differs. It keeps its own
// animation set, built from the base's constant and the effective clips, and passes on the base's and the clips'
// changes to its own users. A chain of override controllers is followed for at most kMaxChainLinks links; one that
// comes back to a controller already passed (a controller that is its own base) answers as one without base.
class AnimatorOverrideController : public RuntimeAnimatorController
{
public:
    static constexpr int kClassID = 221;
    static constexpr int kLayoutVersion = 1;
    static constexpr int kMaxChainLinks = 32;

    AnimatorOverrideController(int label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // Leaves the base's users, then tells its own.
    void PrepareForDeletion() override;
    // Joins the base's users, tells its own and builds the animation set when there is none.
    void AwakeAfterLoad(int mode) override;

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The base's answers; null, empty or "" without a base.
    const animation::ControllerConstant* GetAsset() override;
    // Built on demand; null while there is nothing to build from.
    const animation::AnimationSetBindings* GetAnimationSetBindings() override;
    // The base's clips, each replaced by its table entry's override when that loads.
    const AnimationClipReferences& GetAnimationClips() override;
    EngineString StringFromID(uint32_t id) const override;
    const StateMachineBehaviourReferences& GetStateMachineBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    // The base's clips, each replaced by its table entry's override as stored (null or unresolvable included).
    void CollectAnimationClips(AnimationClipReferences& output) override;
    std::span<const animation::StateMachineClipOverride> GetClipOverrides() const override;

    RuntimeAnimatorController* GetController() const;
    // Nothing for the current base; otherwise the new base's users are joined, the set goes and the users hear.
    void SetController(RuntimeAnimatorController* controller);
    const AnimationClipOverrides& GetClipTable() const { return m_Clips; }

    // The first base clip of that name (exact bytes), or null.
    AnimationClip* FindOriginalClipByName(const char* name) const;
    // The clip played for the base clip of that name: the override when its entry's loads (returnEffective), or the
    // entry's override as stored (which may be null); the base clip without an entry; null without such a clip.
    AnimationClip* GetClipByName(const char* name, bool returnEffective) const;
    // By the clip's name: the first base clip of that name answers.
    AnimationClip* GetClip(const AnimationClip* baseClip, bool returnEffective) const;
    // Sets the override of the first base clip of that name (adding an entry when it has none), drops the set when
    // asked and tells the users; nothing, and no message, for a name no base clip has.
    void SetClipByName(const char* name, AnimationClip* overrideClip, bool rebuild);
    void SetClip(const AnimationClip* baseClip, AnimationClip* overrideClip, bool rebuild);
    // Drops the animation set and tells the users: a change of the base or of a clip.
    void SetDirty();
    void GetOriginalClips(AnimationClipReferences& output);
    void GetOverrideClips(AnimationClipReferences& output) { CollectAnimationClips(output); }

    static void RegisterClass();
    // The three change messages reach SetDirty.
    static void InitializeClass();

private:
    // The base when the chain down to a controller that is not an override ends within the link limit.
    RuntimeAnimatorController* ResolvedBase() const;
    const AnimationClipOverride* FindEntry(int32_t originalInstanceID) const;
    void LinkToBase();
    void CreateAnimationSet();
    void DestroyAnimationSet();
    // The state machines' form of the table, kept with it.
    void TableChanged();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrides m_Clips{kMemDynamicArray};
    animation::AnimationSetBindings* m_AnimationSet = nullptr;
    // The set's records link by 32-bit offsets: the blob region.
    BlobRegionAllocator m_Allocator;
    UserListNode m_BaseLink;
    AnimationClipReferences m_EffectiveClips{kMemDynamicArray};
    dynamic_array<animation::StateMachineClipOverride> m_OverrideIDs{kMemDynamicArray};
    // A chain that comes back to this controller tells it again while it tells its users: the second call waits.
    bool m_Notifying = false;
};

// The first controller down a chain of override controllers that is not one (a plain controller answers
// itself); null for null, for a broken link, and for a chain that loops or is longer than the limit.
RuntimeAnimatorController* ResolveBaseController(RuntimeAnimatorController* controller);

template <typename TransferFunction> void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    RuntimeAnimatorController::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    if constexpr (TransferFunction::kIsReading) {
        TableChanged();
    } else if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
        if (transfer.IsWritingBack())
            TableChanged();
    }
}
