#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <cstddef>
#include <cstdint>

// The records one animator keeps for its avatar: the input it fills from its settings every frame, the memory that
// outlives a frame (the only blob of them, so it can be saved and restored with CopyBlob), the frame's workspace and
// the output the later steps and the transform write-back read. Every block comes from the animator's allocator.
namespace animation {

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1; // target-matching goal 0-5, -1 for none
    float m_TargetTime = 1.0f;  // normalized time of that target
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false; // read by the playables' evaluation only, not by the avatar steps
    bool m_FootGoalPass = false; // copied every frame from the controller before the steps run
};

struct alignas(16) AvatarMemory
{
    static const char* GetTypeString() { return "AvatarMemory"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
        transfer.Align();
    }

    xform m_AvatarX;   // advanced by root motion every frame
    xform m_LeftFootX; // previous frame's foot goals, avatar space
    xform m_RightFootX;
    math::float4 m_Pivot = math::float4(0.0f); // foot pivot, avatar space
    float m_PivotWeight = 0.5f;                // 0 on the left foot, 1 on the right
    bool m_FirstEval = true;                   // until a frame with time passing was evaluated
    bool m_SkeletonPoseOutputReady = false;    // the write-back has copied a pose
};

static_assert(sizeof(AvatarMemory) == 176 && alignof(AvatarMemory) == 16 && offsetof(AvatarMemory, m_LeftFootX) == 48 &&
                  offsetof(AvatarMemory, m_RightFootX) == 96 && offsetof(AvatarMemory, m_Pivot) == 144 &&
                  offsetof(AvatarMemory, m_PivotWeight) == 160 && offsetof(AvatarMemory, m_FirstEval) == 164 &&
                  offsetof(AvatarMemory, m_SkeletonPoseOutputReady) == 165,
              "saved avatar memories keep their layout");

struct AvatarWorkspace
{
    ValueArray* m_Values = nullptr; // made by the animator with its defaults, given back here
    ValueArrayMask* m_ValuesMask = nullptr;
    SkeletonPose* m_AvatarPose = nullptr;   // local pose of the avatar skeleton for the transform write-back
    AffinePose* m_AvatarMatrices = nullptr; // matrices instead, without a transform hierarchy (local after the write)
    MotionOutput* m_MotionOutput = nullptr;
    human::HumanPose* m_HumanPoseBase = nullptr; // places the body during retargeting
    human::HumanPose* m_HumanPose = nullptr;     // all layers evaluated; IK works on it
};

// A blob, so that a recorder can keep it as one block (CopyBlob) and put it back.
struct alignas(16) AvatarOutput
{
    static const char* GetTypeString() { return "AvatarOutput"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SkeletonPose0, "m_SkeletonPose0");
        transfer.Transfer(m_SkeletonPose1, "m_SkeletonPose1");
        transfer.Transfer(m_SkeletonPose2, "m_SkeletonPose2");
        transfer.Transfer(m_NextAvatarX, "m_NextAvatarX");
        transfer.Transfer(m_UpdateGoals, "m_UpdateGoals");
        transfer.Transfer(m_IKPassRequested, "m_IKPassRequested");
        transfer.Transfer(m_WritePending, "m_WritePending");
        transfer.Align();
    }

    OffsetPtr<SkeletonPose> m_SkeletonPose0; // retargeted local pose of the human skeleton
    OffsetPtr<SkeletonPose> m_SkeletonPose1; // global pose for goals and IK, then the final local pose
    OffsetPtr<SkeletonPose> m_SkeletonPose2; // work pose of twist and IK
    xform m_NextAvatarX;                     // where this frame's root motion leads
    bool m_UpdateGoals = false;
    bool m_IKPassRequested = false;
    bool m_WritePending = false; // a pose waits for the transform write-back, which clears it
};

// Every Create routine returns null, keeping nothing, when the allocator refuses a block; Destroy ignores null.
AvatarInput* CreateAvatarInput(BlobAllocator& allocator);
// The animator then stores its world position, rotation and scale in m_AvatarX.
AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator);
// The avatar pose with a transform hierarchy (human avatars only), the matrices without one; a motion output for a
// human, a root-motion bone or when asked for; the two human poses for a human.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool hasTransformHierarchy, bool needMotionOutput,
                                       BlobAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator);
// Three identity poses of the human skeleton when it has nodes and the avatar skeleton is present.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, BlobAllocator& allocator);
// blockSize is the size of an output that is one block (a CopyBlob copy), 0 for one made by CreateAvatarOutput.
void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator, size_t blockSize = 0);
// The input and the memory are single blocks.
void DeallocateIfNotNull(void* block, BlobAllocator& allocator);

// The transform of an affine matrix: t the translation column (w 0), q the rotation of the orthonormalised axis
// columns, s each axis column's length along its orthonormal axis (w 1).
xform AffineToXform(const math::AffineMatrix& matrix);

} // namespace animation
