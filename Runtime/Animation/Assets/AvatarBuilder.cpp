#include "Runtime/Animation/Assets/AvatarBuilder.h"

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Components/AnimatorValues.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <utility>

using animation::Skeleton;
using animation::SkeletonPose;
using animation::xform;

EngineString HumanBoneName(int32_t bone)
{
    if (bone < 0 || bone >= kHumanBoneNameCount)
        return EngineString();
    if (bone < HumanTrait::kLeftFingerBoneBase)
        return human::BoneName(bone);
    if (bone < HumanTrait::kRightFingerBoneBase)
        return BuildFingerBoneName(bone - HumanTrait::kLeftFingerBoneBase, true);
    return BuildFingerBoneName(bone - HumanTrait::kRightFingerBoneBase, false);
}

void CollectBones(Transform& root, const std::vector<EngineString>& filter, NamedTransformList& bones)
{
    bones.clear();
    // An explicit stack: a hierarchy from game data may be deep.
    std::vector<std::pair<Transform*, EngineString>> pending;
    pending.emplace_back(&root, Transform::MakeRelativePath(root, &root.GetRoot()));
    while (!pending.empty()) {
        auto [transform, path] = std::move(pending.back());
        pending.pop_back();
        EngineString name = transform->GetName();
        if (filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end())
            bones.push_back(NamedTransform{name, path, transform});
        for (size_t child = transform->GetChildrenCount(); child > 0; --child) {
            Transform& next = transform->GetChild(child - 1);
            EngineString childPath = path;
            Transform::AppendPathSegment(childPath, next.GetName());
            pending.emplace_back(&next, std::move(childPath));
        }
    }
}

