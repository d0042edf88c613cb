#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Transform;
namespace animation {
struct Skeleton;
}

// Animation names a transform by the CRC-32 of its path below the animated root (names joined with "/"). The
// hash is built one name at a time on the uncomplemented CRC register, so a walk down a hierarchy hashes each
// name once.

// The state of the empty path (the animated root itself).
constexpr uint32_t kEmptyPathHashState = 0xFFFFFFFFu;

// The state of name below the path of parentState: "/" first unless the parent path is empty, then the name's
// bytes up to its terminating zero.
uint32_t AppendPathHash(uint32_t parentState, const char* name);

// The hash of the path a state stands for; 0 for the empty path, ComputeStringCRC32 of the path text otherwise.
inline uint32_t PathHashOfState(uint32_t state)
{
    return ~state;
}

// The child of transform whose path (its name below the path of parentState) hashes to pathHash, trying the
// children from startIndex round to the one before it; null when none does. childState receives the found
// child's path state.
Transform* FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t pathHash, size_t startIndex,
                               uint32_t& childState);

// How many skeleton nodes below node are found at their relative paths below transform, which stands for node
// and has the path state nodeState. Nodes are matched through their path hashes (m_ID).
uint32_t CountMatchingSkeletonNodes(Transform& transform, const animation::Skeleton& skeleton, uint32_t node,
                                    uint32_t nodeState);

// The number of (direct child, name hash) pairs where the hash is ComputeStringCRC32 of the child's name.
uint32_t CountMatchingChildNames(Transform& transform, uint32_t nameHashCount, const uint32_t* nameHashes);

// Appends transform and everything below it, parents before children, children in order.
void CollectTransformHierarchy(Transform& transform, dynamic_array<Transform*>& list);

// The transform below (or at) root that best matches an avatar's skeleton: with matchPaths the one under which
// most skeleton nodes lie at their paths, otherwise the one whose direct children carry most of the nodes' names
// (nameHashes, one per node; extra entries are ignored). Earlier transforms win ties; null when nothing matches.
Transform* FindBestAvatarRoot(const animation::Skeleton& skeleton, const uint32_t* nameHashes,
                              uint32_t nameHashCount, Transform& root, bool matchPaths);
