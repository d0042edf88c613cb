// Stored animation blobs come from bundles: read a skeleton, a pose and a value array from the bytes in either byte
// order and through the type-tree reader, validate the skeleton, then build each into a single block and walk the
// copies. A valid skeleton also takes the stored pose (when it holds enough elements) to global space and back. The
// same bytes are then read as a human, which is validated, built into one block and walked through its indices, and
// its reference pose goes through the muscle passes and back. Last the bytes are read as an avatar constant (also
// through type trees of the older layouts, so their conversions run), validated, walked through its index maps, built
// into one block and walked again.
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Human/Retarget.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"
#include "fuzz/AnimationFuzzSupport.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace animation;
using animationfuzz::WalkValues;

namespace {
struct StoredPair
{
    static const char* GetTypeString() { return "Pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*skeleton, "m_Skeleton");
        transfer.Transfer(*pose, "m_Pose");
        transfer.Transfer(*values, "m_Values");
    }
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    ValueArray* values = nullptr;
};

void WalkSkeleton(const Skeleton& skeleton)
{
    int64_t sink = 0;
    for (uint32_t index = 0; index < skeleton.m_Count; ++index) {
        const Node& node = skeleton.m_Node[index];
        sink += node.m_ParentId + static_cast<int64_t>(skeleton.m_ID[index]);
        if (node.m_AxesId >= 0)
            sink += std::bit_cast<uint32_t>(skeleton.m_AxesArray[static_cast<size_t>(node.m_AxesId)].m_Length);
    }
    volatile int64_t keep = sink;
    (void)keep;
}

void WalkPose(const SkeletonPose& pose)
{
    float sink = 0.0f;
    for (uint32_t index = 0; index < pose.m_Count; ++index)
        sink += pose.m_X[index].t.x() + pose.m_X[index].q.w() + pose.m_X[index].s.z();
    volatile float keep = sink;
    (void)keep;
}

void ConvertPose(const Skeleton& skeleton, const SkeletonPose& stored, BlobAllocator& allocator)
{
    SkeletonPose* global = NewSkeletonPose(skeleton, allocator);
    SkeletonPose* local = NewSkeletonPose(skeleton, allocator);
    if (global && local && skeleton.m_Count > 0) {
        const SkeletonPose& start = stored.m_Count >= skeleton.m_Count && !stored.m_X.IsNull() ? stored : *local;
        PoseToGlobal(skeleton, start, *global);
        PoseToLocal(skeleton, *global, *local);
        const int32_t last = static_cast<int32_t>(skeleton.m_Count - 1);
        ChainToGlobal(skeleton, *local, *global, last, 0);
        ChainToLocal(skeleton, *global, *local, last, 0);
        WalkPose(*local);
    }
    FreeSkeletonPose(global, allocator);
    FreeSkeletonPose(local, allocator);
}

// Every node, pose transform and axes record a valid human's indices reach.
void WalkHuman(const human::Human& stored)
{
    const Skeleton& skeleton = *stored.m_Skeleton;
    WalkSkeleton(skeleton);
    WalkPose(*stored.m_SkeletonPose);
    float sink = stored.m_Scale;
    auto visit = [&](int32_t node) {
        if (node < 0)
            return;
        sink += stored.m_SkeletonPose->m_X[size_t(node)].t.y();
        const int32_t axes = skeleton.m_Node[size_t(node)].m_AxesId;
        if (axes >= 0)
            sink += skeleton.m_AxesArray[size_t(axes)].m_Length;
    };
    for (int32_t node : stored.m_HumanBoneIndex.m_Data)
        visit(node);
    for (const OffsetPtr<human::Hand>* hand : {&stored.m_LeftHand, &stored.m_RightHand})
        if (!hand->IsNull())
            for (int32_t node : (*hand)->m_HandBoneIndex.m_Data)
                visit(node);
    for (int32_t collider : stored.m_ColliderIndex.m_Data)
        if (collider >= 0)
            sink += stored.m_ColliderArray[size_t(collider)].m_X.s.x();
    for (uint32_t index = 0; index < stored.m_HandlesCount; ++index)
        sink += stored.m_Handles[index].m_X.q.w();
    volatile float keep = sink;
    (void)keep;
}

// The reference pose to muscles through every mapped bone's axes, and the muscles back into a fresh pose.
void RunMusclePasses(const human::Human& stored, BlobAllocator& allocator)
{
    human::HumanPose muscles;
    human::BodyToMuscles(stored, *stored.m_SkeletonPose, muscles);
    if (SkeletonPose* pose = NewSkeletonPose(*stored.m_Skeleton, allocator)) {
        human::BodyFromMuscles(stored, muscles, *pose);
        FreeSkeletonPose(pose, allocator);
    }
}

// The reference pose measured as a human pose and retargeted back, with translation DoF and twist solving, as
// the avatar evaluation will run them on humans from bundles.
void RunRetargeting(human::Human& stored, BlobAllocator& allocator)
{
    SkeletonPose* poses[5] = {};
    for (SkeletonPose*& pose : poses)
        pose = NewSkeletonPose(*stored.m_Skeleton, allocator);
    if (poses[0] && poses[1] && poses[2] && poses[3] && poses[4]) {
        stored.m_HasTDoF = !stored.m_HasTDoF;
        human::HumanPose measured;
        human::HumanPose work;
        human::RetargetFrom(stored, *stored.m_SkeletonPose, measured, *poses[0], *poses[1], *poses[2], *poses[3],
                            nullptr);
        human::RetargetTo(stored, measured, &measured, animation::xform(), work, *poses[4], *poses[0]);
        human::TwistSolve(stored, *poses[4], *poses[0]);
        stored.m_HasTDoF = !stored.m_HasTDoF;
    }
    for (SkeletonPose* pose : poses)
        FreeSkeletonPose(pose, allocator);
}

void ReadValidateAndCopyHuman(const dynamic_array<uint8_t>& bytes, BlobReader kind)
{
    CountingBlobAllocator allocator;
    human::Human* stored = NewBlobElements<human::Human>(allocator, 1);
    if (!stored)
        return;
    ReadBlobRecord(bytes, kind, *stored, &allocator);
    if (!human::ValidateHuman(*stored))
        return;
    // A valid human read from data always carries its four targets; one that lacks any is not walked.
    if (stored->m_Skeleton.IsNull() || stored->m_SkeletonPose.IsNull())
        return;
    WalkHuman(*stored);
    RunMusclePasses(*stored, allocator);
    RunRetargeting(*stored, allocator);
    size_t size = 0;
    if (human::Human* copy = CopyBlob(*stored, allocator, size)) {
        WalkHuman(*copy);
        dynamic_array<uint8_t> moved(size + 16, 0);
        uint8_t* aligned = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
        std::memcpy(aligned, copy, size);
        WalkHuman(*reinterpret_cast<const human::Human*>(aligned));
    }
}

// Each index read through the arrays of a valid avatar: -1 or a node of the skeleton it points into.
void WalkAvatarMap(const OffsetPtr<int32_t>& indices, uint32_t count, const SkeletonPose* targetPose)
{
    float sink = 0.0f;
    for (uint32_t entry = 0; entry < count; ++entry)
        if (indices[entry] >= 0 && targetPose)
            sink += targetPose->m_X[size_t(indices[entry])].t.x();
    volatile float keep = sink;
    (void)keep;
}

void WalkAvatar(const AvatarConstant& avatar)
{
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    if (!avatar.m_AvatarSkeleton.IsNull())
        WalkSkeleton(*avatar.m_AvatarSkeleton);
    if (pose)
        WalkPose(*pose);
    if (!avatar.m_DefaultPose.IsNull())
        WalkPose(*avatar.m_DefaultPose);
    int64_t sink = 0;
    for (uint32_t node = 0; node < avatar.m_SkeletonNameIDCount; ++node)
        sink += avatar.m_SkeletonNameIDArray[node];
    volatile int64_t keep = sink;
    (void)keep;
    WalkAvatarMap(avatar.m_HumanSkeletonIndexArray, avatar.m_HumanSkeletonIndexCount, pose);
    WalkAvatarMap(avatar.m_RootMotionSkeletonIndexArray, avatar.m_RootMotionSkeletonIndexCount, pose);
    if (AvatarHasHuman(avatar)) {
        WalkHuman(*avatar.m_Human);
        WalkAvatarMap(avatar.m_HumanSkeletonReverseIndexArray, avatar.m_HumanSkeletonReverseIndexCount,
                      avatar.m_Human->m_SkeletonPose.Get());
    }
    if (avatar.m_RootMotionBoneIndex >= 0 && pose) {
        volatile float bone = pose->m_X[size_t(avatar.m_RootMotionBoneIndex)].t.y();
        (void)bone;
    }
    if (!avatar.m_RootMotionSkeleton.IsNull())
        WalkSkeleton(*avatar.m_RootMotionSkeleton);
    if (!avatar.m_RootMotionSkeletonPose.IsNull())
        WalkPose(*avatar.m_RootMotionSkeletonPose);
}

// olderVersion 0 reads the current layout.
void ReadValidateAndCopyAvatar(const dynamic_array<uint8_t>& bytes, BlobReader kind, int16_t olderVersion)
{
    CountingBlobAllocator allocator;
    AvatarConstant* stored = NewBlobElements<AvatarConstant>(allocator, 1);
    if (!stored)
        return;
    if (olderVersion > 0) {
        AvatarConstant layout;
        TypeTree tree = BlobRecordTree(layout);
        tree.Nodes()[0].m_Version = olderVersion;
        ReadBlobRecordWithTree(bytes, tree, *stored, &allocator);
    } else {
        ReadBlobRecord(bytes, kind, *stored, &allocator);
    }
    if (!ValidateAvatarConstant(*stored))
        return;
    WalkAvatar(*stored);
    size_t size = 0;
    if (AvatarConstant* copy = CopyBlob(*stored, allocator, size)) {
        WalkAvatar(*copy);
        dynamic_array<uint8_t> moved(size + 16, 0);
        uint8_t* aligned = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
        std::memcpy(aligned, copy, size);
        WalkAvatar(*reinterpret_cast<const AvatarConstant*>(aligned));
    }
}

void ReadValidateAndCopy(const dynamic_array<uint8_t>& bytes, BlobReader kind)
{
    CountingBlobAllocator allocator;
    StoredPair pair{NewBlobElements<Skeleton>(allocator, 1), NewBlobElements<SkeletonPose>(allocator, 1),
                    NewBlobElements<ValueArray>(allocator, 1)};
    if (!pair.skeleton || !pair.pose || !pair.values)
        return;
    if (kind == BlobReader::kTypeTree) {
        Skeleton skeletonLayout;
        SkeletonPose poseLayout;
        ValueArray valuesLayout;
        StoredPair layout{&skeletonLayout, &poseLayout, &valuesLayout};
        ReadBlobRecordWithTree(bytes, BlobRecordTree(layout), pair, &allocator);
    } else {
        ReadBlobRecord(bytes, kind, pair, &allocator);
    }

    size_t size = 0;
    if (ValidateSkeleton(*pair.skeleton)) {
        WalkSkeleton(*pair.skeleton);
        ConvertPose(*pair.skeleton, *pair.pose, allocator);
        if (Skeleton* copy = CopyBlob(*pair.skeleton, allocator, size)) {
            WalkSkeleton(*copy);
            dynamic_array<uint8_t> moved(size, 0);
            std::memcpy(moved.data(), copy, size);
            WalkSkeleton(*reinterpret_cast<const Skeleton*>(moved.data()));
        }
    }
    WalkPose(*pair.pose);
    if (SkeletonPose* copy = CopyBlob(*pair.pose, allocator, size))
        WalkPose(*copy);
    WalkValues(*pair.values);
    if (ValueArray* copy = CopyBlob(*pair.values, allocator, size))
        WalkValues(*copy);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kSwapped, BlobReader::kTypeTree})
        ReadValidateAndCopy(bytes, kind);
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kSwapped, BlobReader::kTypeTree})
        ReadValidateAndCopyHuman(bytes, kind);
    for (BlobReader kind : {BlobReader::kNative, BlobReader::kSwapped, BlobReader::kTypeTree})
        ReadValidateAndCopyAvatar(bytes, kind, 0);
    for (int16_t olderVersion : {int16_t(1), int16_t(2)})
        ReadValidateAndCopyAvatar(bytes, BlobReader::kTypeTree, olderVersion);
    return 0;
}
