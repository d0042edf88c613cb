#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/Object.h"

#include <cstdint>

class Transform;

namespace animation {

// One transform below an animator, found by a bind: its path hash below the animator's root and the avatar node
// it stands for.
struct HierarchyBindingEntry
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t nodeIndex = -1; // -1 when no avatar node matches
};

// Every transform of the root's subtree, depth first, parent before children, children in order; the root has
// path hash 0. With useSkeleton the node is the avatar skeleton's node whose ID is the path hash; without it,
// the position of the path hash among the avatar's skeleton name IDs. -1 without an avatar or a match.
void WalkHierarchy(Transform& root, bool useSkeleton, const AvatarConstant* avatar,
                   dynamic_array<HierarchyBindingEntry>& out);

// The first entry with the path hash, or null.
const HierarchyBindingEntry* FindEntryByPathHash(const dynamic_array<HierarchyBindingEntry>& entries, uint32_t path);

// The number of nodes of the avatar's skeleton; 0 without one.
uint32_t AvatarNodeCount(const AvatarConstant* avatar);
// Whether an avatar node is a bone of the avatar's human (the evaluation drives those).
bool IsHumanBoneNode(const AvatarConstant& avatar, int32_t node);

// Binding constants hear of their objects' destruction through object events: each object carries one event per
// constant however many entries refer to it. Null is ignored by both.
void AddBindingEvent(Object* object, ObjectEventCallback callback, void* constant);
void RemoveBindingEvent(Object* object, ObjectEventCallback callback, void* constant);

} // namespace animation