// Helpers inside the named namespace: unity builds merge this file with others.
namespace AvatarBuilder {
namespace {
// Large blocks: the whole constant is built here once, then copied into the avatar as one image.
constexpr uint32_t kBuildBlockSize = 30720;
constexpr float kDegreesToRadians = 0.017453292f;

math::float4 ScaleLanes(const Vector3f& s)
{
    return math::float4(s.x, s.y, s.z, 1.0f);
}

xform LocalXform(const Transform& transform)
{
    xform x;
    x.t = animatorvalues::ToFloat4(transform.GetLocalPosition());
    x.q = animatorvalues::ToFloat4(transform.GetLocalRotation());
    x.s = ScaleLanes(transform.GetLocalScale());
    return x;
}

// The first mapping entry of a human bone name; null when none.
const HumanBone* FindMapping(const HumanDescription& description, const EngineString& humanName)
{
    for (const HumanBone& bone : description.humanBones)
        if (bone.humanName == humanName)
            return &bone;
    return nullptr;
}

// The first bone-list entry of that name, -1 when none.
int32_t FindBoneNamed(const NamedTransformList& bones, const EngineString& name, size_t from = 0)
{
    for (size_t index = from; index < bones.size(); ++index)
        if (bones[index].name == name)
            return static_cast<int32_t>(index);
    return -1;
}

int32_t FindBoneOfTransform(const NamedTransformList& bones, const Transform* transform)
{
    for (size_t index = 0; index < bones.size(); ++index)
        if (bones[index].transform == transform)
            return static_cast<int32_t>(index);
    return -1;
}

// The bone-list entry of a human bone's mapping entry, -1 when unmapped or not in the list.
int32_t FindHumanBoneEntry(const HumanDescription& description, const NamedTransformList& bones, int32_t bone)
{
    const HumanBone* mapping = FindMapping(description, HumanBoneName(bone));
    return mapping ? FindBoneNamed(bones, mapping->transformName) : -1;
}

EngineString LastPathElement(const EngineString& path)
{
    const size_t slash = path.rfind('/');
    return slash == EngineString::npos ? path : path.substr(slash + 1);
}

// Everything one build allocates; the allocator frees it all when the build ends.
struct BuildState
{
    BlobBlockAllocator allocator{kBuildBlockSize};
    AvatarPathTable paths;
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    SkeletonPose* globalPose = nullptr;
    SkeletonPose* defaultPose = nullptr;
    uint32_t* nameIDs = nullptr;
    human::Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    SkeletonPose* rootMotionPose = nullptr;
    int32_t rootMotionIndex = -1;
    xform rootMotionX;
};

bool BuildAvatarSkeleton(BuildState& state, const NamedTransformList& bones, const HumanDescription& description,
                         uint32_t options)
{
    const uint32_t count = static_cast<uint32_t>(bones.size());
    BlobAllocator& allocator = state.allocator;
    state.skeleton = animation::NewSkeleton(count, 0, allocator);
    if (!state.skeleton)
        return false;
    for (uint32_t node = 0; node < count; ++node) {
        const Transform* parent = bones[node].transform->GetParent();
        state.skeleton->m_Node[node].m_ParentId = parent ? FindBoneOfTransform(bones, parent) : -1;
        state.skeleton->m_Node[node].m_AxesId = -1;
        const uint32_t id = ComputeStringCRC32(bones[node].path.c_str());
        state.skeleton->m_ID[node] = id;
        state.paths.entries.emplace(id, bones[node].path); // the first path of a hash wins
    }
    state.pose = animation::NewSkeletonPose(*state.skeleton, allocator);
    state.globalPose = animation::NewSkeletonPose(*state.skeleton, allocator);
    state.defaultPose = animation::NewSkeletonPose(*state.skeleton, allocator);
    state.nameIDs = NewBlobElements<uint32_t>(allocator, count);
    if (!state.pose || !state.globalPose || !state.defaultPose || (count > 0 && !state.nameIDs))
        return false;
    for (uint32_t node = 0; node < count; ++node) {
        state.nameIDs[node] = ComputeStringCRC32(LastPathElement(bones[node].path).c_str());
        state.defaultPose->m_X[node] = LocalXform(*bones[node].transform);
        if (options & kAvatarBuildPoseFromScene)
            state.pose->m_X[node] = LocalXform(*bones[node].transform);
    }
    // The reference skeleton: entry 0 may only name node 0, later entries the first match from node 1 on.
    for (size_t entry = 0; entry < description.skeletonBones.size(); ++entry) {
        const SkeletonBone& bone = description.skeletonBones[entry];
        int32_t node = -1;
        if (entry == 0)
            node = count > 0 && bones[0].name == bone.name ? 0 : -1;
        else
            node = FindBoneNamed(bones, bone.name, 1);
        if (node < 0)
            continue;
        xform& x = state.pose->m_X[size_t(node)];
        x.t = animatorvalues::ToFloat4(bone.position);
        x.q = animatorvalues::ToFloat4(bone.rotation);
        x.s = ScaleLanes(bone.scale);
    }
    animation::PoseToGlobal(*state.skeleton, *state.pose, *state.globalPose);
    return true;
}

// Per avatar node: the body bone, left and right phalange it plays, -1 for none.
struct NodeBones
{
    std::vector<int32_t> body, left, right;
    bool hasLeft = false, hasRight = false;

