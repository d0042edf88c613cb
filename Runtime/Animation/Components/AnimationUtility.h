#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;
class GameObject;
class Transform;
namespace animation {
struct Skeleton;
}

// Poses the game object's hierarchy with the clip at time, wrapped over the clip's range by wrapMode: through the
// game object's Animator when it samples the clip, else straight from the clip's curves (then true).
bool SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode);

// Strips the transforms the game object's Animator needs only for its skeleton, keeping those named (only the
// text after a path's last "/" counts), their ancestors and every game object with more than one component.
// Nothing happens without an Animator of a valid avatar, or when the hierarchy is already optimized.
void OptimizeTransformHierarchy(GameObject& gameObject, const EngineString* exposedNames, size_t count);
// Rebuilds the skeleton's transforms at their default pose and gives skinned renderers their bones back.
void DeoptimizeTransformHierarchy(GameObject& gameObject);

// The top-most transforms at or below transform whose path below root is no node of the skeleton.
void CollectNonSkeletonTransforms(const animation::Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& list);
// Destroys every game object of the hierarchy that is not named, an ancestor of a kept one, or one with more
// than one component.
void RemoveUnneededTransforms(GameObject& gameObject, const EngineString* names, size_t count);
