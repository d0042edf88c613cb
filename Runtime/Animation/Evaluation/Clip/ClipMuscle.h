#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstddef>
#include <cstdint>

// The muscle clip: a clip with the root, goal and muscle curves of a humanoid mapped by their muscle curve numbers,
// its time range and root settings, and each curve's values at the clip's start and stop.
namespace animation {

struct ClipMuscleConstant
{
    ClipMuscleConstant();

    static constexpr int kLayoutVersion = 2;
    // Stored data always carries a clip: a missing one is created empty on reading and writing.
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
        transfer.Transfer(m_Clip, "m_Clip");
        EnsureBlobTarget(transfer, m_Clip);
        if (Clip* clip = m_Clip.Get())
            EnsureBlobTarget(transfer, clip->m_Binding);
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        transfer.Transfer(m_IndexArray, "m_IndexArray");
        TransferBlobCount(transfer, m_ValueArrayDeltaCount, "m_ValueArrayDeltaCount");
        TransferBlobArray(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
        TransferBlobCount(transfer, m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePoseCount");
        TransferBlobArray(transfer, m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount,
                          "m_ValueArrayReferencePose");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // Version 1 looped the time with its blend.
        if (transfer.IsStoredVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
    }

    human::HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    math::float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // The clip curve of each muscle curve, -1 where the clip has none.
    StaticArray<int32_t, human::kMuscleCurveCount> m_IndexArray;
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta; // one per clip curve
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose; // one per clip curve, or none
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
};

static_assert(alignof(ClipMuscleConstant) == 16, "stored blobs keep the ClipMuscleConstant layout");
static_assert(offsetof(ClipMuscleConstant, m_StartX) == sizeof(human::HumanPose) &&
                  offsetof(ClipMuscleConstant, m_AverageSpeed) == offsetof(ClipMuscleConstant, m_StartX) + 3 * 48 &&
                  offsetof(ClipMuscleConstant, m_Clip) == offsetof(ClipMuscleConstant, m_AverageSpeed) + 16 &&
                  offsetof(ClipMuscleConstant, m_IndexArray) == offsetof(ClipMuscleConstant, m_Clip) + 28 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayDeltaCount) ==
                      offsetof(ClipMuscleConstant, m_IndexArray) + 4 * human::kMuscleCurveCount &&
                  offsetof(ClipMuscleConstant, m_Mirror) == offsetof(ClipMuscleConstant, m_ValueArrayDeltaCount) + 16 &&
                  offsetof(ClipMuscleConstant, m_HeightFromFeet) == offsetof(ClipMuscleConstant, m_Mirror) + 9,
              "stored blobs keep the ClipMuscleConstant layout");
static_assert(sizeof(ClipMuscleConstant) == (offsetof(ClipMuscleConstant, m_HeightFromFeet) + 1 + 15) / 16 * 16,
              "stored blobs keep the ClipMuscleConstant layout");

// Whether the clip's loop pose is corrected: a looping clip that blends its stop pose back into its start.
inline bool LoopBlends(const ClipMuscleConstant& constant)
{
    return constant.m_LoopTime && constant.m_LoopBlend;
}

// ValidateClip on m_Clip (which must be present), and: every m_IndexArray entry is -1 or a curve of the clip,
// m_ValueArrayDelta has one entry per clip curve and m_ValueArrayReferencePose one or none. Readers of stored
// muscle clips run it before anything samples them; field (when given) names the field at fault.
bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char** field = nullptr);

// What a reader of a stored muscle clip checks before it keeps it: ValidateClipMuscleConstant, a binding that
// passes ValidateValueArrayConstant and whose position, rotation and scale groups lie inside it, and streamed
// frames in non-decreasing time. A refused clip is unusable as a whole; field (when given) names the reason.
bool ValidateStoredClipMuscleConstant(const ClipMuscleConstant& constant, const char** field = nullptr);

// The transforms of muscle curves 0-6 (motion), 7-13 (body root) and 14 + 7·goal onward (goal 0-3), sampled one
// curve at a time: translation (x, y, z, 0), rotation normalized, scale 1. A missing curve reads 0, a missing
// rotation w 1, so a clip without rotation curves gives the identity rotation.
xform ReadMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform ReadRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
xform ReadGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t goal);
// The same transforms from the curves' values at the clip's start or stop (m_ValueArrayDelta).
xform ReadMotionStartX(const ClipMuscleConstant& constant);
xform ReadMotionStopX(const ClipMuscleConstant& constant);
xform ReadRootStartX(const ClipMuscleConstant& constant);
xform ReadRootStopX(const ClipMuscleConstant& constant);

// The pose of a humanoid clip from one value per clip curve: the root, the goals' translations and rotations, the
// 52 muscles, both hands' 20 finger values and the 7 translation entries (fourth component 0). Look-at, the goals'
// scales, weights and hints and the hands' other fields are left as they are.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose);
// The same from the curves' values at the clip's start.
void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose);

} // namespace animation
