#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobMemoryRefused.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace animation;
using avatar_fixture::TPoseAvatar;
using storedlayouts::kStoredForms;
using storedlayouts::ReadStored;
using storedlayouts::StoredForm;
using storedlayouts::WriteFlagsFor;

namespace avatarassettests {
// Stands for an Animator: its list links to the avatar's users list.
class AvatarUser : public NamedObject
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    AvatarUser(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<AvatarUser, NamedObject>("AvatarUser", false); }

    UserList m_Users;
};

std::vector<std::string> g_AvatarLog;
// Whether the watched avatar still had its blob when a user heard from it.
std::vector<bool> g_HadBlob;
Avatar* g_WatchedAvatar = nullptr;

void RecordAvatarMessage(Component* receiver, int messageID, MessageData&)
{
    g_AvatarLog.push_back(std::string(reinterpret_cast<Object*>(receiver)->GetName()) + " " +
                          GetMessageHandler()->GetMessageName(messageID));
    if (g_WatchedAvatar)
        g_HadBlob.push_back(g_WatchedAvatar->IsValid());
}

// The paths of a two-node hierarchy: the top transform and "Bar" below it.
AvatarPathTable GatePaths()
{
    AvatarPathTable paths;
    paths.entries[ComputeStringCRC32("Bar")] = "Bar";
    paths.entries[0] = "";
    return paths;
}

// A generic avatar of two nodes, "" and "Bar"; parentOfBar is stored as given.
struct GenericAvatar
{
    explicit GenericAvatar(int32_t parentOfBar = 0)
    {
        skeleton = NewSkeleton(2, 0, allocator);
        skeleton->m_ID[0] = 0;
        skeleton->m_ID[1] = ComputeStringCRC32("Bar");
        skeleton->m_Node[1].m_ParentId = parentOfBar;
        pose = NewSkeletonPose(*skeleton, allocator);
        pose->m_X[1].t = math::float4(0.0f, 1.0f, 0.0f, 0.0f);
        constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), allocator);
        names = NewBlobElements<uint32_t>(allocator, 2);
        names[0] = ComputeStringCRC32("Gate");
        names[1] = ComputeStringCRC32("Bar");
        constant->m_SkeletonNameIDArray.Set(names);
        constant->m_SkeletonNameIDCount = 2;
    }

    BlobBlockAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    uint32_t* names = nullptr;
    AvatarConstant* constant = nullptr;
};

std::vector<int32_t> HumanIndex(const AvatarConstant& constant)
{
    if (constant.m_HumanSkeletonIndexArray.IsNull())
        return {};
    const int32_t* entries = constant.m_HumanSkeletonIndexArray.Get();
    return std::vector<int32_t>(entries, entries + constant.m_HumanSkeletonIndexCount);
}

size_t ImageSize(const AvatarConstant& constant)
{
    dynamic_array<uint8_t> image(kMemDynamicArray);
    BuildBlobImage(const_cast<AvatarConstant&>(constant), image);
    return image.size();
}

class AvatarTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(AvatarUser::kClassID, &AvatarUser::RegisterClass, nullptr, nullptr, nullptr);
        SerializeTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        RegisterMessageCallback(AvatarUser::kClassID, kOnDidModifyAvatar, &RecordAvatarMessage, 0);
        FinishMessageRegistration();
        g_AvatarLog.clear();
        g_HadBlob.clear();
        g_WatchedAvatar = nullptr;
    }
    void TearDown() override
    {
        FreeHumanNameLists();
        SerializeTest::TearDown();
    }

    Avatar* NewAvatar(const char* name, const AvatarConstant* constant = nullptr,
                      const AvatarPathTable& paths = AvatarPathTable())
    {
        Avatar* avatar = Produce<Avatar>();
        avatar->SetName(name);
        if (constant) {
            EXPECT_TRUE(avatar->AssignConstant(*constant, paths));
        }
        return avatar;
    }

    AvatarUser* NewUser(const char* name, Avatar& avatar)
    {
        AvatarUser* user = Produce<AvatarUser>();
        user->SetName(name);
        EXPECT_TRUE(avatar.GetUserList().LinkList(user->m_Users));
        return user;
    }

    // Writes the avatar in a form and reads it into a fresh one.
    Avatar* RoundTrip(Avatar& avatar, StoredForm form, dynamic_array<uint8_t>& bytes)
    {
        bytes.clear();
        EXPECT_TRUE(WriteObjectToBuffer(avatar, bytes, WriteFlagsFor(form)));
        Avatar* read = Produce<Avatar>();
        EXPECT_TRUE(ReadStored(*read, bytes, form));
        return read;
    }
};

