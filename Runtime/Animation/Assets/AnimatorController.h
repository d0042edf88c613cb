#pragma once

#include "Runtime/Animation/Assets/HashStringTable.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

// The table of strings of a controller: name hash -> text.
using ControllerStringTable = HashStringTable;

// A compiled controller (class 91): one ControllerConstant blob with its clip list, table of strings and
// state-machine behaviours. The blob and the animation set built from it at awake share the controller's blob
// allocator, so dropping them is one release.
class AnimatorController : public RuntimeAnimatorController
{
public:
    static constexpr int kClassID = 91;
    static constexpr int kLayoutVersion = 5;

    AnimatorController(int label, ObjectCreationMode mode);
    ~AnimatorController() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    // Registers with the clips and builds the animation set, once, when there is a blob.
    void AwakeAfterLoad(int mode) override;

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const animation::ControllerConstant* GetAsset() override { return m_Controller; }
    const animation::AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const AnimationClipReferences& GetAnimationClips() override;
    EngineString StringFromID(uint32_t id) const override;
    const StateMachineBehaviourReferences& GetStateMachineBehaviours() const override
    {
        return m_StateMachineBehaviours;
    }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    void CollectAnimationClips(AnimationClipReferences& output) override;

    // Controllers made outside loading (the data writer's): drops the blob and its set, then keeps what build makes
    // in the controller's allocator; the stored size becomes the bytes build took. False, with no blob, when build
    // gives none.
    bool BuildController(animation::ControllerConstant* (*build)(BlobAllocator& allocator, void* context),
                         void* context);
    void SetAnimationClips(const AnimationClipReferences& clips) { m_AnimationClips = clips; }
    void SetString(uint32_t id, const EngineString& text) { m_TOS.entries[id] = text; }
    void SetStateMachineBehaviours(const StateMachineBehaviourVectorDescription& description,
                                   const StateMachineBehaviourReferences& behaviours);

    uint32_t GetControllerSize() const { return m_ControllerSize; }
    BlobBlockAllocator& GetBlobAllocator() { return m_BlobAllocator; }

    static void RegisterClass();
    // Clip changes and deletions reach the controller's users as "OnDidModifyAnimatorController".
    static void InitializeClass();

private:
    // Forgets the blob and the set (their memory is the allocator's) and releases every block.
    void ReleaseBlob();
    template <typename TransferFunction> void TransferController(TransferFunction& transfer);
    // After a read: a half-read or refused controller keeps no blob.
    template <typename TransferFunction> void FinishReading(TransferFunction& transfer);
    // The load check of the blob and the behaviour description; null when they may be played, else the reason.
    const char* FindDamage() const;

    AnimationClipReferences m_AnimationClips{kMemDynamicArray};
    BlobBlockAllocator m_BlobAllocator{4096};
    animation::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    ControllerStringTable m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourReferences m_StateMachineBehaviours{kMemDynamicArray};
};
