#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"

#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <new>

namespace animation {

namespace {

// The avatar skeleton when it has nodes.
const Skeleton* AvatarSkeletonWithNodes(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton && skeleton->m_Count > 0 ? skeleton : nullptr;
}

template <typename T> bool NewOneInto(T*& field, BlobAllocator& allocator)
{
    field = NewBlobElements<T>(allocator, 1);
    return field != nullptr;
}

} // namespace

AvatarInput* CreateAvatarInput(BlobAllocator& allocator)
{
    return NewBlobElements<AvatarInput>(allocator, 1);
}

AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator)
{
    return NewBlobElements<AvatarMemory>(allocator, 1);
}

void DeallocateIfNotNull(void* block, BlobAllocator& allocator)
{
    if (block)
        allocator.Deallocate(block);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool hasTransformHierarchy, bool needMotionOutput,
                                       BlobAllocator& allocator)
{
    AvatarWorkspace* workspace = NewBlobElements<AvatarWorkspace>(allocator, 1);
    if (!workspace)
        return nullptr;
    const Skeleton* avatarSkeleton = AvatarSkeletonWithNodes(avatar);
    const bool hasHuman = !avatar.m_Human.IsNull();
    bool made = true;
    if (avatarSkeleton && hasTransformHierarchy && hasHuman)
        made = (workspace->m_AvatarPose = NewSkeletonPose(*avatarSkeleton, allocator)) != nullptr;
    else if (avatarSkeleton && !hasTransformHierarchy)
        made = (workspace->m_AvatarMatrices = NewAffinePose(*avatarSkeleton, allocator)) != nullptr;
    if (made && (hasHuman || avatar.m_RootMotionBoneIndex != -1 || needMotionOutput))
        made = NewOneInto(workspace->m_MotionOutput, allocator);
    if (made && hasHuman)
        made = NewOneInto(workspace->m_HumanPoseBase, allocator) && NewOneInto(workspace->m_HumanPose, allocator);
    if (!made) {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator)
{
    if (!workspace)
        return;
    DestroyValueArray(workspace->m_Values, allocator);
    DestroyValueArrayMask(workspace->m_ValuesMask, allocator);
    FreeSkeletonPose(workspace->m_AvatarPose, allocator);
    FreeSkeletonPose(workspace->m_AvatarMatrices, allocator);
    DeallocateIfNotNull(workspace->m_MotionOutput, allocator);
    DeallocateIfNotNull(workspace->m_HumanPose, allocator);
    DeallocateIfNotNull(workspace->m_HumanPoseBase, allocator);
    allocator.Deallocate(workspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, BlobAllocator& allocator)
{
    AvatarOutput* output = NewBlobElements<AvatarOutput>(allocator, 1);
    if (!output)
        return nullptr;
    const human::Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton && humanSkeleton->m_Count > 0 && !avatar.m_AvatarSkeleton.IsNull()) {
        OffsetPtr<SkeletonPose>* poses[] = {&output->m_SkeletonPose0, &output->m_SkeletonPose1,
                                            &output->m_SkeletonPose2};
        for (OffsetPtr<SkeletonPose>* pose : poses) {
            pose->Set(NewSkeletonPose(*humanSkeleton, allocator));
            if (pose->IsNull()) {
                DestroyAvatarOutput(output, allocator);
                return nullptr;
            }
        }
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator, size_t blockSize)
{
    if (!output)
        return;
    if (blockSize == 0) {
        FreeSkeletonPose(output->m_SkeletonPose0.Get(), allocator);
        FreeSkeletonPose(output->m_SkeletonPose1.Get(), allocator);
        FreeSkeletonPose(output->m_SkeletonPose2.Get(), allocator);
    }
    allocator.Deallocate(output);
}

xform AffineToXform(const math::AffineMatrix& matrix)
{
    using math::float4;
    const float4 noW(1.0f, 1.0f, 1.0f, 0.0f);
    const float4 axisX = matrix.col0 * noW, axisY = matrix.col1 * noW, axisZ = matrix.col2 * noW;
    // Gram-Schmidt; a degenerate axis leaves zero columns, which give the identity rotation.
    const float4 x = math::normalize(axisX);
    const float4 y = math::normalize(axisY - x * math::dot(x, axisY));
    const float4 z = math::cross(x, y);
    xform result;
    result.t = matrix.col3 * noW;
    result.q = math::QuatFromFrame(x, y, z);
    result.s = float4(math::dot(axisX, x).x(), math::dot(axisY, y).x(), math::dot(axisZ, z).x(), 1.0f);
    return result;
}

} // namespace animation
