#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"

#include <cmath>
#include <initializer_list>

namespace human {
namespace {
using animation::Axes;
using animation::Skeleton;
using animation::SkeletonPose;
using math::float4;

constexpr float kRadiansPerDegree = 0.017453292f;

bool IsMapped(const Human& record, int32_t bone)
{
    return record.m_HumanBoneIndex[size_t(bone)] >= 0;
}

bool NodeInside(int32_t node, const Skeleton& skeleton, const SkeletonPose& pose)
{
    return node >= 0 && static_cast<uint32_t>(node) < skeleton.m_Count && static_cast<uint32_t>(node) < pose.m_Count;
}

// The position of a bone's node in a global pose, with w 0; the origin for a bone that is not mapped (a required
// bone missing from damaged data must not index before the pose).
float4 BonePosition(const Human& record, const SkeletonPose& pose, int32_t bone)
{
    const int32_t node = record.m_HumanBoneIndex[size_t(bone)];
    if (node < 0 || static_cast<uint32_t>(node) >= pose.m_Count)
        return float4(0.0f);
    const float4 t = pose.m_X[size_t(node)].t;
    return float4(t.x(), t.y(), t.z(), 0.0f);
}

// The midpoint of a bone and its partner, or the bone itself when the partner is not mapped.
float4 Midpoint(const Human& record, const SkeletonPose& pose, int32_t bone, int32_t partner)
{
    const float4 own = BonePosition(record, pose, bone);
    if (!IsMapped(record, partner))
        return own;
    return (own + BonePosition(record, pose, partner)) * 0.5f;
}

// The next bone of a limb (upper leg to lower leg to foot, shoulder to upper arm to lower arm to hand), which is
// two places further in the bone order; -1 for a bone that is not one of those.
int32_t NextLimbBone(int32_t bone)
{
    const bool limb =
        (bone >= kLeftUpperLeg && bone <= kRightLowerLeg) || (bone >= kLeftShoulder && bone <= kRightLowerArm);
    return limb ? bone + 2 : -1;
}

float4 SegmentCenter(const Human& record, const SkeletonPose& pose, int32_t bone)
{
    constexpr float kThird = 0.33333334f;
    if (NextLimbBone(bone) >= 0)
        return Midpoint(record, pose, bone, NextLimbBone(bone));
    switch (bone) {
    case kHips:
        if (IsMapped(record, kLeftUpperLeg) && IsMapped(record, kRightUpperLeg) && IsMapped(record, kSpine))
            return (BonePosition(record, pose, kLeftUpperLeg) + BonePosition(record, pose, kRightUpperLeg) +
                    BonePosition(record, pose, kSpine)) *
                   kThird;
        return BonePosition(record, pose, bone);
    case kNeck:
        return Midpoint(record, pose, bone, kHead);
    case kSpine:
        if (IsMapped(record, kChest))
            return Midpoint(record, pose, bone, kChest);
        if (IsMapped(record, kLeftUpperArm) && IsMapped(record, kRightUpperArm))
            return (BonePosition(record, pose, kLeftUpperArm) + BonePosition(record, pose, kRightUpperArm)) * 0.45f +
                   BonePosition(record, pose, kSpine) * 0.1f;
        return BonePosition(record, pose, bone);
    case kChest:
        if (IsMapped(record, kNeck) && IsMapped(record, kLeftShoulder) && IsMapped(record, kRightShoulder))
            return (BonePosition(record, pose, kChest) + BonePosition(record, pose, kNeck) +
                    BonePosition(record, pose, kLeftShoulder) + BonePosition(record, pose, kRightShoulder)) *
                   0.25f;
        if (IsMapped(record, kLeftUpperArm) && IsMapped(record, kRightUpperArm))
            return (BonePosition(record, pose, kLeftUpperArm) + BonePosition(record, pose, kChest) +
                    BonePosition(record, pose, kRightUpperArm)) *
                   kThird;
        return BonePosition(record, pose, bone);
    default:
        return BonePosition(record, pose, bone);
    }
}

float4 FixedAxis(int32_t source)
{
    switch (source) {
    case 1:
        return float4(1.0f, 0.0f, 0.0f, 0.0f);
    case 2:
        return float4(0.0f, 1.0f, 0.0f, 0.0f);
    case 3:
        return float4(0.0f, 0.0f, 1.0f, 0.0f);
    case -1:
        return float4(-1.0f, 0.0f, 0.0f, 0.0f);
    case -2:
        return float4(0.0f, -1.0f, 0.0f, 0.0f);
    default:
        return float4(0.0f, 0.0f, -1.0f, 0.0f);
    }
}

float4 Row4(const float (&values)[4])
{
    return float4(values[0], values[1], values[2], values[3]);
}

// The first mapped bone of the list, else -1.
int32_t FirstMapped(const Human& record, std::initializer_list<int32_t> bones)
{
    for (int32_t bone : bones)
        if (IsMapped(record, bone))
            return bone;
    return -1;
}

struct AxesReference
{
    int32_t bone; // -1 for none
    float lengthScale;
};

AxesReference BodyAxesReference(const Human& record, int32_t bone)
{
    if (NextLimbBone(bone) >= 0)
        return {NextLimbBone(bone), 1.0f};
    switch (bone) {
    case kHips:
        return {kSpine, 1.0f};
    case kSpine:
        return {FirstMapped(record, {kChest, kNeck, kHead}), 1.0f};
    case kChest:
        return {FirstMapped(record, {kNeck, kHead}), 1.0f};
    case kNeck:
        return {kHead, 1.0f};
    case kHead:
        if (IsMapped(record, kNeck))
            return {kNeck, -1.0f};
        if (IsMapped(record, kChest))
            return {kChest, -0.5f};
        return {kSpine, -0.25f};
    case kLeftHand:
        return {kLeftLowerArm, -0.5f};
    case kRightHand:
        return {kRightLowerArm, -0.5f};
    case kLeftToes:
        return {kLeftFoot, 0.5f};
    case kRightToes:
        return {kRightFoot, 0.5f};
    default: // the feet are set up apart; eyes and jaw have no reference
        return {-1, 0.1f};
    }
}

void FoldMass(Human& record, int32_t missing, int32_t carrier)
{
    if (IsMapped(record, missing))
        return;
    float& carried = record.m_HumanBoneMass[size_t(carrier)];
    float& mass = record.m_HumanBoneMass[size_t(missing)];
    carried = static_cast<float>(static_cast<double>(carried) + static_cast<double>(mass));
    mass = 0.0f;
}

struct ColliderShape
{
    uint32_t type;
    uint32_t motion[3];
    float limits[4]; // degrees: min X, max X, max Y, max Z
};

void SetMotion(Collider& collider, const ColliderShape& shape)
{
    collider.m_Type = shape.type;
    collider.m_XMotionType = shape.motion[0];
    collider.m_YMotionType = shape.motion[1];
    collider.m_ZMotionType = shape.motion[2];
    collider.m_MinLimitX = shape.limits[0];
    collider.m_MaxLimitX = shape.limits[1];
    collider.m_MaxLimitY = shape.limits[2];
    collider.m_MaxLimitZ = shape.limits[3];
}

// Translation distance between two bones' nodes; 0 when either is not mapped.
float BoneDistance(const Human& record, const SkeletonPose& pose, int32_t a, int32_t b)
{
    if (!IsMapped(record, a) || !IsMapped(record, b))
        return 0.0f;
    return math::length(BonePosition(record, pose, a) - BonePosition(record, pose, b)).x();
}

Collider BoneCollider(int32_t bone, float axesLength, float hipWidth, float shoulderWidth)
{
    Collider collider;
    float4 s(axesLength, 1.0f, 1.0f, 1.0f);
    float4 t(axesLength * 0.5f, 0.0f, 0.0f, 0.0f);
    auto limb = [&](float thickness, const ColliderShape& shape) {
        s = float4(s.x(), thickness * s.x(), thickness * s.x(), 1.0f);
        SetMotion(collider, shape);
    };
    switch (bone) {
    case kHips:
        t = float4(0.0f);
        s = float4(s.x(), hipWidth, 1.5f * hipWidth, 1.0f);
        SetMotion(collider, {1, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    case kLeftUpperLeg:
    case kRightUpperLeg:
        limb(0.175f, {4, {2, 2, 2}, {-70, 10, 45, 60}});
        break;
    case kLeftLowerLeg:
    case kRightLowerLeg:
        limb(0.175f, {4, {2, 1, 2}, {0, 130, 0, 10}});
        break;
    case kLeftFoot:
    case kRightFoot:
        s = float4(s.x(), 0.85f * shoulderWidth, 0.4f * shoulderWidth, 1.0f);
        t = float4(t.x(), -0.25f * s.y(), 0.0f, 0.0f);
        SetMotion(collider, {1, {2, 2, 2}, {-45, 20, 30, 50}});
        break;
    case kSpine:
        s = float4(s.x(), 0.8f * hipWidth, 1.2f * hipWidth, 1.0f);
        SetMotion(collider, {2, {2, 2, 2}, {-7, 7, 7, 7}});
        break;
    case kChest:
        s = float4(s.x(), 0.6f * shoulderWidth, shoulderWidth, 1.0f);
        SetMotion(collider, {1, {2, 2, 2}, {-11, 11, 11, 11}});
        break;
    case kNeck:
        t = float4(t.x(), 0.1f * s.x(), 0.0f, 0.0f);
        s = float4(s.x(), 0.33f * s.x(), 0.33f * s.x(), 1.0f);
        SetMotion(collider, {2, {2, 2, 2}, {-10, 10, 20, 5}});
        break;
    case kHead:
        // The head's size comes from the shoulders; its t.x keeps half the axes length.
        s = float4(0.6f * shoulderWidth, 0.45f * shoulderWidth, 0.4f * shoulderWidth, 1.0f);
        t = float4(t.x(), 0.2f * s.x(), 0.0f, 0.0f);
        SetMotion(collider, {2, {2, 2, 2}, {-5, 8, 20, 10}});
        break;
    case kLeftShoulder:
    case kRightShoulder:
        s = float4(s.x(), 0.2f * shoulderWidth, 0.1f * shoulderWidth, 1.0f);
        SetMotion(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    case kLeftUpperArm:
    case kRightUpperArm:
        limb(0.25f, {4, {2, 2, 2}, {-100, 100, 20, 45}});
        break;
    case kLeftLowerArm:
        limb(0.25f, {4, {2, 1, 2}, {-130, 0, 5, 20}});
        break;
    case kRightLowerArm:
        limb(0.25f, {4, {2, 1, 2}, {0, 130, 5, 20}});
        break;
    case kLeftHand:
    case kRightHand:
        s = float4(s.x(), 0.2f * s.x(), 0.5f * s.x(), 1.0f);
        SetMotion(collider, {1, {2, 2, 2}, {-30, 30, 40, 25}});
        break;
    case kLeftToes:
    case kRightToes:
        s = float4(s.x(), 0.2f * shoulderWidth, 0.4f * shoulderWidth, 1.0f);
        t = float4(t.x(), -0.5f * s.y(), 0.0f, 0.0f);
        SetMotion(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    default: // eyes and jaw
        SetMotion(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    }
    collider.m_X.t = t;
    collider.m_X.s = s;
    return collider;
}
} // namespace

Human* CreateHuman(Skeleton* skeleton, SkeletonPose* defaultPose, uint32_t handleCount, uint32_t colliderCount,
                   BlobAllocator& allocator)
{
    Human* record = NewBlobElements<Human>(allocator, 1);
    if (!record)
        return nullptr;
    record->m_Skeleton.Set(skeleton);
    record->m_SkeletonPose.Set(defaultPose);
    bool complete = true;
    if (handleCount > 0) {
        record->m_Handles.Set(NewBlobElements<Handle>(allocator, handleCount));
        complete = !record->m_Handles.IsNull();
    }
    if (complete && colliderCount > 0) {
        record->m_ColliderArray.Set(NewBlobElements<Collider>(allocator, colliderCount));
        complete = !record->m_ColliderArray.IsNull();
    }
    if (!complete) {
        FreeHuman(record, allocator);
        return nullptr;
    }
    record->m_HandlesCount = handleCount;
    record->m_ColliderCount = colliderCount;
    return record;
}

Hand* CreateHand(BlobAllocator& allocator)
{
    return NewBlobElements<Hand>(allocator, 1);
}

void FreeHuman(Human* record, BlobAllocator& allocator)
{
    if (!record)
        return;
    allocator.Deallocate(record->m_ColliderArray.Get());
    allocator.Deallocate(record->m_Handles.Get());
    record->~Human();
    allocator.Deallocate(record);
}

void FreeHand(Hand* hand, BlobAllocator& allocator)
{
    if (!hand)
        return;
    hand->~Hand();
    allocator.Deallocate(hand);
}

void HumanFoldMissingMasses(Human& record)
{
    FoldMass(record, kNeck, kChest);
    FoldMass(record, kLeftShoulder, kChest);
    FoldMass(record, kRightShoulder, kChest);
    FoldMass(record, kChest, kSpine);
    FoldMass(record, kLeftToes, kLeftFoot);
    FoldMass(record, kRightToes, kRightFoot);
}

float4 HumanCenterOfMass(const Human& record, const SkeletonPose& globalPose)
{
    float4 sum(0.0f);
    float totalMass = 0.0f;
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        if (!IsMapped(record, bone))
            continue;
        const float mass = record.m_HumanBoneMass[size_t(bone)];
        sum += SegmentCenter(record, globalPose, bone) * mass;
        totalMass += mass;
    }
    // A human that maps nothing (or weighs nothing) has its centre at the origin rather than at 0 / 0.
    if (totalMass == 0.0f)
        return float4(0.0f);
    return sum / float4(totalMass);
}

float4 HumanOrientation(const Human& record, const SkeletonPose& globalPose)
{
    const float4 leftLeg = BonePosition(record, globalPose, kLeftUpperLeg);
    const float4 rightLeg = BonePosition(record, globalPose, kRightUpperLeg);
    const float4 leftArm = BonePosition(record, globalPose, kLeftUpperArm);
    const float4 rightArm = BonePosition(record, globalPose, kRightUpperArm);
    const float4 up = math::normalize((leftArm + rightArm) * 0.5f - (leftLeg + rightLeg) * 0.5f);
    const float4 right = math::normalize((rightLeg - leftLeg) + (rightArm - leftArm));
    // The hips and shoulders need not be square to the spine: the frame is made orthonormal from up.
    const float4 forward = math::normalize(math::cross(right, up));
    const float4 squaredRight = math::cross(up, forward);
    const float4 q = math::QuatFromFrame(squaredRight, up, forward);
    return math::normalize(math::QuatProduct(q, math::QuatConjugate(record.m_RootX.q)));
}

void HumanSetupAxes(Human& record, const SkeletonPose& setupPose)
{
    Skeleton* skeleton = record.m_Skeleton.Get();
    if (!skeleton)
        return;
    record.m_RootX = animation::xform();
    record.m_RootX.t = HumanCenterOfMass(record, setupPose);
    record.m_RootX.q = HumanOrientation(record, setupPose);
    record.m_Scale = record.m_RootX.t.y();
    if (SkeletonPose* defaultPose = record.m_SkeletonPose.Get())
        animation::PoseToLocal(*skeleton, setupPose, *defaultPose);

    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        if (!IsMapped(record, bone))
            continue;
        const int32_t node = record.m_HumanBoneIndex[size_t(bone)];
        AxesReference reference = BodyAxesReference(record, bone);
        if (bone == kLeftFoot || bone == kRightFoot)
            reference = {-1, -BonePosition(record, setupPose, bone).y()};
        const int32_t referenceNode = reference.bone >= 0 && IsMapped(record, reference.bone)
                                          ? record.m_HumanBoneIndex[size_t(reference.bone)]
                                          : -1;
        SetupAxes(*skeleton, setupPose, BoneAxesDefault(bone), node, referenceNode, true, reference.lengthScale);
    }
}

void HandSetupAxes(const Hand& hand, const SkeletonPose& setupPose, Skeleton& skeleton, bool isLeft)
{
    for (int32_t finger = 0; finger < kFingerCount; ++finger) {
        const int32_t* nodes = &hand.m_HandBoneIndex[size_t(finger * kPhalangesPerFinger)];
        for (int32_t phalange = 0; phalange < kPhalangesPerFinger; ++phalange) {
            if (nodes[phalange] < 0)
                continue;
            int32_t reference = -1;
            float lengthScale = 1.0f;
            if (phalange + 1 < kPhalangesPerFinger && nodes[phalange + 1] >= 0) {
                reference = nodes[phalange + 1];
            } else if (phalange > 0 && nodes[phalange - 1] >= 0) {
                reference = nodes[phalange - 1];
                lengthScale = -0.75f;
            }
            SetupAxes(skeleton, setupPose, PhalangeAxesDefault(finger * kPhalangesPerFinger + phalange),
                      nodes[phalange], reference, isLeft, lengthScale);
        }
    }
}

void SetupAxes(Skeleton& skeleton, const SkeletonPose& setupPose, const AxesDefault& row, int32_t node,
               int32_t referenceNode, bool isLeft, float lengthScale)
{
    if (!NodeInside(node, skeleton, setupPose))
        return;
    const int32_t axesId = skeleton.m_Node[size_t(node)].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount)
        return;
    Axes& axes = skeleton.m_AxesArray[size_t(axesId)];
    const float4 toRadians(kRadiansPerDegree, kRadiansPerDegree, kRadiansPerDegree, 0.0f);
    axes.m_Limit.m_Min = Row4(row.min) * toRadians;
    axes.m_Limit.m_Max = Row4(row.max) * toRadians;
    const float4 sign = Row4(row.sgn);
    axes.m_Sgn = isLeft ? float4(sign.x(), sign.y(), sign.z(), 1.0f) : float4(-sign.x(), sign.y(), -sign.z(), -1.0f);
    const float4 rowPre = Row4(row.preQ);
    const float4 pre = isLeft ? rowPre : float4(rowPre.x(), rowPre.y(), rowPre.z(), -rowPre.w());
    axes.m_Type = static_cast<uint32_t>(row.type);
    axes.m_Length = 1.0f;

    const animation::xform& global = setupPose.m_X[size_t(node)];
    const float4 origin(global.t.x(), global.t.y(), global.t.z(), 0.0f);
    bool hasAxis = false;
    float4 axis(0.0f);
    if (NodeInside(referenceNode, skeleton, setupPose)) {
        const float4 target = setupPose.m_X[size_t(referenceNode)].t;
        const float4 offset = float4(target.x(), target.y(), target.z(), 0.0f) - origin;
        const float distance = math::length(offset).x();
        // A reference at the node itself gives no direction: the bone is set up as one without a reference.
        if (distance > 0.0f) {
            axis = math::normalize(offset * lengthScale);
            axes.m_Length = distance;
            hasAxis = true;
        }
    }
    if (row.axisSource != 0) {
        axis = FixedAxis(row.axisSource);
        hasAxis = true;
    }
    float4 frameX(1.0f, 0.0f, 0.0f, 0.0f), frameY(0.0f, 1.0f, 0.0f, 0.0f), frameZ(0.0f, 0.0f, 1.0f, 0.0f);
    if (hasAxis) {
        frameX = axis;
        frameY = math::normalize(math::cross(Row4(row.mainAxis), axis));
        frameZ = math::cross(axis, frameY);
    }
    axes.m_Length = std::fabs(lengthScale) * axes.m_Length;

    const float4 frame = math::QuatFromFrame(frameX, frameY, frameZ);
    axes.m_PostQ = math::normalize(math::QuatProduct(math::QuatConjugate(global.q), frame));
    const int32_t parent = skeleton.m_Node[size_t(node)].m_ParentId;
    const float4 parentQ =
        NodeInside(parent, skeleton, setupPose) ? setupPose.m_X[size_t(parent)].q : float4(0.0f, 0.0f, 0.0f, 1.0f);
    axes.m_PreQ = math::normalize(math::QuatProduct(math::QuatProduct(math::QuatConjugate(parentQ), pre), frame));
}

void HumanSetupColliders(Human& record, const SkeletonPose& setupPose)
{
    const float hipWidth = BoneDistance(record, setupPose, kLeftUpperLeg, kRightUpperLeg);
    const float shoulderWidth = BoneDistance(record, setupPose, kLeftUpperArm, kRightUpperArm);
    uint32_t next = 0;
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        if (!IsMapped(record, bone))
            continue;
        if (next >= record.m_ColliderCount || record.m_ColliderArray.IsNull())
            break;
        record.m_ColliderArray[next] =
            BoneCollider(bone, BoneAxesOrDefault(record, bone).m_Length, hipWidth, shoulderWidth);
        record.m_ColliderIndex[size_t(bone)] = static_cast<int32_t>(next);
        ++next;
    }
}

Axes BoneAxesOrDefault(const Human& record, int32_t bone)
{
    const Skeleton* skeleton = record.m_Skeleton.Get();
    if (!skeleton || bone < 0 || bone >= kBoneCount || !IsMapped(record, bone))
        return Axes();
    const int32_t node = record.m_HumanBoneIndex[size_t(bone)];
    if (static_cast<uint32_t>(node) >= skeleton->m_Count)
        return Axes();
    const int32_t axesId = skeleton->m_Node[size_t(node)].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton->m_AxesCount)
        return Axes();
    return skeleton->m_AxesArray[size_t(axesId)];
}

float FootHeight(const Human& record, bool isLeft)
{
    return BoneAxesOrDefault(record, isLeft ? kLeftFoot : kRightFoot).m_Length;
}

int32_t FindNodeByID(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t node = 0; node < skeleton.m_Count; ++node)
        if (skeleton.m_ID[node] == id)
            return static_cast<int32_t>(node);
    return -1;
}