TEST_F(AvatarTest, NewAvatarAnswersEveryQueryNeutrally)
{
    Avatar* avatar = NewAvatar("Empty");
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(1.0f, avatar->GetHumanScale());
    EXPECT_EQ(0.0f, avatar->GetFeetBottomHeight(true));
    EXPECT_EQ(0.0f, avatar->GetFeetBottomHeight(false));
    EXPECT_EQ(-1, avatar->GetHumanBoneSkeletonIndex(0));
    EXPECT_FALSE(avatar->HasCollider(0));
    EXPECT_EQ(0u, avatar->GetAvatarSize());
    EXPECT_TRUE(avatar->GetPathTable().entries.empty());
}

TEST_F(AvatarTest, GenericAvatarIsValidButNotHuman)
{
    GenericAvatar generic;
    Avatar* avatar = NewAvatar("Gate", generic.constant, GatePaths());
    EXPECT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_FALSE(avatar->HasCollider(0));
    EXPECT_EQ(-1, avatar->GetHumanBoneSkeletonIndex(0));
    EXPECT_EQ(1.0f, avatar->GetHumanScale());
    // The copy is one block of its own, independent of the built constant, with the default records a reader
    // gives its null targets (no human, no root-motion skeleton).
    EXPECT_EQ(ImageSize(*avatar->GetConstant()), avatar->GetAvatarSize());
    EXPECT_GT(avatar->GetAvatarSize(), ImageSize(*generic.constant));
    EXPECT_EQ(avatar->GetAvatarSize(), avatar->GetBlobAllocator().GetCurrentBlockUsed());
    EXPECT_NE(generic.constant, avatar->GetConstant());
    EXPECT_EQ(1u, avatar->GetBlobAllocator().GetBlockCount());
    EXPECT_EQ(2u, avatar->GetConstant()->m_AvatarSkeleton->m_Count);
}

TEST_F(AvatarTest, HumanQueriesReadTheHumanAndItsHands)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    Avatar* avatar = NewAvatar("Figure", fixture.avatar);
    const tpose_fixture::TPoseHuman& human = fixture.human;
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(human.record->m_Scale, avatar->GetHumanScale());
    EXPECT_EQ(human::FootHeight(*human.record, true), avatar->GetFeetBottomHeight(true));
    EXPECT_EQ(human::FootHeight(*human.record, false), avatar->GetFeetBottomHeight(false));
    EXPECT_NE(avatar->GetFeetBottomHeight(true), 1.0f); // the foot's own axes, not a default record

    struct Case
    {
        int32_t bone;
        int32_t expected;
    };
    const Case cases[] = {
        {0, human.Node(human::kHips)},
        {human::kJaw, human.Node(human::kJaw)},
        {24, human.PhalangeNode(true, 0)},
        {38, human.PhalangeNode(true, 14)},
        {39, human.PhalangeNode(false, 0)},
        {53, human.PhalangeNode(false, 14)},
        {-1, -1},
        {54, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bone);
        EXPECT_EQ(test.expected, avatar->GetHumanBoneSkeletonIndex(test.bone));
    }
    EXPECT_TRUE(avatar->HasCollider(human::kHips));
    EXPECT_FALSE(avatar->HasCollider(-1));
    EXPECT_FALSE(avatar->HasCollider(24)); // fingers have none
}

TEST_F(AvatarTest, HumanWithoutALeftHandMapsNoLeftFingers)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    fixture.human.record->m_LeftHand.Reset();
    Avatar* avatar = NewAvatar("Figure", fixture.avatar);
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        SCOPED_TRACE(phalange);
        EXPECT_EQ(-1, avatar->GetHumanBoneSkeletonIndex(24 + phalange));
        EXPECT_EQ(fixture.human.PhalangeNode(false, phalange), avatar->GetHumanBoneSkeletonIndex(39 + phalange));
        EXPECT_GE(avatar->GetHumanBoneSkeletonIndex(39 + phalange), 0);
    }
}

