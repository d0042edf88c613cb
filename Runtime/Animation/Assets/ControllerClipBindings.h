#pragma once

#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"

// What the set builder reads of a clip: its valid muscle clip, bindings and object table; a view of nothing for
// a null clip.
animation::AnimationClipView MakeAnimationClipView(const AnimationClip* clip);

// The animation set of a controller whose clips are given as references: each one resolved (a live object, else
// loaded on demand; an unresolvable one stays a null entry without maps), then CreateControllerBindings. Null for a
// null controller. The controller must have passed ValidateControllerConstant for this clip count.
animation::AnimationSetBindings* CreateControllerBindingsFromClipReferences(const animation::ControllerConstant* constant,
                                                                           const AnimationClipReferences& clips,
                                                                           BlobAllocator& allocator);
