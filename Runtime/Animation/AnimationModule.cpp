#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/Motion.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Scripting/AnimatorScriptBindings.h"
#include "Runtime/Animation/Scripting/AvatarScriptBindings.h"
#include "Runtime/Animation/Scripting/ClipScriptBindings.h"
#include "Runtime/Animation/Scripting/ControllerPlayableScriptBindings.h"
#include "Runtime/Animation/Scripting/ControllerScriptBindings.h"
#include "Runtime/Animation/Scripting/LegacyAnimationScriptBindings.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {
AnimatorSkinningAccess g_AnimatorAccess;

// Node ids of a skeleton read from stored data may be missing (the skeleton then counts as having none).
int32_t FindSkeletonNodeById(const animation::Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    if (ids == nullptr)
        return -1;
    for (uint32_t node = 0; node < skeleton.m_Count; ++node)
        if (ids[node] == id)
            return static_cast<int32_t>(node);
    return -1;
}

void ReportBonesDoNotMatch(const Animator& animator)
{
    const char* name = "NULL";
    int32_t instanceID = 0;
    if (!g_AnimatorAccess.getAvatarIdentity || !g_AnimatorAccess.getAvatarIdentity(animator, name, instanceID)) {
        name = "NULL";
        instanceID = 0;
    }
    const std::string message = std::string("The input bones do not match the skeleton of the Avatar(") + (name ? name : "NULL") +
                                ").\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is "
                                "valid for the attached SkinnedMeshRenderer.";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, instanceID);
}

class AnimationModule : public AnimationModuleInterface
{
public:
    bool FindSkeletonIndices(Animator& animator, const uint32_t* nameHashes, int32_t count,
                             uint16_t* outIndices) override
    {
        if (g_AnimatorAccess.hasTransformHierarchy && g_AnimatorAccess.hasTransformHierarchy(animator))
            return false;
        const animation::AvatarConstant* constant =
            g_AnimatorAccess.getAvatarConstant ? g_AnimatorAccess.getAvatarConstant(animator) : nullptr;
        const animation::Skeleton* skeleton = constant ? constant->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr || skeleton->m_Count == 0)
            return false;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t node = FindSkeletonNodeById(*skeleton, nameHashes[i]);
            outIndices[i] = static_cast<uint16_t>(node);
            if (node < 0) {
                ReportBonesDoNotMatch(animator);
                return false;
            }
        }
        return true;
    }
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* binding) override
    {
        ::RegisterCustomBinding(classID, customType, binding);
    }
    void UnregisterCustomBinding(int32_t customType, const CustomBindingHandler* binding) override
    {
        ::UnregisterCustomBinding(customType, binding);
    }
    JobTicket* GetSkinningJobTicket(Animator& animator) override
    {
        return g_AnimatorAccess.getSkinningJobTicket ? g_AnimatorAccess.getSkinningJobTicket(animator) : nullptr;
    }
};

void RegisterAnimationModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeAnimationModule, [](void*) { RegisterAnimationClasses(); },
                           &RegisterAnimationInternalCalls, &CleanupAnimationModule});
}

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// The first column normalised, the second made orthogonal to it and normalised, the third their cross product;
// the identity basis when either length is too small to normalise by.
void OrthonormalizeRotation(Vector3f& x, Vector3f& y, Vector3f& z)
{
    const float xLength = Magnitude(x);
    if (xLength > 1e-6f) {
        x = x / xLength;
        y = y - Dot(x, y) * x;
        const float yLength = Magnitude(y);
        if (yLength > 1e-6f) {
            y = y / yLength;
            z = Cross(x, y);
            return;
        }
    }
    x = Vector3f(1, 0, 0);
    y = Vector3f(0, 1, 0);
    z = Vector3f(0, 0, 1);
}