TEST_F(AvatarTest, FingerNamesAndNameLists)
{
    struct Case
    {
        EngineString name;
        const char* expected;
    };
    const Case cases[] = {
        {BuildFingerBoneName(0, true), "Left Thumb Proximal"},
        {BuildFingerBoneName(7, true), "Left Middle Intermediate"},
        {BuildFingerBoneName(14, false), "Right Little Distal"},
        {BuildFingerBoneName(15, true), "Left "},
        {BuildFingerBoneName(-1, false), "Right "},
        {BuildFingerMuscleName(5, false), "Right Index Spread"},
        {BuildFingerMuscleName(19, true), "Left Little 3 Stretched"},
        {BuildFingerMuscleName(20, true), "Left "},
        {EngineString(GetBodyBoneName(0)), "Hips"},
        {EngineString(GetBodyBoneName(24)), ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(EngineString(test.expected), test.name);

    // The Animator class's initialise callback, run with every class's, built the lists.
    const EngineStringList& muscles = GetMuscleNameList();
    const EngineStringList& bones = GetBoneNameList();
    ASSERT_EQ(92u, muscles.size());
    ASSERT_EQ(54u, bones.size());
    const std::pair<size_t, const char*> muscleNames[] = {
        {0, "Spine Front-Back"},         {51, "Right Hand In-Out"},       {52, "Left Thumb 1 Stretched"},
        {71, "Left Little 3 Stretched"}, {72, "Right Thumb 1 Stretched"}, {91, "Right Little 3 Stretched"}};
    for (const auto& [id, name] : muscleNames)
        EXPECT_EQ(EngineString(name), muscles[id]) << id;
    const std::pair<size_t, const char*> boneNames[] = {{0, "Hips"},
                                                        {23, "Jaw"},
                                                        {24, "Left Thumb Proximal"},
                                                        {39, "Right Thumb Proximal"},
                                                        {53, "Right Little Distal"}};
    for (const auto& [id, name] : boneNames)
        EXPECT_EQ(EngineString(name), bones[id]) << id;
    FreeHumanNameLists();
    EXPECT_TRUE(GetMuscleNameList().empty());
}

TEST_F(AvatarTest, StoredAvatarRoundTripsItsBlobAndPathsInEveryForm)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    AvatarPathTable paths = GatePaths();
    paths.entries[0xFFFFFFFFu] = "Deep/Down";
    paths.entries[7] = "Seven";
    // The built constant leaves records out (no root-motion skeleton) that stored data always holds: the copy
    // holds them too, so its size is what a reader sets aside and the read blob fills one block of it.
    ASSERT_TRUE(fixture.avatar->m_RootMotionSkeleton.IsNull());
    Avatar* avatar = NewAvatar("Figure", fixture.avatar, paths);
    EXPECT_GT(avatar->GetAvatarSize(), ImageSize(*fixture.avatar));
    for (StoredForm form : kStoredForms) {
        SCOPED_TRACE(int(form));
        dynamic_array<uint8_t> bytes;
        Avatar* read = RoundTrip(*avatar, form, bytes);
        ASSERT_TRUE(read->IsHuman());
        EXPECT_STREQ("Figure", read->GetName());
        EXPECT_EQ(avatar->GetAvatarSize(), read->GetAvatarSize());
        EXPECT_EQ(read->GetAvatarSize(), ImageSize(*read->GetConstant()));
        EXPECT_EQ(1u, read->GetBlobAllocator().GetBlockCount());
        EXPECT_EQ(read->GetAvatarSize(), read->GetBlobAllocator().GetCurrentBlockUsed());
        EXPECT_EQ(HumanIndex(*avatar->GetConstant()), HumanIndex(*read->GetConstant()));
        EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(53), read->GetHumanBoneSkeletonIndex(53));

        std::vector<uint32_t> keys;
        for (const auto& [key, path] : read->GetPathTable().entries)
            keys.push_back(key);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(paths.entries, read->GetPathTable().entries);

        // What was read writes the same bytes again.
        dynamic_array<uint8_t> again;
        ASSERT_TRUE(WriteObjectToBuffer(*read, again, WriteFlagsFor(form)));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
    }
}

TEST_F(AvatarTest, NeverFilledAvatarIsWrittenWithAnEmptyConstantAndReadsAsValid)
{
    Avatar* avatar = NewAvatar("Empty");
    dynamic_array<uint8_t> bytes;
    Avatar* read = RoundTrip(*avatar, StoredForm::kNative, bytes);
    ASSERT_NE(nullptr, avatar->GetConstant());
    EXPECT_EQ(-1, avatar->GetConstant()->m_RootMotionBoneIndex);
    EXPECT_TRUE(read->IsValid());
    EXPECT_FALSE(read->IsHuman());
    EXPECT_FALSE(read->HasRootMotion());
}

