#include "Tools/DataWriter/AvatarDescription.h"

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using JsonValue = rapidjson::Value;

constexpr size_t kMaxAvatarNodes = 65536;

struct HierarchyNode
{
    Transform* transform;
    int32_t parent;
    uint32_t pathState;
    std::string path;
};

// The root and everything below it, parents before children, children in order. False, with the reason, past the
// node limit, for a child that did not resolve, and for a transform met twice (a hierarchy that loops).
bool CollectNodes(Transform& root, std::vector<HierarchyNode>& nodes, std::string& error)
{
    std::vector<HierarchyNode> pending{HierarchyNode{&root, -1, kEmptyPathHashState, ""}};
    std::set<const Transform*> met;
    while (!pending.empty()) {
        if (nodes.size() == kMaxAvatarNodes) {
            error = "root: the hierarchy has more than " + std::to_string(kMaxAvatarNodes) + " transforms";
            return false;
        }
        if (!met.insert(pending.back().transform).second) {
            error = "root: the hierarchy meets a transform twice";
            return false;
        }
        nodes.push_back(std::move(pending.back()));
        pending.pop_back();
        const HierarchyNode& node = nodes.back();
        const int32_t index = int32_t(nodes.size() - 1);
        for (size_t child = node.transform->GetChildrenCount(); child-- > 0;) {
            Transform* transform = node.transform->FindChild(child);
            if (!transform) {
                error = "root: a child of \"" + node.path + "\" is not a transform of this file";
                return false;
            }
            const char* name = transform->GetName();
            pending.push_back(HierarchyNode{transform, index, AppendPathHash(node.pathState, name),
                                            node.path.empty() ? std::string(name) : node.path + "/" + name});
        }
    }
    return true;
}

animation::xform LocalXform(const Transform& transform)
{
    const Vector3f& t = transform.GetLocalPosition();
    const Quaternionf& q = transform.GetLocalRotation();
    const Vector3f& s = transform.GetLocalScale();
    animation::xform x;
    x.t = math::float4(t.x, t.y, t.z, 0.0f);
    x.q = math::float4(q.x, q.y, q.z, q.w);
    x.s = math::float4(s.x, s.y, s.z, 1.0f);
    return x;
}

// The parents a bad-data fixture stores instead of the hierarchy's: one integer per node.
bool ReadUncheckedParents(const JsonValue& description, size_t nodeCount, std::vector<int32_t>& parents,
                          const std::string& path, std::string& error)
{
    auto member = description.FindMember("uncheckedParents");
    if (member == description.MemberEnd())
        return true;
    if (!member->value.IsArray() || member->value.Size() != nodeCount)
        return DescriptionError(error, path,
                                "uncheckedParents: expected one integer per node (" + std::to_string(nodeCount) + ")");
    for (const JsonValue& parent : member->value.GetArray()) {
        if (!parent.IsInt())
            return DescriptionError(error, path, "uncheckedParents: expected one integer per node");
        parents.push_back(parent.GetInt());
    }
    return true;
}

// The human scale a bad-data fixture stores: the avatar then gets a human over its own nodes.
bool ReadUncheckedHumanScale(const JsonValue& description, std::optional<float>& scale, const std::string& path,
                             std::string& error)
{
    auto member = description.FindMember("uncheckedHumanScale");
    if (member == description.MemberEnd())
        return true;
    if (!member->value.IsNumber())
        return DescriptionError(error, path, "uncheckedHumanScale: expected a number");
    scale = member->value.GetFloat();
    return true;
}

// Unchecked values a bad-data fixture stores as given.
struct UncheckedAvatarValues
{
    const std::vector<int32_t>* parents = nullptr;
    std::optional<float> humanScale;
};

bool BuildAvatar(const std::vector<HierarchyNode>& nodes, const UncheckedAvatarValues& unchecked, Avatar& avatar,
                 std::string& error)
{
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    BlobBlockAllocator allocator;
    animation::Skeleton* skeleton = animation::NewSkeleton(count, 0, allocator);
    animation::SkeletonPose* pose = skeleton ? animation::NewSkeletonPose(*skeleton, allocator) : nullptr;
    uint32_t* names = NewBlobElements<uint32_t>(allocator, count);
    // A human over the avatar's own nodes, mapping no bone.
    human::Human* human = pose && unchecked.humanScale ? human::CreateHuman(skeleton, pose, 0, 0, allocator) : nullptr;
    if (human)
        human->m_Scale = *unchecked.humanScale;
    animation::AvatarConstant* constant =
        pose && (human || !unchecked.humanScale)
            ? animation::CreateAvatarConstant(skeleton, pose, pose, human, nullptr, -1, animation::xform(), allocator)
            : nullptr;
    if (!constant || !names) {
        error = "the avatar could not be built";
        return false;
    }
    AvatarPathTable paths;
    for (uint32_t index = 0; index < count; ++index) {
        const HierarchyNode& node = nodes[index];
        skeleton->m_Node[index].m_ParentId = unchecked.parents ? (*unchecked.parents)[index] : node.parent;
        skeleton->m_ID[index] = PathHashOfState(node.pathState);
        pose->m_X[index] = LocalXform(*node.transform);
        names[index] = ComputeStringCRC32(node.transform->GetName());
        paths.entries[PathHashOfState(node.pathState)] = node.path.c_str();
    }
    constant->m_SkeletonNameIDArray.Set(names);
    constant->m_SkeletonNameIDCount = count;
    if (!avatar.AssignConstant(*constant, paths)) {
        error = "the avatar could not be built";
        return false;
    }
    return true;
}
} // namespace

bool BuildGenericAvatar(Transform& root, Avatar& avatar, std::string& error)
{
    std::vector<HierarchyNode> nodes;
    return CollectNodes(root, nodes, error) && BuildAvatar(nodes, UncheckedAvatarValues(), avatar, error);
}

bool DescribeAvatar(const rapidjson::Value& description, Avatar& avatar,
                    const std::function<Object*(int64_t pathID)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kAvatarDescriptionKeys, path, error))
        return false;
    auto root = description.FindMember("root");
    int64_t pathID = 0;
    if (root == description.MemberEnd() || !ReadLocalReference(root->value, pathID))
        return DescriptionError(error, path, "root: expected a reference to a Transform of this file");
    Object* object = objectAt(pathID);
    if (!object || !IsDerivedFrom(*object, Transform::kClassID))
        return DescriptionError(error, path,
                                "root: m_PathID " + std::to_string(pathID) + " names no Transform of this file");
    Transform& transform = static_cast<Transform&>(*object);
    std::vector<HierarchyNode> nodes;
    if (!CollectNodes(transform, nodes, error)) {
        error = path + error;
        return false;
    }
    std::vector<int32_t> parents;
    UncheckedAvatarValues unchecked;
    if (!ReadUncheckedParents(description, nodes.size(), parents, path, error) ||
        !ReadUncheckedHumanScale(description, unchecked.humanScale, path, error))
        return false;
    if (description.HasMember("uncheckedParents"))
        unchecked.parents = &parents;
    if (!BuildAvatar(nodes, unchecked, avatar, error)) {
        error = path + error;
        return false;
    }
    return true;
}
