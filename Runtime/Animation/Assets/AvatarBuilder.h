#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstdint>
#include <vector>

class Avatar;
class GameObject;
class Transform;

// Degrees per axis; center and axisLength are carried, not used by the builder.
struct HumanBoneLimit
{
    Vector3f min = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f max = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f center = Vector3f(0.0f, 0.0f, 0.0f);
    float axisLength = 0.0f;
    bool useCustom = false; // the limits replace the defaults
};

// Which transform (by its own name, not a path) plays which of the 54 human bones.
struct HumanBone
{
    EngineString transformName;
    EngineString humanName;
    HumanBoneLimit limit;
};

// A named transform of the reference skeleton with its rest pose.
struct SkeletonBone
{
    EngineString name;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    bool applyPose = false;
};

struct HumanDescription
{
    std::vector<HumanBone> humanBones;
    std::vector<SkeletonBone> skeletonBones;
    float armTwist = 0.5f;
    float foreArmTwist = 0.5f;
    float upperLegTwist = 0.5f;
    float legTwist = 0.5f;
    float armStretch = 0.05f;
    float legStretch = 0.05f;
    float feetSpacing = 0.0f;
    EngineString rootMotionTransformName; // generic avatars only; empty for none
    bool hasTDoF = false;
};

// One collected hierarchy entry; its index in the list is the avatar skeleton node.
struct NamedTransform
{
    EngineString name;
    EngineString path;
    Transform* transform = nullptr;
};
using NamedTransformList = std::vector<NamedTransform>;

enum class AvatarBuildKind : int32_t
{
    kGeneric = 2,
    kHuman = 3,
};

enum AvatarBuildOptions : uint32_t
{
    kAvatarBuildNoOptions = 0,
    kAvatarBuildPoseFromScene = 1,    // the transforms' local values before the reference skeleton
    kAvatarBuildFilterBySkeleton = 2, // collect only transforms named in skeletonBones
};

// Collects the bones below root: root first, then depth first in child order. A name outside a non-empty filter
// is left out, its children still visited.
void CollectBones(Transform& root, const std::vector<EngineString>& filter, NamedTransformList& bones);

// Turns a live hierarchy and a description into an avatar's contents. Main thread only; holds no state.
namespace AvatarBuilder {
// Empty on success (the avatar holds the new constant and paths); otherwise "AvatarBuilder '<root>': <problem>"
// with the avatar unchanged.
EngineString BuildAvatar(Avatar& avatar, GameObject& root, const HumanDescription& description, AvatarBuildKind kind,
                         uint32_t options);
// The first problem of the description against the hierarchy (empty when none) and the bone list.
EngineString ValidateAndCollect(Transform& root, const HumanDescription& description, AvatarBuildKind kind,
                                uint32_t options, NamedTransformList& bones);
bool CheckHumanMapping(const HumanDescription& description, EngineString& problem);
bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& bones, Transform& root,
                         EngineString& problem);
} // namespace AvatarBuilder

// The name of human bone 0-53 as a description maps it ("Hips", "Left Thumb Proximal"); "" outside.
EngineString HumanBoneName(int32_t bone);