TEST_F(AvatarTest, DamagedAvatarIsReportedAndStaysEmpty)
{
    // Node 1's parent lies past the two nodes.
    GenericAvatar generic(5);
    Avatar* avatar = NewAvatar("GateAvatar", generic.constant, GatePaths());
    for (StoredForm form : kStoredForms) {
        SCOPED_TRACE(int(form));
        ReportCapture capture;
        dynamic_array<uint8_t> bytes;
        Avatar* read = RoundTrip(*avatar, form, bytes);
        EXPECT_TRUE(capture.Contains("Avatar 'GateAvatar' is damaged (m_AvatarSkeleton); it is used as empty."));
        EXPECT_FALSE(read->IsValid());
        EXPECT_EQ(0u, read->GetAvatarSize());
        EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
        EXPECT_EQ(-1, read->GetHumanBoneSkeletonIndex(0));
    }
}

// An avatar the blob memory has no room for is reported as out of memory, not as damaged data; it stays empty, and
// its paths, stored after the blob, are read from where they lie.
TEST_F(AvatarTest, AvatarWithoutMemoryIsReportedAsOutOfMemoryAndItsPathsRead)
{
    SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED();
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    const AvatarPathTable paths = GatePaths();
    const storedlayouts::StoredCopies stored =
        storedlayouts::WriteEveryForm(*NewAvatar("Figure", fixture.avatar, paths));
    const int status = blobmemory::RunWithBlobMemoryRefused([&] {
        for (size_t index = 0; index < stored.bytes.size(); ++index) {
            SCOPED_TRACE(index);
            Avatar* read = Produce<Avatar>();
            std::string reports;
            EXPECT_TRUE(storedlayouts::ReadStoredCopy(*read, stored, index, reports));
            storedlayouts::ExpectReportedOutOfMemory(reports, "Avatar 'Figure'", "it is used as empty.");
            EXPECT_FALSE(read->IsValid());
            EXPECT_EQ(0u, read->GetAvatarSize());
            EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
            EXPECT_EQ(paths.entries, read->GetPathTable().entries);
        }
    });
    EXPECT_EQ(0, status);
}

// What retargeting and writing the human back divide by, stored as 0: the load names the field, and the avatar is
// used as empty, so no step ever divides by it.
TEST_F(AvatarTest, StoredZerosTheHumanIsDividedByAreReportedWithTheirField)
{
    struct Case
    {
        const char* field;
        void (*store)(TPoseAvatar& fixture);
    };
    const Case cases[] = {
        {"m_Human.m_Scale", [](TPoseAvatar& f) { f.human.record->m_Scale = 0.0f; }},
        {"m_Human.m_SkeletonPose",
         [](TPoseAvatar& f) { f.human.record->m_SkeletonPose->m_X[1].s = math::float4(1.0f, 1.0f, 0.0f, 1.0f); }},
        {"m_AvatarSkeletonPose", [](TPoseAvatar& f) { f.pose->m_X[1].s = math::float4(0.0f, 1.0f, 1.0f, 1.0f); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.field);
        CountingBlobAllocator allocator;
        TPoseAvatar fixture(allocator);
        ASSERT_NE(nullptr, fixture.avatar);
        test.store(fixture);
        Avatar* avatar = NewAvatar("Figure", fixture.avatar);
        for (StoredForm form : kStoredForms) {
            SCOPED_TRACE(int(form));
            ReportCapture capture;
            dynamic_array<uint8_t> bytes;
            Avatar* read = RoundTrip(*avatar, form, bytes);
            EXPECT_TRUE(
                capture.Contains(std::string("Avatar 'Figure' is damaged (") + test.field + "); it is used as empty."));
            EXPECT_FALSE(read->IsValid());
            EXPECT_FALSE(read->IsHuman());
        }
    }
}

TEST_F(AvatarTest, HumanIndexStoredEmptyIsRebuiltByNodeID)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_NE(nullptr, fixture.avatar);
    const std::vector<int32_t> expected = HumanIndex(*fixture.avatar);
    const uint32_t humanNodes = fixture.human.skeleton->m_Count;
    ASSERT_EQ(humanNodes, expected.size());
    ASSERT_TRUE(std::all_of(expected.begin(), expected.end(), [](int32_t node) { return node > 0; }));
    fixture.avatar->m_HumanSkeletonIndexArray.Reset();
    fixture.avatar->m_HumanSkeletonIndexCount = 0;
    Avatar* avatar = NewAvatar("Figure", fixture.avatar);
    ASSERT_TRUE(HumanIndex(*avatar->GetConstant()).empty());

    // Read back from stored data without a report, and by the consistency check of an assigned one.
    for (StoredForm form : kStoredForms) {
        SCOPED_TRACE(int(form));
        ReportCapture capture;
        dynamic_array<uint8_t> bytes;
        Avatar* read = RoundTrip(*avatar, form, bytes);
        EXPECT_FALSE(capture.Contains("damaged"));
        ASSERT_TRUE(read->IsHuman());
        EXPECT_EQ(expected, HumanIndex(*read->GetConstant()));
    }
    avatar->CheckConsistency();
    EXPECT_EQ(expected, HumanIndex(*avatar->GetConstant()));
    EXPECT_TRUE(ValidateAvatarConstant(*avatar->GetConstant()));
}

