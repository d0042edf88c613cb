#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstdint>

// The retargetable pose of a humanoid body at one instant and the arithmetic on whole poses. Poses are plain values
// owned by their users (clip outputs, controller and avatar workspaces); nothing here allocates, and every loop runs
// over the fixed counts of the human tables. A default-constructed pose is the neutral pose of HumanPoseInit.
namespace human {

struct alignas(16) HumanGoal
{
    static const char* GetTypeString() { return "HumanGoal"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }

    animation::xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float4 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct alignas(16) HandPose
{
    static const char* GetTypeString() { return "HandPose"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }

    animation::xform m_GrabX;
    float m_DoFArray[kHandMuscleCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};

// Stored in memory order; the fixed arrays as "staticvector"s written at full capacity.
struct alignas(16) HumanPose
{
    static const char* GetTypeString() { return "HumanPose"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        TransferStaticArray(transfer, m_TDoFArray, "m_TDoFArray");
    }

    animation::xform m_RootX;
    math::float4 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kMuscleCount] = {};
    math::float4 m_TDoFArray[kTDoFCount];
};

// Which parts of a pose a layer or copy touches: bit n sits in word n / 32 at position n % 32. The three words keep
// their natural alignment because the mask is embedded in stored layer records. Look-at and the goals' weights and
// hints are never masked.
struct HumanPoseMask
{
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }

    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
};
static_assert(sizeof(HumanPoseMask) == 12 && alignof(HumanPoseMask) == 4, "layer records embed the three words");

constexpr int32_t kMaskRootBit = 0;
constexpr int32_t kMaskFirstMuscleBit = kMaskRootBit + 1;
constexpr int32_t kMaskFirstGoalBit = kMaskFirstMuscleBit + kMuscleCount;
constexpr int32_t kMaskLeftHandBit = kMaskFirstGoalBit + kGoalCount;
constexpr int32_t kMaskRightHandBit = kMaskLeftHandBit + 1;
constexpr int32_t kMaskFirstTDoFBit = kMaskRightHandBit + 1;
constexpr int32_t kMaskBitCount = kMaskFirstTDoFBit + kTDoFCount;
static_assert(kMaskFirstGoalBit == 53 && kMaskFirstTDoFBit == 59 && kMaskBitCount == 66, "stored masks fix the bits");

// Every body part: bits 64 and up sit in word2.
inline constexpr HumanPoseMask kFullHumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, (1u << (kMaskBitCount - 64)) - 1u};

constexpr int32_t MaskMuscleBit(int32_t muscle)
{
    return kMaskFirstMuscleBit + muscle;
}
constexpr int32_t MaskGoalBit(int32_t goal)
{
    return kMaskFirstGoalBit + goal;
}
// hand 0 is the left, 1 the right.
constexpr int32_t MaskHandBit(int32_t hand)
{
    return kMaskLeftHandBit + hand;
}
constexpr int32_t MaskTDoFBit(int32_t entry)
{
    return kMaskFirstTDoFBit + entry;
}

// Bits 0-65; callers pass bits in range.
inline bool MaskTestBit(const HumanPoseMask& mask, int32_t bit)
{
    const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    return (word >> (bit & 31)) & 1u;
}
inline void MaskSetBit(HumanPoseMask& mask, int32_t bit, bool value)
{
    uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    const uint32_t flag = 1u << (bit & 31);
    word = value ? word | flag : word & ~flag;
}

inline bool MaskHasRoot(const HumanPoseMask& mask)
{
    return MaskTestBit(mask, kMaskRootBit);
}
inline bool MaskHasMuscle(const HumanPoseMask& mask, int32_t muscle)
{
    return MaskTestBit(mask, MaskMuscleBit(muscle));
}
inline bool MaskHasGoal(const HumanPoseMask& mask, int32_t goal)
{
    return MaskTestBit(mask, MaskGoalBit(goal));
}
inline bool MaskHasHand(const HumanPoseMask& mask, int32_t hand)
{
    return MaskTestBit(mask, MaskHandBit(hand));
}
inline bool MaskHasTDoF(const HumanPoseMask& mask, int32_t entry)
{
    return MaskTestBit(mask, MaskTDoFBit(entry));
}

// Grab transform identity, muscles and the four hand floats 0.
void HandPoseInit(HandPose& hand);
// Only the 20 muscles; dst keeps its grab transform and hand floats.
void HandPoseCopy(const HandPose& src, HandPose& dst);

// Everything neutral: identity transforms, zero muscles, look-at, weights and hints.
void HumanPoseInit(HumanPose& pose);
// Root and goal transforms identity, all muscles and translation DoF 0; look-at, goal weights and hints and the
// hands' grab transforms and floats keep their values.
void HumanPoseClear(HumanPose& pose);
// The start of a weighted accumulation: zero translations, muscles and translation DoF, zero quaternions, unit
// scales.
void HumanPoseZero(HumanPose& pose);
// Muscles, hand muscles and translation DoF, and unless musclesOnly the root and goal transforms. Look-at, goal
// weights and hints are never copied.
void HumanPoseCopy(HumanPose& out, const HumanPose& in, bool musclesOnly);

void HumanPoseFullMask(HumanPoseMask& mask);
// Masked parts come from in; the rest is reset (transforms identity, muscles and translation DoF 0).
void HumanPoseMaskedCopy(HumanPose& out, const HumanPose& in, const HumanPoseMask& mask);
// Resets, in place, every part outside the mask.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);

// out = a + b: muscles added, transforms composed (b first).
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
// out = a - b: muscles subtracted, transforms relative to b with unit scale, so Add(b, Sub(a, b)) gives back a.
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
// out = in scaled by w; rotations scaled as normalise(w·x, w·y, w·z, w), scales unit.
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w);
// acc += w·in; rotations are added on acc's hemisphere and left unnormalised, scales untouched.
void HumanPoseAccumulate(HumanPose& acc, const HumanPose& in, float w);
// Fills a total weight below 1 with the identity rotation and normalises the root and goal rotations.
void HumanPoseFinishAccumulation(HumanPose& acc, float weightSum);
// Moves the masked parts of out towards in by w (nothing for w <= 0, a copy for w >= 1); rotations take the short
// way. Goal weights, hints, look-at and the hands' grab transforms are left alone.
void HumanPoseBlend(HumanPose& out, const HumanPose& in, float w, const HumanPoseMask& mask);
// Layers w·in onto the masked parts of out (nothing for w <= 0): muscles added, transforms composed after out's.
void HumanPoseAddMasked(HumanPose& out, const HumanPose& in, float w, const HumanPoseMask& mask);

// Swaps the body left for right in place; twice gives the pose back. Look-at is not mirrored.
void HumanPoseMirror(HumanPose& pose);
// Moves the muscles of missing neck, chest and shoulders (negative entries of the human's body bone indices) onto
// the next bone, so an avatar without them still shows their motion.
void HumanPoseFoldMissingMuscles(const int32_t (&humanBoneIndex)[kBoneCount], HumanPose& pose);

// The constant turning a goal's stored rotation into the one scripts read and set; goal 0-3, unchecked.
math::float4 GoalRotationOffset(int32_t goal);

} // namespace human