    bool Any(size_t node) const { return body[node] >= 0 || left[node] >= 0 || right[node] >= 0; }
};

NodeBones MatchNodeBones(const NamedTransformList& bones, const HumanDescription& description)
{
    NodeBones match;
    match.body.assign(bones.size(), -1);
    match.left.assign(bones.size(), -1);
    match.right.assign(bones.size(), -1);
    const auto assign = [&](std::vector<int32_t>& slots, int32_t bone, int32_t value) {
        const HumanBone* mapping = FindMapping(description, HumanBoneName(bone));
        bool matched = false;
        if (!mapping)
            return false;
        for (size_t node = 0; node < bones.size(); ++node) {
            if (bones[node].name == mapping->transformName) {
                slots[node] = value;
                matched = true;
            }
        }
        return matched;
    };
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
        assign(match.body, bone, bone);
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        match.hasLeft = assign(match.left, HumanTrait::kLeftFingerBoneBase + phalange, phalange) || match.hasLeft;
        match.hasRight = assign(match.right, HumanTrait::kRightFingerBoneBase + phalange, phalange) || match.hasRight;
    }
    return match;
}

// Node 0 stands for the Hips' parent; then every marked avatar node in avatar order.
Skeleton* BuildHumanSkeleton(const Skeleton& avatar, const NodeBones& match, BlobAllocator& allocator)
{
    const uint32_t count = avatar.m_Count;
    int32_t hips = -1;
    for (uint32_t node = 0; node < count; ++node)
        if (match.body[node] == human::kHips)
            hips = static_cast<int32_t>(node);
    if (hips < 0)
        return nullptr;
    std::vector<bool> marked(count, false);
    for (uint32_t node = 0; node < count; ++node) {
        if (!match.Any(node))
            continue;
        // Parents come before their nodes, so the walk ends; it stops at the Hips (validation keeps every human
        // bone below it) or at the top.
        for (int32_t walk = static_cast<int32_t>(node); walk >= 0 && !marked[size_t(walk)];
             walk = avatar.m_Node[size_t(walk)].m_ParentId) {
            marked[size_t(walk)] = true;
            if (walk == hips)
                break;
        }
    }
    uint32_t markedCount = 0, axesCount = 0;
    for (uint32_t node = 0; node < count; ++node) {
        markedCount += marked[node] ? 1u : 0u;
        axesCount += marked[node] && match.Any(node) ? 1u : 0u;
    }
    Skeleton* skeleton = animation::NewSkeleton(markedCount + 1, axesCount, allocator);
    if (!skeleton)
        return nullptr;
    const int32_t hipsParent = avatar.m_Node[size_t(hips)].m_ParentId;
    skeleton->m_ID[0] = hipsParent >= 0 ? avatar.m_ID[size_t(hipsParent)] : 0;
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    uint32_t human = 1;
    int32_t axes = 0;
    for (uint32_t node = 0; node < count; ++node) {
        if (!marked[node])
            continue;
        skeleton->m_ID[human] = avatar.m_ID[node];
        const int32_t parent = avatar.m_Node[node].m_ParentId;
        int32_t humanParent = -1;
        if (parent >= 0) {
            // Only earlier nodes, so a repeated path hash can never make a node its own ancestor.
            const uint32_t parentID = avatar.m_ID[size_t(parent)];
            for (uint32_t earlier = 0; earlier < human && humanParent < 0; ++earlier)
                if (skeleton->m_ID[earlier] == parentID)
                    humanParent = static_cast<int32_t>(earlier);
        }
        skeleton->m_Node[human].m_ParentId = humanParent;
        skeleton->m_Node[human].m_AxesId = match.Any(node) ? axes++ : -1;
        ++human;
    }
    return skeleton;
}

Skeleton* BuildRootMotionSkeleton(const Skeleton& avatar, int32_t rootMotion, BlobAllocator& allocator)
{
    std::vector<bool> marked(avatar.m_Count, false);
    uint32_t count = 0;
    for (int32_t walk = rootMotion; walk >= 0 && !marked[size_t(walk)]; walk = avatar.m_Node[size_t(walk)].m_ParentId) {
        marked[size_t(walk)] = true;
        ++count;
    }
    Skeleton* skeleton = animation::NewSkeleton(count, 0, allocator);
    if (!skeleton)
        return nullptr;
    int32_t chain = 0;
    for (uint32_t node = 0; node < avatar.m_Count; ++node) {
        if (!marked[node])
            continue;
        skeleton->m_ID[size_t(chain)] = avatar.m_ID[node];
        skeleton->m_Node[size_t(chain)].m_ParentId = chain - 1;
        skeleton->m_Node[size_t(chain)].m_AxesId = -1;
        ++chain;
    }
    return skeleton;
}

void ApplyLimit(Skeleton& skeleton, int32_t node, const HumanBone* mapping)
{
    if (!mapping || !mapping->limit.useCustom || node < 0 || static_cast<uint32_t>(node) >= skeleton.m_Count)
        return;
    const int32_t axesId = skeleton.m_Node[size_t(node)].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount)
        return;
    animation::Limit& limit = skeleton.m_AxesArray[size_t(axesId)].m_Limit;
    const Vector3f& min = mapping->limit.min;
    const Vector3f& max = mapping->limit.max;
    limit.m_Min = math::float4(min.x * kDegreesToRadians, min.y * kDegreesToRadians, min.z * kDegreesToRadians, 0.0f);
    limit.m_Max = math::float4(max.x * kDegreesToRadians, max.y * kDegreesToRadians, max.z * kDegreesToRadians, 0.0f);
}

