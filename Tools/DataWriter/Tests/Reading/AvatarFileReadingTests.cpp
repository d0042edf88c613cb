#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Avatars built from their "avatar" member and read back by the avatar's own reader, in both byte orders, with and
// without trees: the hierarchy's nodes, path hashes, names, poses and paths arrive as the writer made them; a
// parent stored unchecked is refused by the load check.
namespace {
using namespace animation;

// "Gate" with "Bar" below it, the gate's avatar, and a copy whose bar hangs from node 5 of 2.
std::string GateDescription(bool bigEndian, bool typeTrees, const std::string& avatar = R"({ "m_PathID": 2 })")
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 1, "class": "GameObject", "fields": { "m_Name": "Gate", "m_IsActive": true,
            "m_Component": [ { "first": 4, "second": { "m_PathID": 2 } } ] } },
        { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_PathID": 1 },
            "m_LocalPosition": { "x": -4, "y": 0, "z": 1 }, "m_Children": [ { "m_PathID": 4 } ] } },
        { "pathID": 3, "class": "GameObject", "fields": { "m_Name": "Bar", "m_IsActive": true,
            "m_Component": [ { "first": 4, "second": { "m_PathID": 4 } } ] } },
        { "pathID": 4, "class": "Transform", "fields": { "m_GameObject": { "m_PathID": 3 },
            "m_LocalPosition": { "x": 0, "y": 1.5, "z": 0 }, "m_LocalScale": { "x": 0.2, "y": 0.2, "z": 3 },
            "m_Father": { "m_PathID": 2 } } },
        { "pathID": 5, "class": "Avatar", "fields": { "m_Name": "GateAvatar" }, "avatar": { "root": )" +
           avatar + R"( } },
        { "pathID": 6, "class": "Avatar", "fields": { "m_Name": "Broken" },
          "avatar": { "root": { "m_PathID": 2 }, "uncheckedParents": [ -1, 5 ] } },
        { "pathID": 7, "class": "Avatar", "fields": { "m_Name": "Unscaled" },
          "avatar": { "root": { "m_PathID": 2 }, "uncheckedHumanScale": 0 } },
        { "pathID": 8, "class": "Avatar", "fields": { "m_Name": "Scaled" },
          "avatar": { "root": { "m_PathID": 2 }, "uncheckedHumanScale": 1.5 } } ] })";
}

class AvatarFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAnimationClasses();
        RegisterAllClasses();
    }

    // Writes a description in a model of its own, then comes back to this test's.
    bool Write(const std::string& description, std::string& error)
    {
        AssetFileTest::TearDown();
        bool written = false;
        {
            ObjectModelScope writerModel;
            written = WriteSerializedFileFromJson(description, m_Written, error);
        }
        SetUp();
        return written;
    }

    std::vector<uint8_t> m_Written;
};

TEST_F(AvatarFileReading, GenericAvatarReadsBackAsBuilt)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            std::string error;
            ASSERT_TRUE(Write(GateDescription(bigEndian, typeTrees), error)) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);

            Avatar* avatar = Read<Avatar>(5);
            ASSERT_NE(avatar, nullptr);
            EXPECT_STREQ(avatar->GetName(), "GateAvatar");
            ASSERT_TRUE(avatar->IsValid());
            EXPECT_FALSE(avatar->IsHuman());
            EXPECT_FALSE(avatar->HasRootMotion());
            EXPECT_GT(avatar->GetAvatarSize(), 0u);
            const AvatarConstant& constant = *avatar->GetConstant();
            const Skeleton& skeleton = *constant.m_AvatarSkeleton;
            ASSERT_EQ(skeleton.m_Count, 2u);
            EXPECT_EQ(skeleton.m_Node[0].m_ParentId, -1);
            EXPECT_EQ(skeleton.m_Node[1].m_ParentId, 0);
            EXPECT_EQ(skeleton.m_ID[0], 0u);
            EXPECT_EQ(skeleton.m_ID[1], ComputeStringCRC32("Bar"));
            ASSERT_EQ(constant.m_SkeletonNameIDCount, 2u);
            EXPECT_EQ(constant.m_SkeletonNameIDArray[0], ComputeStringCRC32("Gate"));
            EXPECT_EQ(constant.m_SkeletonNameIDArray[1], ComputeStringCRC32("Bar"));
            for (const SkeletonPose* pose : {constant.m_AvatarSkeletonPose.Get(), constant.m_DefaultPose.Get()}) {
                ASSERT_EQ(pose->m_Count, 2u);
                EXPECT_EQ(pose->m_X[0].t.x(), -4.0f);
                EXPECT_EQ(pose->m_X[1].t.y(), 1.5f);
                EXPECT_EQ(pose->m_X[1].s.z(), 3.0f);
                EXPECT_EQ(pose->m_X[1].q.w(), 1.0f);
            }
            EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
            const std::map<uint32_t, EngineString> expected = {{0u, ""}, {ComputeStringCRC32("Bar"), "Bar"}};
            EXPECT_EQ(avatar->GetPathTable().entries, expected);

            ReportCapture capture;
            Avatar* broken = Read<Avatar>(6);
            ASSERT_NE(broken, nullptr);
            EXPECT_FALSE(broken->IsValid());
            EXPECT_TRUE(capture.Contains("Avatar 'Broken' is damaged (m_AvatarSkeleton); it is used as empty."));
            CloseFile();
        }
    }
}

