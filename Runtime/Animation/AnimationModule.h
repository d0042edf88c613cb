#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

class Animator;
struct JobTicket;
namespace animation {
struct AvatarConstant;
}

// The animation module's entry points. The module's registration routine (run once by ModuleCallbacks) adds the
// initialise and clean-up steps and the script bindings; the class routine joins the engine's class registration.
void RegisterAnimationClasses();
void RegisterAnimationInternalCalls();
// Fills the skinned renderer's skeleton hook and publishes the module interface; clean-up withdraws both.
void InitializeAnimationModule();
void CleanupAnimationModule();

// What the module interface and the skinning job read of an Animator. The Animator component installs it; an entry
// left null answers "nothing": no hierarchy flag, no avatar, no ticket, no pose.
struct AnimatorSkinningAccess
{
    bool (*hasTransformHierarchy)(const Animator& animator) = nullptr;
    // The avatar constant, binding the animator first when it is not bound; null when none.
    const animation::AvatarConstant* (*getAvatarConstant)(Animator& animator) = nullptr;
    // The name and instance ID of the animator's Avatar object, for messages; false when it has none.
    bool (*getAvatarIdentity)(const Animator& animator, const char*& name, int32_t& instanceID) = nullptr;
    JobTicket* (*getSkinningJobTicket)(Animator& animator) = nullptr;
    // The skeleton pose in skeleton space, one matrix per node; false when the animator has none. Runs on a job
    // worker while the skinning ticket keeps the animator from writing its pose.
    bool (*getGlobalSkeletonPose)(const Animator& animator, dynamic_array<Matrix4x4f>& pose) = nullptr;
};
void SetAnimatorSkinningAccess(const AnimatorSkinningAccess& access);

// The skeleton-skinning hook: turns one SkinMatricesJobData (which it frees, dropping its mesh reference) into the
// bones' skinning matrices.
void ComputeSkinMatricesFromSkeleton(void* skinMatricesJobData);