void ApplyCustomLimits(human::Human& record, const HumanDescription& description)
{
    Skeleton& skeleton = *record.m_Skeleton;
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
        ApplyLimit(skeleton, record.m_HumanBoneIndex[size_t(bone)], FindMapping(description, HumanBoneName(bone)));
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        if (record.m_HasLeftHand)
            ApplyLimit(skeleton, record.m_LeftHand->m_HandBoneIndex[size_t(phalange)],
                       FindMapping(description, HumanBoneName(HumanTrait::kLeftFingerBoneBase + phalange)));
        if (record.m_HasRightHand)
            ApplyLimit(skeleton, record.m_RightHand->m_HandBoneIndex[size_t(phalange)],
                       FindMapping(description, HumanBoneName(HumanTrait::kRightFingerBoneBase + phalange)));
    }
}

bool BuildHuman(BuildState& state, const NamedTransformList& bones, const HumanDescription& description)
{
    BlobAllocator& allocator = state.allocator;
    const NodeBones match = MatchNodeBones(bones, description);
    Skeleton* skeleton = BuildHumanSkeleton(*state.skeleton, match, allocator);
    SkeletonPose* pose = skeleton ? animation::NewSkeletonPose(*skeleton, allocator) : nullptr;
    SkeletonPose* globalPose = skeleton ? animation::NewSkeletonPose(*skeleton, allocator) : nullptr;
    human::Human* record =
        pose && globalPose ? human::CreateHuman(skeleton, pose, 0, skeleton->m_AxesCount, allocator) : nullptr;
    if (!record)
        return false;
    human::Hand* hands[2] = {nullptr, nullptr};
    if (match.hasLeft && !(hands[0] = human::CreateHand(allocator)))
        return false;
    if (match.hasRight && !(hands[1] = human::CreateHand(allocator)))
        return false;
    record->m_LeftHand.Set(hands[0]);
    record->m_HasLeftHand = hands[0] != nullptr;
    record->m_RightHand.Set(hands[1]);
    record->m_HasRightHand = hands[1] != nullptr;

    for (uint32_t node = 0; node < state.skeleton->m_Count; ++node) {
        const int32_t humanNode = human::FindNodeByID(*skeleton, state.skeleton->m_ID[node]);
        if (match.body[node] >= 0)
            record->m_HumanBoneIndex[size_t(match.body[node])] = humanNode;
        if (hands[0] && match.left[node] >= 0)
            hands[0]->m_HandBoneIndex[size_t(match.left[node])] = humanNode;
        if (hands[1] && match.right[node] >= 0)
            hands[1]->m_HandBoneIndex[size_t(match.right[node])] = humanNode;
    }
    record->m_ArmTwist = description.armTwist;
    record->m_ForeArmTwist = description.foreArmTwist;
    record->m_UpperLegTwist = description.upperLegTwist;
    record->m_LegTwist = description.legTwist;
    record->m_ArmStretch = description.armStretch;
    record->m_LegStretch = description.legStretch;
    record->m_FeetSpacing = description.feetSpacing;
    record->m_HasTDoF = description.hasTDoF;

    human::CopyPoseByID(*state.skeleton, *state.globalPose, *skeleton, *globalPose);
    globalPose->m_X[0] = xform();
    human::HumanFoldMissingMasses(*record);
    human::HumanSetupAxes(*record, *globalPose);
    human::HumanSetupColliders(*record, *globalPose);
    if (hands[0])
        human::HandSetupAxes(*hands[0], *globalPose, *skeleton, true);
    if (hands[1])
        human::HandSetupAxes(*hands[1], *globalPose, *skeleton, false);
    ApplyCustomLimits(*record, description);
    state.human = record;
    return true;
}
} // namespace