TEST_F(AvatarFileReading, BadAvatarMembersAreRefusedWithTheirPath)
{
    struct Case
    {
        std::string description;
        const char* error;
    };
    const Case cases[] = {
        {GateDescription(false, true, R"({ "m_PathID": 1 })"),
         "objects[4].avatar.root: m_PathID 1 names no Transform of this file"},
        {GateDescription(false, true, R"({ "m_PathID": 9 })"),
         "objects[4].avatar.root: m_PathID 9 names no Transform of this file"},
        {GateDescription(false, true, R"({ "m_FileID": 1, "m_PathID": 2 })"),
         "objects[4].avatar.root: expected a reference to a Transform of this file"},
        {R"({ "objects": [ { "pathID": 1, "class": "GameObject", "avatar": { "root": { "m_PathID": 1 } } } ] })",
         "objects[0].avatar: only an \"Avatar\" has an avatar"},
        {R"({ "objects": [ { "pathID": 1, "class": "Avatar", "fields": { "m_TOS": [] },
                             "avatar": { "root": { "m_PathID": 1 } } } ] })",
         "objects[0].fields: m_TOS is built from \"avatar\""},
    };
    for (const Case& test : cases) {
        std::string error;
        EXPECT_FALSE(Write(test.description, error));
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
    // Hierarchies the walk cannot take: a child that does not resolve, and a bar that lists the gate as its child.
    const std::pair<const char*, const char*> hierarchies[] = {
        {R"("m_Children": [ { "m_PathID": 4 }, { "m_PathID": 9 } ])",
         "objects[4].avatar.root: a child of \"\" is not a transform of this file"},
        {R"("m_Children": [ { "m_PathID": 4 }, { "m_PathID": 2 } ])",
         "objects[4].avatar.root: the hierarchy meets a transform twice"},
    };
    for (const auto& [children, expected] : hierarchies) {
        std::string description = GateDescription(false, true);
        const std::string listed = R"("m_Children": [ { "m_PathID": 4 } ])";
        description.replace(description.find(listed), listed.size(), children);
        std::string error;
        EXPECT_FALSE(Write(description, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    std::string error;
    std::string wrongCount = GateDescription(false, true);
    wrongCount.replace(wrongCount.find("[ -1, 5 ]"), 9, "[ -1 ]");
    EXPECT_FALSE(Write(wrongCount, error));
    EXPECT_NE(error.find("objects[5].avatar.uncheckedParents: expected one integer per node (2)"), std::string::npos)
        << error;
}

// A human stored with the scale given: the avatar's own nodes with no bone mapped, refused by the load check when
// the scale is 0 (retargeting divides by it).
TEST_F(AvatarFileReading, UncheckedHumanScaleIsStoredAsGivenAndZeroIsRefused)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        std::string error;
        ASSERT_TRUE(Write(GateDescription(bigEndian, true), error)) << error;
        ASSERT_EQ(Open(m_Written), kAssetFileOpened);
        Avatar* scaled = Read<Avatar>(8);
        ASSERT_NE(scaled, nullptr);
        ASSERT_TRUE(scaled->IsValid());
        EXPECT_TRUE(scaled->IsHuman());
        const AvatarConstant& constant = *scaled->GetConstant();
        EXPECT_EQ(constant.m_Human->m_Scale, 1.5f);
        EXPECT_EQ(constant.m_Human->m_Skeleton->m_Count, 2u);
        EXPECT_EQ(constant.m_Human->m_HumanBoneIndex[0], -1);

        ReportCapture capture;
        Avatar* unscaled = Read<Avatar>(7);
        ASSERT_NE(unscaled, nullptr);
        EXPECT_FALSE(unscaled->IsValid());
        EXPECT_TRUE(capture.Contains("Avatar 'Unscaled' is damaged (m_Human.m_Scale); it is used as empty."));
        CloseFile();
    }
    std::string description = GateDescription(false, true);
    description.replace(description.find("\"uncheckedHumanScale\": 0"), 24, "\"uncheckedHumanScale\": \"0\"");
    std::string error;
    EXPECT_FALSE(Write(description, error));
    EXPECT_NE(error.find("objects[6].avatar.uncheckedHumanScale: expected a number"), std::string::npos) << error;
}

// The avatar fuzz program starts from what the writer builds: the gate's avatar in both byte orders.
TEST_F(AvatarFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    for (bool bigEndian : {false, true}) {
        std::string error;
        ASSERT_TRUE(Write(GateDescription(bigEndian, false), error)) << error;
        ASSERT_EQ(Open(m_Written), kAssetFileOpened);
        Avatar* avatar = Read<Avatar>(5);
        ASSERT_TRUE(avatar->IsValid());
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*avatar, bytes, bigEndian ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, bigEndian ? "datawriter-gate-avatar-swapped" : "datawriter-gate-avatar-native", bytes);
        CloseFile();
    }
}
} // namespace
