#include "Runtime/Animation/Assets/Avatar.h"

#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstdint>

namespace {
constexpr int32_t kLeftFingerBoneBase = human::kBoneCount;                                  // 24
constexpr int32_t kRightFingerBoneBase = kLeftFingerBoneBase + human::kHandPhalangeCount;   // 39
constexpr int32_t kLeftFingerMuscleBase = human::kMuscleCount;                              // 52
constexpr int32_t kRightFingerMuscleBase = kLeftFingerMuscleBase + human::kHandMuscleCount; // 72
static_assert(kRightFingerBoneBase + human::kHandPhalangeCount == kHumanBoneNameCount);
static_assert(kRightFingerMuscleBase + human::kHandMuscleCount == kHumanMuscleNameCount);

EngineStringList* g_MuscleNames = nullptr;
EngineStringList* g_BoneNames = nullptr;

const EngineStringList& EmptyNameList()
{
    static const EngineStringList empty;
    return empty;
}

EngineString SidePrefix(bool left)
{
    return left ? "Left " : "Right ";
}

// Body names below leftBase, then the left hand's finger names, then the right hand's from rightBase.
EngineStringList* NewNameList(int32_t count, int32_t leftBase, int32_t rightBase, const char* (*body)(int32_t),
                              EngineString (*finger)(int32_t, bool))
{
    auto* names = new EngineStringList();
    names->reserve(size_t(count));
    for (int32_t id = 0; id < count; ++id) {
        if (id < leftBase)
            names->emplace_back(body(id));
        else if (id < rightBase)
            names->push_back(finger(id - leftBase, true));
        else
            names->push_back(finger(id - rightBase, false));
    }
    return names;
}

// Entry index of a hand's 15 phalanges, -1 when the hand is absent.
int32_t HandBoneSkeletonIndex(const OffsetPtr<human::Hand>& hand, int32_t phalange)
{
    return hand.IsNull() ? -1 : hand->m_HandBoneIndex[size_t(phalange)];
}
} // namespace

Avatar::Avatar(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemDynamicArray)
{
}

Avatar::~Avatar() = default;

void Avatar::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    // The users hear of the deletion only once the blob is gone: none may bind to it while they handle the message.
    ReleaseBlob();
    m_TOS.entries.clear();
    NotifyUsers();
    m_Users.Clear();
}

void Avatar::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    NotifyUsers();
}

bool Avatar::AssignConstant(const animation::AvatarConstant& constant, const AvatarPathTable& paths)
{
    // The image is taken before the old blocks go: the constant may be this avatar's own. It is the image of the
    // constant as a reader lays it out (with default records for null targets), so that m_AvatarSize is what a
    // reader sets aside and the read blob fills that one block.
    dynamic_array<uint8_t> image(kMemDynamicArray);
    {
        BlobBlockAllocator scratch;
        if (animation::AvatarConstant* read = ReadBackBlob(const_cast<animation::AvatarConstant&>(constant), scratch))
            BuildBlobImage(*read, image);
    }
    ReleaseBlob();
    if (&paths != &m_TOS)
        m_TOS.entries = paths.entries;
    size_t size = 0;
    if (!image.empty() && image.size() <= UINT32_MAX)
        m_Avatar = CopyBlobImage<animation::AvatarConstant>(image, m_BlobAllocator, size);
    m_AvatarSize = static_cast<uint32_t>(size);
    NotifyUsers();
    return m_Avatar != nullptr;
}

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && animation::AvatarHasHuman(*m_Avatar);
}

bool Avatar::HasRootMotion() const
{
    return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

float Avatar::GetFeetBottomHeight(bool left) const
{
    return IsHuman() ? human::FootHeight(*m_Avatar->m_Human, left) : 0.0f;
}

int32_t Avatar::GetHumanBoneSkeletonIndex(int32_t boneID) const
{
    if (boneID < 0 || boneID >= kHumanBoneNameCount || !IsHuman())
        return -1;
    const human::Human& record = *m_Avatar->m_Human;
    if (boneID < kLeftFingerBoneBase)
        return record.m_HumanBoneIndex[size_t(boneID)];
    if (boneID < kRightFingerBoneBase)
        return HandBoneSkeletonIndex(record.m_LeftHand, boneID - kLeftFingerBoneBase);
    return HandBoneSkeletonIndex(record.m_RightHand, boneID - kRightFingerBoneBase);
}

bool Avatar::HasCollider(int32_t boneID) const
{
    if (boneID < 0 || boneID >= human::kBoneCount || !IsHuman())
        return false;
    return m_Avatar->m_Human->m_ColliderIndex[size_t(boneID)] != -1;
}

void Avatar::RepairHumanSkeletonIndex()
{
    if (m_Avatar != nullptr)
        animation::RepairAvatarHumanSkeletonIndex(*m_Avatar, m_BlobAllocator);
}

void Avatar::ReleaseBlob()
{
    m_Avatar = nullptr;
    m_AvatarSize = 0;
    m_BlobAllocator.Release();
}

void Avatar::NotifyUsers()
{
    m_Users.SendMessageNoData(kOnDidModifyAvatar);
}

void Avatar::RegisterClass()
{
    RegisterDerivedClass<Avatar, NamedObject>("Avatar", false);
}

EngineString BuildFingerBoneName(int32_t fingerBone, bool left)
{
    EngineString name = SidePrefix(left);
    if (fingerBone < 0 || fingerBone >= human::kHandPhalangeCount)
        return name;
    name += human::FingerName(fingerBone / human::kPhalangesPerFinger);
    name += ' ';
    name += human::PhalangeName(fingerBone % human::kPhalangesPerFinger);
    return name;
}

EngineString BuildFingerMuscleName(int32_t fingerMuscle, bool left)
{
    EngineString name = SidePrefix(left);
    if (fingerMuscle < 0 || fingerMuscle >= human::kHandMuscleCount)
        return name;
    name += human::FingerName(fingerMuscle / human::kFingerMuscleCount);
    name += ' ';
    name += human::FingerDoFName(fingerMuscle % human::kFingerMuscleCount);
    return name;
}

const char* GetBodyBoneName(int32_t boneID)
{
    return boneID >= 0 && boneID < human::kBoneCount ? human::BoneName(boneID) : "";
}

void BuildHumanNameLists()
{
    FreeHumanNameLists();
    g_MuscleNames = NewNameList(kHumanMuscleNameCount, kLeftFingerMuscleBase, kRightFingerMuscleBase,
                                &human::MuscleName, &BuildFingerMuscleName);
    g_BoneNames = NewNameList(kHumanBoneNameCount, kLeftFingerBoneBase, kRightFingerBoneBase, &GetBodyBoneName,
                              &BuildFingerBoneName);
}

void FreeHumanNameLists()
{
    delete g_MuscleNames;
    g_MuscleNames = nullptr;
    delete g_BoneNames;
    g_BoneNames = nullptr;
}

const EngineStringList& GetMuscleNameList()
{
    return g_MuscleNames ? *g_MuscleNames : EmptyNameList();
}

const EngineStringList& GetBoneNameList()
{
    return g_BoneNames ? *g_BoneNames : EmptyNameList();
}