void NodesFromIDs(int32_t* out, const uint32_t* ids, uint32_t count, const Skeleton& skeleton)
{
    for (uint32_t index = 0; index < count; ++index)
        out[index] = FindNodeByID(skeleton, ids[index]);
}

void InvertIndexArray(int32_t* out, const int32_t* indices, uint32_t count, const Skeleton& skeleton)
{
    for (uint32_t node = 0; node < skeleton.m_Count; ++node)
        out[node] = -1;
    for (uint32_t index = 0; index < count; ++index)
        if (indices[index] >= 0 && static_cast<uint32_t>(indices[index]) < skeleton.m_Count)
            out[indices[index]] = static_cast<int32_t>(index);
}

bool CopySkeleton(const Skeleton& src, Skeleton& dst)
{
    if (src.m_Count != dst.m_Count || src.m_AxesCount != dst.m_AxesCount)
        return false;
    for (uint32_t node = 0; node < src.m_Count; ++node) {
        dst.m_Node[node] = src.m_Node[node];
        dst.m_ID[node] = src.m_ID[node];
    }
    for (uint32_t axes = 0; axes < src.m_AxesCount; ++axes)
        dst.m_AxesArray[axes] = src.m_AxesArray[axes];
    return true;
}

void CopyPose(const SkeletonPose& src, SkeletonPose& dst)
{
    const uint32_t count = src.m_Count < dst.m_Count ? src.m_Count : dst.m_Count;
    for (uint32_t node = 0; node < count; ++node)
        dst.m_X[node] = src.m_X[node];
}

void ScatterPose(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* indices)
{
    for (uint32_t index = 0; index < count && index < src.m_Count; ++index)
        if (indices[index] >= 0 && static_cast<uint32_t>(indices[index]) < dst.m_Count)
            dst.m_X[size_t(indices[index])] = src.m_X[index];
}

void CopyPoseByID(const Skeleton& srcSkeleton, const SkeletonPose& srcPose, const Skeleton& dstSkeleton,
                  SkeletonPose& dstPose)
{
    for (uint32_t node = 0; node < srcSkeleton.m_Count && node < srcPose.m_Count; ++node) {
        const int32_t target = FindNodeByID(dstSkeleton, srcSkeleton.m_ID[node]);
        if (target >= 0 && static_cast<uint32_t>(target) < dstPose.m_Count)
            dstPose.m_X[size_t(target)] = srcPose.m_X[node];
    }
}

} // namespace human