bool CheckHumanMapping(const HumanDescription& description, EngineString& problem)
{
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
        if (HumanTrait::RequiredBone(bone) && !FindMapping(description, HumanBoneName(bone))) {
            problem = FormatString("Required human bone '%s' not found", human::BoneName(bone));
            return false;
        }
    }
    const std::vector<HumanBone>& entries = description.humanBones;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].transformName.empty())
            continue;
        for (size_t later = i + 1; later < entries.size(); ++later) {
            if (entries[later].humanName == entries[i].humanName) {
                problem = FormatString("Found duplicate human bone '%s' with transform '%s' and '%s'",
                                       entries[i].humanName.c_str(), entries[later].transformName.c_str(),
                                       entries[i].transformName.c_str());
                return false;
            }
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].transformName.empty())
            continue;
        for (size_t later = i + 1; later < entries.size(); ++later) {
            if (entries[later].transformName == entries[i].transformName) {
                problem = FormatString("Found duplicate transform '%s' for human bone '%s' and '%s'",
                                       entries[i].transformName.c_str(), entries[later].humanName.c_str(),
                                       entries[i].humanName.c_str());
                return false;
            }
        }
    }
    return true;
}

bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& bones, Transform& root,
                         EngineString& problem)
{
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
        if (!HumanTrait::RequiredBone(bone))
            continue;
        const HumanBone* mapping = FindMapping(description, HumanBoneName(bone));
        if (!mapping) {
            problem = FormatString("Required human bone '%s' not found", human::BoneName(bone));
            return false;
        }
        if (FindBoneNamed(bones, mapping->transformName) < 0) {
            problem = FormatString("Transform '%s' for human bone '%s' not found", mapping->transformName.c_str(),
                                   human::BoneName(bone));
            return false;
        }
    }
    const int32_t hips = FindHumanBoneEntry(description, bones, human::kHips);
    if (hips >= 0) {
        const Transform* parent = bones[size_t(hips)].transform->GetParent();
        if (!parent) {
            problem = FormatString("Hips bone '%s' must have a parent", bones[size_t(hips)].name.c_str());
            return false;
        }
        if (FindBoneNamed(bones, parent->GetName()) < 0) {
            problem = FormatString("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                                   parent->GetName());
            return false;
        }
    }
    for (int32_t bone = 0; bone < kHumanBoneNameCount; ++bone) {
        const int32_t entry = FindHumanBoneEntry(description, bones, bone);
        if (entry < 0)
            continue;
        int32_t ancestor = HumanTrait::GetParentBone(bone);
        while (ancestor >= 0 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParentBone(ancestor);
        const int32_t ancestorEntry = ancestor >= 0 ? FindHumanBoneEntry(description, bones, ancestor) : -1;
        if (ancestorEntry < 0)
            continue;
        if (!bones[size_t(entry)].transform->IsChildOf(*bones[size_t(ancestorEntry)].transform)) {
            problem = FormatString("Transform '%s' is not an ancestor of '%s'",
                                   bones[size_t(ancestorEntry)].name.c_str(), bones[size_t(entry)].name.c_str());
            return false;
        }
    }
    for (const NamedTransform& entry : bones) {
        const Transform* parent = entry.transform->GetParent();
        if (entry.transform == &root || parent == &root || !parent)
            continue;
        if (FindBoneOfTransform(bones, parent) < 0) {
            problem = FormatString("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                                   entry.name.c_str(), parent->GetName());
            return false;
        }
    }
    return true;
}

EngineString ValidateAndCollect(Transform& root, const HumanDescription& description, AvatarBuildKind kind,
                                uint32_t options, NamedTransformList& bones)
{
    EngineString problem;
    const bool isHuman = kind == AvatarBuildKind::kHuman;
    if (isHuman && !CheckHumanMapping(description, problem))
        return problem;
    NamedTransformList whole;
    CollectBones(root, {}, whole);
    if (isHuman) {
        const HumanBone* hips = FindMapping(description, "Hips");
        if (FindBoneNamed(whole, hips->transformName) < 0)
            return FormatString("Transform '%s' for human bone '%s' not found", hips->transformName.c_str(), "Hips");
    } else if (!description.rootMotionTransformName.empty() &&
               FindBoneNamed(whole, description.rootMotionTransformName) < 0) {
        return FormatString("Cannot find root motion transform '%s'", description.rootMotionTransformName.c_str());
    }
    std::vector<EngineString> filter;
    if (options & kAvatarBuildFilterBySkeleton)
        for (const SkeletonBone& bone : description.skeletonBones)
            filter.push_back(bone.name);
    if (filter.empty())
        bones = std::move(whole);
    else
        CollectBones(root, filter, bones);
    if (isHuman && !CheckHumanHierarchy(description, bones, root, problem))
        return problem;
    return EngineString();
}

EngineString BuildAvatar(Avatar& avatar, GameObject& root, const HumanDescription& description, AvatarBuildKind kind,
                         uint32_t options)
{
    const auto fail = [&](const EngineString& problem) {
        return FormatString("AvatarBuilder '%s': %s", root.GetName(), problem.c_str());
    };
    Transform* rootTransform = root.QueryTransform();
    if (!rootTransform)
        return fail("the game object has no Transform");
    NamedTransformList bones;
    const EngineString problem = ValidateAndCollect(*rootTransform, description, kind, options, bones);
    if (!problem.empty())
        return fail(problem);

    BuildState state;
    if (!BuildAvatarSkeleton(state, bones, description, options))
        return fail("out of memory");
    if (kind == AvatarBuildKind::kHuman) {
        if (!BuildHuman(state, bones, description))
            return fail("out of memory");
    } else {
        const int32_t node = description.rootMotionTransformName.empty()
                                 ? -1
                                 : FindBoneNamed(bones, description.rootMotionTransformName);
        if (node >= 0) {
            state.rootMotionIndex = node;
            state.rootMotionX = state.globalPose->m_X[size_t(node)];
            state.rootMotionSkeleton = BuildRootMotionSkeleton(*state.skeleton, node, state.allocator);
            // The stored form holds a pose per root-motion node, so an avatar written and read back keeps it.
            state.rootMotionPose = state.rootMotionSkeleton
                                       ? animation::NewSkeletonPose(*state.rootMotionSkeleton, state.allocator)
                                       : nullptr;
            if (!state.rootMotionPose)
                return fail("out of memory");
            human::CopyPoseByID(*state.skeleton, *state.pose, *state.rootMotionSkeleton, *state.rootMotionPose);
        }
    }
    animation::AvatarConstant* constant = animation::CreateAvatarConstant(
        state.skeleton, state.pose, state.defaultPose, state.human, state.rootMotionSkeleton, state.rootMotionIndex,
        state.rootMotionX, state.allocator);
    if (!constant)
        return fail("out of memory");
    constant->m_RootMotionSkeletonPose.Set(state.rootMotionPose);
    constant->m_SkeletonNameIDCount = state.skeleton->m_Count;
    constant->m_SkeletonNameIDArray.Set(state.nameIDs);
    // Script data may hold what evaluation divides by (a reference scale of 0): such an avatar is refused as a
    // loaded one would be.
    const char* failedField = nullptr;
    if (!animation::ValidateAvatarConstant(*constant, &failedField))
        return fail(FormatString("the built avatar cannot be used (%s)", failedField ? failedField : "?"));
    if (!avatar.AssignConstant(*constant, state.paths))
        return fail("out of memory");
    return EngineString();
}

} // namespace AvatarBuilder