// Removes the root's rotation and position, not its scale: the orthonormalised inverse of its 3x3 part (the
// identity when that part cannot be inverted) and the translation that takes the root's position to the origin.
Matrix4x4f RootInverse(const Matrix4x4f& root)
{
    const auto a = [&root](int row, int column) { return root.Get(row, column); };
    const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const float determinant = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    Matrix4x4f inverse;
    inverse.SetIdentity();
    if (std::fabs(determinant) >= 1e-6f) {
        const float f = 1.0f / determinant;
        inverse.Get(0, 0) = c00 * f;
        inverse.Get(1, 0) = c01 * f;
        inverse.Get(2, 0) = c02 * f;
        inverse.Get(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * f;
        inverse.Get(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * f;
        inverse.Get(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * f;
        inverse.Get(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * f;
        inverse.Get(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * f;
        inverse.Get(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * f;
    }
    Vector3f x = Column(inverse, 0), y = Column(inverse, 1), z = Column(inverse, 2);
    OrthonormalizeRotation(x, y, z);
    Matrix4x4f result;
    result.SetBasis(x, y, z);
    const Vector3f moved = result.MultiplyVector3(root.GetPosition());
    result.Get(0, 3) = -moved.x;
    result.Get(1, 3) = -moved.y;
    result.Get(2, 3) = -moved.z;
    return result;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

void MakeAffine(Matrix4x4f& m)
{
    m.Get(3, 0) = 0.0f;
    m.Get(3, 1) = 0.0f;
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
}

void ComputeSkinMatrices(const SkinMatricesJobData& job)
{
    if (job.output == nullptr || job.boneCount <= 0)
        return;
    const size_t boneCount = static_cast<size_t>(job.boneCount);
    Matrix4x4f identity;
    identity.SetIdentity();
    dynamic_array<Matrix4x4f> pose(kMemTempJobAlloc);
    const bool hasPose = job.animator && g_AnimatorAccess.getGlobalSkeletonPose &&
                         g_AnimatorAccess.getGlobalSkeletonPose(*job.animator, pose);
    // Without a pose the renderer still gets defined matrices: the bones stay in bind pose.
    if (!hasPose || job.skeletonIndices == nullptr) {
        for (size_t i = 0; i < boneCount; ++i)
            job.output[i] = identity;
        return;
    }
    // Indices come from the mesh's bones and the root bone; a node outside the pose counts as identity.
    const auto node = [&pose, &identity](size_t index) -> const Matrix4x4f& {
        return index < pose.size() ? pose[index] : identity;
    };
    const Matrix4x4f root = job.rootIndex >= 0 ? RootInverse(node(static_cast<size_t>(job.rootIndex))) : identity;
    const dynamic_array<Matrix4x4f>* bindPoses = job.sharedMesh ? &job.sharedMesh->bindPoses : nullptr;
    for (size_t i = 0; i < boneCount; ++i) {
        const Matrix4x4f& bone = node(job.skeletonIndices[i]);
        Matrix4x4f& out = job.output[i];
        if (job.rawPose)
            out = bone;
        else if (bindPoses && i < bindPoses->size())
            out = Product(Product(root, bone), (*bindPoses)[i]);
        else
            out = Product(root, bone);
        MakeAffine(out);
    }
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_AnimationModule;
ModuleCallbackRegistrar g_AnimationModule(kModuleAnimation, &RegisterAnimationModuleCallbacks);

void SetAnimatorSkinningAccess(const AnimatorSkinningAccess& access)
{
    g_AnimatorAccess = access;
}

void ComputeSkinMatricesFromSkeleton(void* skinMatricesJobData)
{
    auto* job = static_cast<SkinMatricesJobData*>(skinMatricesJobData);
    if (job == nullptr)
        return;
    ComputeSkinMatrices(*job);
    if (job->sharedMesh)
        job->sharedMesh->Release();
    FreeWithLabel(job, kMemTempJobAlloc);
}

// The module's classes join in a fixed order as they are built.
void RegisterAnimationClasses()
{
    RegisterClassCallbacks(Animation::kClassID, &Animation::RegisterClass, &Animation::InitializeClass, nullptr,
                           &Animation::CleanupClass);
    RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(RuntimeAnimatorController::kClassID, &RuntimeAnimatorController::RegisterClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(AnimatorController::kClassID, &AnimatorController::RegisterClass,
                           &AnimatorController::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Animator::kClassID, &Animator::RegisterClass, &Animator::InitializeClass, nullptr,
                           &Animator::CleanupClass);
    RegisterClassCallbacks(Avatar::kClassID, &Avatar::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Motion::kClassID, &Motion::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AnimatorOverrideController::kClassID, &AnimatorOverrideController::RegisterClass,
                           &AnimatorOverrideController::InitializeClass, nullptr, nullptr);
}

// The script binding groups in their fixed order; groups whose classes are not built yet are absent.
void RegisterAnimationInternalCalls()
{
    // Group 1: the controller's clip list.
    RegisterControllerScriptBindings();
    // Group 2: the Animator's parameter, state and set-up calls.
    RegisterAnimatorScriptBindings();
    // Group 3: the hierarchy optimizer.
    RegisterAnimatorUtilityScriptBindings();
    // Group 4: the clip's calls, then the legacy Animation and AnimationState calls.
    RegisterClipScriptBindings();
    RegisterLegacyAnimationScriptBindings();
    // Group 5: the avatar builder; group 6: the avatar's queries and the human traits.
    RegisterAvatarBuilderScriptBindings();
    RegisterAvatarScriptBindings();
    // Group 11: a script's own controller playable.
    RegisterControllerPlayableScriptBindings();
}

void InitializeAnimationModule()
{
    SetSkeletonSkinningHook(&ComputeSkinMatricesFromSkeleton);
    PublishModuleInterface<AnimationModule>(&SetAnimationModuleInterface, kMemAnimation);
}

void CleanupAnimationModule()
{
    SetSkeletonSkinningHook(nullptr);
    WithdrawModuleInterface(&GetAnimationModuleInterface, &SetAnimationModuleInterface, kMemAnimation);
}