TEST_F(AvatarTest, AssigningItsOwnConstantAndTableKeepsBothAndTellsTheUsers)
{
    GenericAvatar generic;
    Avatar* avatar = NewAvatar("Gate", generic.constant, GatePaths());
    NewUser("animator", *avatar);
    const uint32_t size = avatar->GetAvatarSize();
    ASSERT_TRUE(avatar->AssignConstant(*avatar->GetConstant(), avatar->GetPathTable()));
    EXPECT_EQ(GatePaths().entries, avatar->GetPathTable().entries);
    EXPECT_EQ(size, avatar->GetAvatarSize());
    ASSERT_TRUE(avatar->IsValid());
    const Skeleton& skeleton = *avatar->GetConstant()->m_AvatarSkeleton;
    ASSERT_EQ(2u, skeleton.m_Count);
    EXPECT_EQ(ComputeStringCRC32("Bar"), skeleton.m_ID[1]);
    EXPECT_EQ(1.0f, avatar->GetConstant()->m_AvatarSkeletonPose->m_X[1].t.y());
    EXPECT_EQ((std::vector<std::string>{"animator OnDidModifyAvatar"}), g_AvatarLog);

    // Another table replaces the paths.
    AvatarPathTable other;
    other.entries[9] = "Nine";
    ASSERT_TRUE(avatar->AssignConstant(*generic.constant, other));
    EXPECT_EQ(other.entries, avatar->GetPathTable().entries);
}

TEST_F(AvatarTest, UsersHearOfLoadingAndOfDeletionOnceTheBlobIsGone)
{
    GenericAvatar generic;
    Avatar* avatar = NewAvatar("Gate", generic.constant, GatePaths());
    AvatarUser* first = NewUser("first", *avatar);
    NewUser("second", *avatar);
    avatar->AwakeAfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"second OnDidModifyAvatar", "first OnDidModifyAvatar"}), g_AvatarLog);

    g_AvatarLog.clear();
    g_WatchedAvatar = avatar;
    DeleteObject(avatar);
    g_WatchedAvatar = nullptr;
    EXPECT_EQ((std::vector<std::string>{"second OnDidModifyAvatar", "first OnDidModifyAvatar"}), g_AvatarLog);
    EXPECT_EQ((std::vector<bool>{false, false}), g_HadBlob);
    EXPECT_EQ(0u, first->m_Users.GetLinkCount());
}

TEST_F(AvatarTest, HugeStoredSizeSetsAsideNoMoreThanTheDataHolds)
{
    GenericAvatar generic;
    Avatar* avatar = NewAvatar("GateAvatar", generic.constant, GatePaths());
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*avatar, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        // The stored size follows the name: its length, "GateAvatar" (10 bytes) and two bytes of alignment.
        const size_t sizeOffset = 4 + 12;
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + sizeOffset, 4);
        ASSERT_EQ(swapped ? __builtin_bswap32(avatar->GetAvatarSize()) : avatar->GetAvatarSize(), stored);
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bytes.data() + sizeOffset, &huge, 4);
        Avatar* read = Produce<Avatar>();
        ASSERT_TRUE(swapped ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        ASSERT_TRUE(read->IsValid());
        EXPECT_EQ(2u, read->GetConstant()->m_AvatarSkeleton->m_Count);
        EXPECT_LE(read->GetBlobAllocator().GetCurrentBlockCapacity(),
                  std::max<size_t>(bytes.size() * kMaxBlobBytesPerStoredByte, read->GetBlobAllocator().GetBlockSize()));
    }
}
} // namespace avatarassettests
